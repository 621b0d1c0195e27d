#pragma once
// The edit fuzzer: random, seeded sequences of user edits made in the running
// main window through the same widgets, keys, drags and library notifications
// the user's actions reach, with the invariants every edit must keep checked
// after each step.
//
// A step is a kind and a few numbers ("move 3 -140"); the numbers pick the
// clip, the place and the value modulo what the timeline holds at that
// moment, so any sub-list of a sequence is a sequence too. That is what
// shrinking a failure to a short case, and replaying kept cases, rely on.
// Two kinds are no edits: "shape N" (the first line) picks the project's
// picture shape at the start window, and "kill N" ends the checked part: the
// steps after it are made at a user's pace while the editor keeps its draft,
// and the process is killed N ms into them (EditFuzzChild.h).
//
// Each sequence runs in a child process of the test program (EditFuzzChild.h);
// the Session below is the child's side.
#include "../app/AppTestSupport.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class KFEditMainView;
class KFSubtitleTextModel;
class OrbitalTextView;
class RDTextField;

namespace editfuzz {

struct Step {
    QString kind;
    std::vector<int> args;
    QString text() const;
    static std::optional<Step> parse(const QString& line);
    bool is(const char* k) const { return kind == QLatin1String(k); }
};
using Steps = std::vector<Step>;

// A broken invariant: which one, after which step, and what was seen.
struct Failure {
    QString invariant;
    int step = -1;
    QString detail;
};

// An edit kind: its name, how many numbers it takes, how often it is drawn.
struct KindInfo {
    const char* name;
    int args;
    int weight;
};
// The kinds of each family of edits, defined beside the edits.
std::vector<KindInfo> timelineKinds();   // EditFuzzTimeline.cpp
std::vector<KindInfo> gestureKinds();    // EditFuzzGestures.cpp
std::vector<KindInfo> dropKinds();       // EditFuzzDrops.cpp
std::vector<KindInfo> textKinds();       // EditFuzzText.cpp
std::vector<KindInfo> libraryKinds();    // EditFuzzLibrary.cpp
std::vector<KindInfo> clipPageKinds();   // EditFuzzClipPage.cpp
std::vector<KindInfo> animationKinds();  // EditFuzzAnimation.cpp
std::vector<KindInfo> panelQuitKinds();  // EditFuzzPanelQuit.cpp
std::vector<KindInfo> pageLeaveKinds();  // EditFuzzPageLeave.cpp

// Clips a freeze frame is cut from (EditFuzzTimeline.cpp).
bool isFreezable(uint64_t materialType);

// Every edit kind the fuzzer knows.
QStringList allKinds();

// A random sequence of `count` steps of the given kinds: a picture shape,
// something to edit, then the kinds drawn by their weights; one sequence in
// `killEvery` ends by killing the editor (0: none does).
Steps randomSteps(std::mt19937& rng, int count, const QStringList& kinds, int killEvery = 0);

Steps readSteps(const QString& path, QString* note = nullptr);
bool writeSteps(const QString& path, const Steps& steps, const QString& note);
QString describe(const Steps& steps);

// The project file's text with where the playhead stands left out (no part of
// the work: a click moves it).
QByteArray withoutPlayhead(QByteArray text);
// Where two texts first differ, with a little of each around it.
QString firstDifference(const QByteArray& a, const QByteArray& b);
// A short name of a project text, as the journal names states.
QByteArray stateHash(const QByteArray& text);

// With RW_EDIT_FUZZ_TRACE set, the time each part of a run took, said at its end.
class Spent {
public:
    explicit Spent(const char* what);
    ~Spent();
    static void report();

private:
    const char* m_what;
    qint64 m_started;
};

// A widget shown and not scrolled or covered out of sight: one a user can click.
inline bool inSight(QWidget* w)
{
    return w && w->isVisible() && !w->visibleRegion().isEmpty();
}

// The kill step's place in the steps, or -1.
int killIndex(const Steps& steps);

class Session : public apptest::TextShellTest {
public:
    // The child's folder: the steps, the journal the parent reads while the
    // child runs, and the result. Empty: no journal is written.
    QString folder;

    // Opens the main window with a new project of the shape the steps start with.
    void start(const Steps& steps);
    // Runs the steps, checking after each; the first broken invariant ends the
    // run. `checkEnd` adds the whole-sequence checks (undo to the start and
    // redo to the end, save-reopen-save, the draft opened, archive, render).
    // A kill step ends the checked part: the rest is made at a user's pace
    // until the parent kills the process (this does not return then).
    std::optional<Failure> run(const Steps& steps, bool checkEnd = true);
    // The start after a kill: the recovery question answered, the recovered
    // project compared with the draft it came from; its state is journaled.
    std::optional<Failure> recover();

