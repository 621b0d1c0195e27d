#pragma once
// The edit fuzzer: random, seeded sequences of user edits made in the running
// main window through the same widgets, keys and library notifications the
// user's actions reach, with the invariants every edit must keep checked
// after each step.
//
// A step is a kind and a few numbers ("move 3 -140"); the numbers pick the
// clip, the place and the value modulo what the timeline holds at that
// moment, so any sub-list of a sequence is a sequence too. That is what
// shrinking a failure to a short case, and replaying kept cases, rely on.
#include "../app/AppTestSupport.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class KFEditMainView;
class RDTextField;

namespace editfuzz {

struct Step {
    QString kind;
    std::vector<int> args;
    QString text() const;
    static std::optional<Step> parse(const QString& line);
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
// The kinds of each family of edits, defined beside the edits
// (EditFuzzText.cpp, EditFuzzLibrary.cpp, EditFuzzClipPage.cpp).
std::vector<KindInfo> textKinds();
std::vector<KindInfo> libraryKinds();
std::vector<KindInfo> clipPageKinds();
std::vector<KindInfo> animationKinds();

// Every edit kind the fuzzer knows.
QStringList allKinds();

// A random sequence of `count` steps of the given kinds.
Steps randomSteps(std::mt19937& rng, int count, const QStringList& kinds);

Steps readSteps(const QString& path, QString* note = nullptr);
bool writeSteps(const QString& path, const Steps& steps, const QString& note);

class Session : public apptest::MainWindowShellTest {
public:
    // Opens the main window with a new project (once per program).
    void start();
    // Back to an empty, unchanged project with empty undo stacks.
    void reset();
    // Runs the steps from an empty project, checking after each; the first
    // broken invariant ends the run. `checkEnd` adds the whole-sequence checks
    // (undo to the start and redo to the end, save-reopen-save, archive).
    std::optional<Failure> run(const Steps& steps, bool checkEnd = true);
    // The shortest sub-list found that breaks the same invariant.
    Steps shrink(const Steps& steps, const Failure& failure);

    // Invariants left out (by name), for the runs that must stay green while
    // a fault they find is mended elsewhere.
    QSet<QString> skippedInvariants;

    // Each family's edits; false when the step finds nothing to act on.
    bool applyTimeline(const Step& s);
    bool applyText(const Step& s);
    bool applyLibrary(const Step& s);
    bool applyClipPage(const Step& s);
    bool applyAnimation(const Step& s);
    // The library packages made for the library's edits moved away until the result goes.
    std::shared_ptr<void> moveLibraryAway();
    // The local material server the clip animations come from, running until
    // the result goes; empty when it did not start.
    static std::shared_ptr<void> startMaterialServer();

private:
    bool apply(const Step& s);
    std::optional<Failure> checkStep(const Step& s, int index, const QByteArray& before, qsizetype undosBefore);
    std::optional<Failure> checkEnd(int index);
    std::optional<Failure> checkMark(const QString& when, int index, bool edited = false);
    std::optional<Failure> checkPreviewAsExport(const QString& when, int index);
    std::optional<Failure> checkReopen(int index);
    std::optional<Failure> checkArchive(int index);
    bool skipped(const QString& invariant) const { return skippedInvariants.contains(invariant); }

    // The project file as a save would write it now, the playhead left out
    // (where the playhead stands is no part of the work: a click moves it).
    QByteArray projectText();
    void saveProject();
    void clickUndo();
    void clickRedo();
    void settle();

    QList<KFTrackMaterialView*> clips() const;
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

    QString m_folder;
    QString m_projectFile;
    QByteArray m_savedText;
    const KFTrackUndoModel* m_savedTop = nullptr;  // the undo stack's top at the last save (compared only)
    std::vector<QByteArray> m_history;  // the text after each undo step of the run, oldest first
    struct Media {
        int type;
        QString path;
    };
    QList<Media> m_media;
    QStringList m_transitions;
    bool m_started = false;
    std::shared_ptr<void> m_materialServer;
};

} // namespace editfuzz