    // Invariants left out (by name), for the runs that must stay green while
    // a fault they find is mended elsewhere.
    QSet<QString> skippedInvariants;
    // The preview is set against the export from this step on (and at the end).
    int picturesFrom = 0;

    // Each family's edits; false when the step finds nothing to act on.
    bool applyTimeline(const Step& s);
    bool applyGesture(const Step& s);
    bool applyDrop(const Step& s);
    bool applyText(const Step& s);
    bool applyLibrary(const Step& s);
    bool applyClipPage(const Step& s);
    bool applyAnimation(const Step& s);
    bool applyPanelQuit(const Step& s);
    bool applyPageLeave(const Step& s);
    // After the editor ended in a step (quit, or its window closed): started
    // again on the project's file (or on a new project where none was
    // written); false when it did not open.
    bool reopenAfterEnd(bool quit);
    // The library packages made for the library's edits moved away until the result goes.
    std::shared_ptr<void> moveLibraryAway();
    // The local material server the clip animations come from, running until
    // the result goes; empty when it did not start.
    static std::shared_ptr<void> startMaterialServer();

    // A value typed into a page's field: what the field showed once the typing
    // was taken, and how to find the field again, for the check that the file
    // holds it (made after the step).
    struct TypedValue {
        QString typed;        // what was typed
        QString shown;        // what the field showed after it was taken
        qint64 clipIndex = -1;  // the clip's place in clipsInOrder()
        int tab = -1;         // the page's tab
        int field = -1;       // the field's place among the page's fields in sight
        int layer = -1;       // in the text panel: the text layer picked (its style field `field`)
    };

private:
    bool apply(const Step& s);
    // The step that makes what `s` acts on (a text, a clip animation, a zoom
    // region, a picture-in-picture clip) where the project has none; empty
    // where it has one, or the kind needs nothing.
    std::optional<Step> needs(const Step& s) const;
    // One step made and checked; `tally` names its line in the journal.
    std::optional<Failure> makeStep(const Step& s, int index, const QByteArray& tally, bool playsOn = false);
    std::optional<Failure> checkStep(const Step& s, int index, const QByteArray& before, qsizetype undosBefore);
    std::optional<Failure> checkEnd(int index);
    std::optional<Failure> checkMark(const QString& when, int index, bool edited = false);
    std::optional<Failure> checkDraft(int index);
    std::optional<Failure> checkTyped(int index);
    std::optional<Failure> checkDialogs(int index);
    std::optional<Failure> checkReopen(int index);
    std::optional<Failure> checkDraftOpens(int index);
    std::optional<Failure> checkArchive(int index);
    std::optional<Failure> checkUndoWalk(int index);
    bool skipped(const QString& invariant) const { return skippedInvariants.contains(invariant); }

    // ---- pictures (EditFuzzPictures.cpp) ----
    // The times worth a look: the start, middle and end of each clip, each
    // transition and each caption.
    std::vector<double> checkTimes() const;
    // What the dialog's export draws at `times`, at `size` (by default the
    // smallest the dialog lists for the shape).
    std::vector<QImage> exportPictures(const std::vector<double>& times, QSize size = QSize());
    std::optional<Failure> checkPreviewAsExport(const QString& when, int index);
    // Two lists of the export's pictures, block by block.
    // `captionsApart`: a difference found only where captions lie is named
    // "<invariant>-caption".
    std::optional<Failure> comparePictures(const QString& invariant, const QString& when, int index,
                                           const std::vector<double>& times, const std::vector<QImage>& a,
                                           const std::vector<QImage>& b, double bar, bool captionsApart = false);
    // Where the captions shown at `t` lie on a picture of `size`, with a margin.
    std::vector<QRect> captionAreas(double t, QSize size) const;
    // The saved file rendered by the render command in a fresh process, set
    // against the dialog's export of the open project.
    std::optional<Failure> checkRenderCommand(int index);
    QSize exportSize() const;

    // The project file as a save would write it now, the playhead left out.
    QByteArray projectText();
    void saveProject();
    void clickUndo();
    void clickRedo();
    void settle();
    // Names and closes, while the main window lives, a window no step asks for.
    void watchForWindows();
    // The changed mark once it has looked at the last change.
    static bool markNow();
    // Play stopped, as the user stops it before looking closely.
    void stopPlaying();
    bool isPlaying() const;
    // The main window made the active one again, as a click on it would.
    void activateMainWindow();

    // ---- the journal the parent reads (EditFuzzChild.cpp) ----
    void journal(const QByteArray& line);
    void journalState(const QByteArray& text);
    void runTail(const Steps& steps, int from);

public:
    // ---- what the edits share ----
    QList<KFTrackMaterialView*> clips() const;
    // Every clip on the timeline, those scrolled out of sight too (which the
    // timeline hides): the same list before and after an opening, wherever
    // the timeline was scrolled.
    QList<KFTrackMaterialView*> clipsInOrder() const;
    QList<KFTrackMaterialView*> mainClips() const;
    bool select(KFTrackMaterialView* v, double fraction = 0.5);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers mods = {});
    void drag(QPoint from, QPoint to);
    void closePanels();
    // Leaves the clip's panel with 取消, or with 确定 where asked or where the
    // panel shows no 取消 (the text panel has only 确定).
    void leavePanel(KFEditMainView* panel, bool cancel);
    // The clip's panel, opened as the user does: the clip picked, then the
    // toolbar's edit tool; null when it does not open.
    KFEditMainView* openEditPanel(KFTrackMaterialView* v);
    // A number field clicked and emptied: its editor, ready for typing, or null.
    QWidget* startTyping(RDTextField* field);
    // A colour window that opened: a colour typed into it (from `value`), then closed.
    void answerColourWindow(int value);
    // Windows of these classes may open during the step (a colour window, a
    // progress window); any other is an unexpected dialog.
    void expectWindows(const QStringList& classes) { m_expectedWindows += classes; }
    // A typed value to look for in the file after the step.
    void noteTyped(const TypedValue& v);
    // Work the step saw lost (what the user typed or saved is not what the
    // project or the file holds): the step fails with it.
    void noteLostWork(const QString& what);
    // An invariant of the step's own that it saw broken: the step fails with it.
    void noteFault(const QString& invariant, const QString& what);
    KFTrackMaterialView* clipWithIndex(qint64 indexValue) const;
    // ---- the text panel (EditFuzzText.cpp) ----
    // The playhead into a text clip, the clip picked on its row.
    bool pickTextClip(KFTrackMaterialView* clip);
    // The text panel of a text clip, opened as the user does; null when it does not open.
    OrbitalTextView* openTextPanel(KFTrackMaterialView* clip);
    // A text layer's box on the open panel's overlay clicked, as the user picks
    // the layer to edit (`which` among the text layers); null when none is in sight.
    std::shared_ptr<KFSubtitleTextModel> pickTextBox(KFTrackMaterialView* clip, int which);
    // A number field of the style page: 0 size, 1 opacity, 2 rotation, 3 outline.
    RDTextField* textStyleField(OrbitalTextView* page, int which);
    // The media the run adds, made once by the parent and shared.
    struct Media {
        int type;
        QString path;
    };
    const QList<Media>& media() const { return m_media; }
    QString runFolder() const { return m_folder; }
    // The project saved where the run keeps it, and opened again through the
    // menu as the user does; false when it did not open.
    bool saveAndReopen();
    // `path` opened through the menu's open command, as the user opens a project.
    bool openThroughMenu(const QString& path);

private:
    QString m_folder;
    QString m_projectFile;
    QString m_openPath;  // what the menu's file panel answers
    QByteArray m_savedText;
    const KFTrackUndoModel* m_savedTop = nullptr;  // the undo stack's top at the last save (compared only)
    // The text at each depth of the undo stack: [0] before the first record, [undo
    // count] now, the redo stack's states above it.
    std::vector<QByteArray> m_states;
    bool m_statesKnown = true;  // false once a step made other than one record
    QList<Media> m_media;
    QStringList m_transitions;
    int m_shape = 0;
    bool m_started = false;
    std::shared_ptr<void> m_materialServer;
    QStringList m_expectedWindows;
    QStringList m_unexpectedWindows;  // named as they were closed
    std::optional<TypedValue> m_typed;
    QStringList m_lostWork;
    std::optional<Failure> m_fault;  // what noteFault saw, the step's place left to the run
    bool m_reopenedInStep = false;  // the step ended the editor and started it again
    QByteArray m_lastJournaled;
};

} // namespace editfuzz
