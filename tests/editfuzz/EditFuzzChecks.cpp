// The invariants every step keeps, checked after it: the changed mark against
// the saved bytes (and the title's mark and the undo buttons), one undo record
// per change that undo and redo take back byte for byte, the redo list dropped
// by a new edit, the draft, a typed value in the file, the pictures; and those
// of a whole sequence: every undo and redo, save-reopen-save with its
// pictures, the draft opened, the archive unpacked elsewhere, the render
// command.
#include "EditFuzz.h"

#include "../common/BlockCompare.h"
#include "BottomToolView.h"
#include "Dispatch.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFProjectManager+Archive.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFTrackUndoManager.h"
#include "OrbitalTextView.h"
#include "ProjectFileReader.h"
#include "RDTextField.h"
#include "UnpackUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStackedWidget>

#include <atomic>
#include <memory>

namespace editfuzz {

namespace {

// Every string of the project text that is an absolute path.
void absolutePaths(const QJsonValue& v, QStringList* out)
{
    if (v.isString()) {
        const QString s = v.toString();
        // A lone "/" is an absolute path too, but it names no file of the project, so strings of
        // one character are passed over. Object keys are not looked at, only values.
        if (QDir::isAbsolutePath(s) && s.size() > 1)
            out->append(s);
    } else if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            absolutePaths(e, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            absolutePaths(it.value(), out);
    }
}

// A file that cannot be opened gives an empty array, the same as an empty file. The draft check
// then reports a difference from the project, and the archive check finds no paths to look at.
QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Compares three things: the project text with m_savedText, the changed mark, and where the undo
// stack stands relative to the save. It relies on every path that saves or reopens having brought
// m_savedText up to date first, or it would measure against an old file. The caller passes edited
// as true when the step added undo records.
std::optional<Failure> Session::checkMark(const QString& when, int index, bool edited)
{
    Spent spent("checkMark");
    if (skipped(QStringLiteral("changed-mark")))
        return std::nullopt;
    const QByteArray now = projectText();
    const bool differs = now != m_savedText;
    const bool marked = markNow();
    // An edit that happens to come back to the saved file (add, then delete)
    // is still a step on the undo stack away from the save: the mark may stay.
    const auto& undo = KFTrackUndoManager::sharedManager().undoArray();
    const auto& redo = KFTrackUndoManager::sharedManager().redoArray();
    // The top record is compared by address with the one remembered for the save, not by content.
    // An empty stack counts as nullptr, so a save made before the first edit matches an undo stack
    // walked back to its start.
    const KFTrackUndoModel* top = undo.isEmpty() ? nullptr : undo.last().get();
    const bool awayFromSave = edited || top != m_savedTop;
    // Two cases fail: the text differs and the mark is clear, or the text is equal, the mark is
    // set and the undo stack stands where the save left it. Example: add a clip and delete it
    // again, and the text equals the saved file with two records above m_savedTop, so a set mark
    // passes.
    if (differs != marked && !(awayFromSave && marked))
        return Failure{QStringLiteral("changed-mark"), index,
                       QStringLiteral("%1: the mark is %2 but the project %3 the saved file (%4)")
                           .arg(when, marked ? QStringLiteral("set") : QStringLiteral("clear"),
                                differs ? QStringLiteral("differs from") : QStringLiteral("equals"),
                                firstDifference(m_savedText, now))};
    // What the user sees of it after a step: the title's mark, and the undo and
    // redo tools.
    const bool afterStep = when == QLatin1String("after the step");
    // The title may follow the mark only after some events have run, so it gets up to 1.5 s to
    // agree. The wait is tied to the exact wording "after the step"; a caller that words it
    // differently skips the title check without notice.
    if (afterStep && !QTest::qWaitFor([&] { return window->isWindowModified() == marked; }, 1500))
        return Failure{QStringLiteral("changed-mark"), index,
                       QStringLiteral("%1: the project is %2 but the title %3")
                           .arg(when, marked ? QStringLiteral("marked changed") : QStringLiteral("unchanged"),
                                window->isWindowModified() ? QStringLiteral("shows the mark")
                                                           : QStringLiteral("shows no mark"))};
    BottomToolView* tools = hub->bottomMainView()->toolView();
    // Each button must be enabled exactly when its list holds a record. The lists are references
    // to the manager's own, so they are read as they stand now, after the wait for the title.
    if (tools->undoButton()->isEnabled() != !undo.isEmpty() || tools->redoButton()->isEnabled() != !redo.isEmpty())
        return Failure{QStringLiteral("undo-buttons"), index,
                       QStringLiteral("%1: %2 undo and %3 redo records, but undo is %4 and redo %5")
                           .arg(when)
                           .arg(undo.size())
                           .arg(redo.size())
                           .arg(tools->undoButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("grey"),
                                tools->redoButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("grey"))};
    return std::nullopt;
}

// Has the editor write a draft now instead of waiting for the timer, reads the file back, first
// through the project reader and then as raw bytes, and compares the bytes with the project text.
// An empty timeline or a hub with no file opened is left unchecked.
std::optional<Failure> Session::checkDraft(int index)
{
    Spent spent("checkDraft");
    if (skipped(QStringLiteral("draft")) || timeline->allMaterialViews().isEmpty() || !hub->isOpenedFile())
        return std::nullopt;
    // What the draft timer writes at its next tick.
    hub->autosaveDraftInBackground();
    // The draft is written in the background, so the file may be read only after that work has
    // ended. Reading sooner could meet the previous draft and report a difference that is none.
    if (!dispatch::waitForUserFileWork(30000))
        return Failure{QStringLiteral("draft"), index, QStringLiteral("the draft was not written within 30 s")};
    settle();
    const QString path = KFProjectSaving::draftFilePath();
    if (path.isEmpty())
        return Failure{QStringLiteral("draft"), index, QStringLiteral("no draft was written")};
    const ProjectFileReader::Result read = ProjectFileReader::readFile(path);
    if (!read.ok())
        return Failure{QStringLiteral("draft"), index, QStringLiteral("the draft does not parse: %1").arg(read.errorMessage)};
    // The draft names the project it is the work of, which no save of the project writes.
    static const QRegularExpression owner(QStringLiteral(",\"DraftOf\":\"(?:[^\"\\\\]|\\\\.)*\""));
    // The playhead and the DraftOf entry are taken out before comparing. The pattern takes the
    // comma in front along with the entry, so that what remains has the same separators as a plain
    // save, and it steps over escaped characters, so a quote inside the project's name does not
    // end the match early.
    const QByteArray draft = QString::fromUtf8(withoutPlayhead(fileText(path))).remove(owner).toUtf8();
    const QByteArray now = projectText();
    if (draft != now)
        return Failure{QStringLiteral("draft"), index,
                       QStringLiteral("the draft is not the project (%1)").arg(firstDifference(now, draft))};
    return std::nullopt;
}

// The caller takes before and undosBefore ahead of the step; everything here is measured against
// them. Undo, redo, a restart within the step and reopen each have rules of their own and return
// early. Other steps go on to the record count, the state list, the pictures, the draft and
// finally one undo and redo. The first broken rule ends the check.
std::optional<Failure> Session::checkStep(const Step& s, int index, const QByteArray& before, qsizetype undosBefore)
{
    auto& undoManager = KFTrackUndoManager::sharedManager();
    const QByteArray after = projectText();
    const qsizetype undos = undoManager.undoArray().size();
    if (auto f = checkMark(QStringLiteral("after the step"), index, undos > undosBefore))
        return f;

    // m_states[n] holds the project text as it was with n undo records. After an undo from 5
    // records to 4 the text must equal m_states[4]; a redo then must give m_states[5]. The list
    // itself is left alone, since neither makes a new state.
    if (s.is("undo") || s.is("redo")) {
        // The user's own undo or redo: the project as it was at that depth.
        if (m_statesKnown && size_t(undos) < m_states.size() && after != m_states[size_t(undos)]
            && !skipped(QStringLiteral("undo-bytes")))
            return Failure{QStringLiteral("undo-bytes"), index,
                           QStringLiteral("%1 to %2 records gave another file than the project had there (%3)")
                               .arg(s.kind)
                               .arg(undos)
                               .arg(firstDifference(m_states[size_t(undos)], after))};
        if (auto f = checkPreviewAsExport(QStringLiteral("after the step"), index))
            return f;
        return checkDraft(index);
    }
    if (m_reopenedInStep) {
        // The editor ended and was started again on the file: its undo steps
        // went with it, and what the step kept is what the file holds.
        if (auto f = checkPreviewAsExport(QStringLiteral("started again"), index))
            return f;
        return checkDraft(index);
    }
    if (s.is("reopen")) {
        if (after != before && !skipped(QStringLiteral("reopen")))
            return Failure{QStringLiteral("reopen"), index,
                           QStringLiteral("saved and opened again, the project is another (%1)").arg(firstDifference(before, after))};
        // The file as it reads after reopening becomes the new base for the changed mark, also
        // when the comparison above was skipped and the two texts differ.
        m_savedText = after;
        if (auto f = checkPreviewAsExport(QStringLiteral("after reopening"), index))
            return f;
        return checkDraft(index);
    }
    // The text and the undo stack must move together: a changed text needs exactly one new record,
    // an unchanged text none. With 4 records before, a change must leave 5; 6 is reported as 2
    // undo steps, and 4 as 0. A save is exempt, as are the kinds that returned above.
    if (!s.is("save") && !skipped(QStringLiteral("undo-step"))) {
        if (after != before && undos != undosBefore + 1)
            return Failure{QStringLiteral("undo-step"), index,
                           QStringLiteral("the step changed the file but made %1 undo steps (%2)")
                               .arg(undos - undosBefore)
                               .arg(firstDifference(before, after))};
        if (after == before && undos != undosBefore && !skipped(QStringLiteral("empty-undo-step")))
            return Failure{QStringLiteral("empty-undo-step"), index,
                           QStringLiteral("the step changed nothing in the file but made %1 undo steps (of kind %2)")
                               .arg(undos - undosBefore)
                               .arg(undos > 0 ? undoManager.undoArray().last()->undoType : 0)};
    }
    if (undos == undosBefore + 1) {
        // A new edit drops what could have been redone.
        if (!undoManager.redoArray().isEmpty() && !skipped(QStringLiteral("redo-dropped")))
            return Failure{QStringLiteral("redo-dropped"), index,
                           QStringLiteral("a new edit left %1 records to redo").arg(undoManager.redoArray().size())};
        // Cuts the states that could have been redone and appends the new one. With states for
        // depths 0 to 5 and an edit made at depth 3, the resize keeps 0 to 3 and the new text
        // becomes entry 4, so index and depth stay equal.
        if (m_statesKnown && size_t(undosBefore) < m_states.size()) {
            m_states.resize(size_t(undosBefore) + 1);
            m_states.push_back(after);
        } else {
            // Without an entry for the depth before the edit, the new text could not be put at its
            // right index. From here on the list no longer guides any comparison.
            m_statesKnown = false;
        }
    } else if (undos != undosBefore) {
        m_statesKnown = false;  // the undo walk at the end is then left out
    }
    if (auto f = checkPreviewAsExport(QStringLiteral("after the step"), index))
        return f;
    if (auto f = checkDraft(index))
        return f;
    // Runs last because the checks above need the project as the step left it. The redo brings
    // that state back, so the next step starts from the text in after, and m_states needs no
    // change. The mark and the pictures are checked on both sides, as each click moves the project
    // towards or away from the save.
    if (undos == undosBefore + 1 && !skipped(QStringLiteral("undo-bytes"))) {
        clickUndo();
        const QByteArray undone = projectText();
        if (undone != before)
            return Failure{QStringLiteral("undo-bytes"), index,
                           QStringLiteral("undo did not give back the file before the step (%1)")
                               .arg(firstDifference(before, undone))};
        if (auto f = checkMark(QStringLiteral("after undo"), index))
            return f;
        if (auto f = checkPreviewAsExport(QStringLiteral("after undo"), index))
            return f;
        clickRedo();
        const QByteArray redone = projectText();
        if (redone != after)
            return Failure{QStringLiteral("undo-bytes"), index,
                           QStringLiteral("redo did not give back the file after the step (%1)")
                               .arg(firstDifference(after, redone))};
        if (auto f = checkMark(QStringLiteral("after redo"), index))
            return f;
        if (auto f = checkPreviewAsExport(QStringLiteral("after redo"), index))
            return f;
    }
    return std::nullopt;
}

// Saves and reopens the project, then finds the field again by position: clip index, then text
// layer or tab, then field number. Positions are used because the widgets and clip views seen when
// the value was taken do not outlast the reopening.
std::optional<Failure> Session::checkTyped(int index)
{
    Spent spent("checkTyped");
    if (!m_typed || skipped(QStringLiteral("typed-value")))
        return std::nullopt;
    // The value is taken out of m_typed before anything else, so it is checked once, even where a
    // return below ends the check early.
    const TypedValue typed = *std::exchange(m_typed, std::nullopt);
    // The file is what is looked at: saved, opened again, the same page of the
    // same clip shows what the field showed when the value was taken.
    const QByteArray before = projectText();
    if (!saveAndReopen())
        return Failure{QStringLiteral("typed-value"), index, QStringLiteral("the saved project did not open again")};
    m_savedText = projectText();
    if (m_savedText != before && !skipped(QStringLiteral("reopen")))
        return Failure{QStringLiteral("reopen"), index,
                       QStringLiteral("saved and opened again, the project is another (%1)").arg(firstDifference(before, m_savedText))};
    const QList<KFTrackMaterialView*> all = clipsInOrder();
    // A clip that cannot be found at its old index gives nothing to compare, and that is no
    // failure of this check. The same holds below when a panel does not open.
    if (typed.clipIndex < 0 || typed.clipIndex >= all.size())
        return std::nullopt;
    if (typed.layer >= 0) {
        // A style field of the text panel, on the same text layer.
        KFTrackMaterialView* v = all.at(int(typed.clipIndex));
        OrbitalTextView* page = openTextPanel(v);
        if (!page)
            return std::nullopt;
        // Stays null when the text box cannot be picked, and a null string skips the comparison
        // below. An empty but non-null string is compared like any other value.
        QString now;
        if (pickTextBox(v, typed.layer)) {
            if (KFButton* tab = page->segmentView()->buttons().value(0); tab && tab->isVisible())
                wt::click(static_cast<QWidget*>(tab));
            settle();
            now = textStyleField(page, typed.field)->stringValue();
        }
        closePanels();
        if (!now.isNull() && now != typed.shown)
            return Failure{QStringLiteral("typed-value"), index,
                           QStringLiteral("“%1” typed into the text style, the field showed “%2”, but the saved project shows “%3”")
                               .arg(typed.typed, typed.shown, now)};
        return std::nullopt;
    }
    KFEditMainView* panel = openEditPanel(all.at(int(typed.clipIndex)));
    if (!panel)
        return std::nullopt;
    const auto& tabs = panel->segmentView()->buttons();
    // A tab that is out of range or hidden is not clicked, and the fields are then read from the
    // page the panel opened with.
    if (typed.tab >= 0 && typed.tab < tabs.size() && tabs.at(typed.tab)->isVisible()) {
        wt::click(static_cast<QWidget*>(tabs.at(typed.tab)));
        settle();
    }
    // Only visible and enabled fields are counted, in the order findChildren gives them.
    // typed.field is an index into this list, so the place that records it has to count by the
    // same rule; change one and the other must follow.
    QList<RDTextField*> fields;
    if (QWidget* page = panel->tabView()->currentWidget())
        for (RDTextField* f : page->findChildren<RDTextField*>())
            if (f->isVisible() && f->isEnabled())
                fields << f;
    // Read while the panel is still open, because the fields belong to it and are not touched
    // after leavePanel.
    const QString now = typed.field >= 0 && typed.field < fields.size() ? fields.at(typed.field)->stringValue() : QString();
    leavePanel(panel, true);
    closePanels();
    // A page with too few fields is reported apart from a wrong value. With index 4 and only 4
    // fields found, the message says the page shows 4 fields, not 5.
    if (typed.field >= fields.size())
        return Failure{QStringLiteral("typed-value"), index,
                       QStringLiteral("the page the value was typed into shows %1 fields after reopening, not %2")
                           .arg(fields.size())
                           .arg(typed.field + 1)};
    if (now != typed.shown)
        return Failure{QStringLiteral("typed-value"), index,
                       QStringLiteral("“%1” typed, the field showed “%2”, but the saved project shows “%3”")
                           .arg(typed.typed, typed.shown, now)};
    return std::nullopt;
}

// Needs m_states to hold one text for each depth the stack can reach. It leaves the project with
// everything redone, which may be further along than where it began if the sequence ended on an
// undo.
std::optional<Failure> Session::checkUndoWalk(int index)
{
    Spent spent("checkUndoWalk");
    // Undo every step back to the start, then redo them all: each state is
    // the one the run passed through.
    if (skipped(QStringLiteral("undo-bytes")) || !m_statesKnown)
        return std::nullopt;
    auto& undoManager = KFTrackUndoManager::sharedManager();
    const qsizetype depth = undoManager.undoArray().size();
    const qsizetype height = depth + undoManager.redoArray().size();
    // There is one state more than there are records, because entry 0 is the project before the
    // first of them. With 3 records to undo and 2 to redo the list must hold 6 states; another
    // size means it does not match the stack, and the walk is left out.
    if (qsizetype(m_states.size()) != height + 1)
        return std::nullopt;
    const auto states = m_states;
    // The first undo leads from depth to depth - 1, so that is the first state compared. At depth
    // 3 the walk meets states 2, 1 and 0.
    for (qsizetype i = depth - 1; i >= 0; --i) {
        clickUndo();
        const QByteArray now = projectText();
        if (now != states[size_t(i)])
            return Failure{QStringLiteral("undo-bytes"), index,
                           QStringLiteral("undoing to step %1 of %2 gave another file (%3)")
                               .arg(i)
                               .arg(depth)
                               .arg(firstDifference(states[size_t(i)], now))};
        if (auto f = checkMark(QStringLiteral("undoing back"), index))
            return f;
    }
    if (auto f = checkPreviewAsExport(QStringLiteral("all undone"), index))
        return f;
    // Runs up to height rather than depth, so records that stood on the redo list before the walk
    // are replayed as well. With 3 undo and 2 redo records it clicks redo five times and ends at
    // state 5.
    for (qsizetype i = 1; i <= height; ++i) {
        clickRedo();
        const QByteArray now = projectText();
        if (now != states[size_t(i)])
            return Failure{QStringLiteral("undo-bytes"), index,
                           QStringLiteral("redoing to step %1 of %2 gave another file (%3)")
                               .arg(i)
                               .arg(height)
                               .arg(firstDifference(states[size_t(i)], now))};
    }
    return checkPreviewAsExport(QStringLiteral("all redone"), index);
}

std::optional<Failure> Session::checkReopen(int index)
{
    Spent spent("checkReopen");
    if (skipped(QStringLiteral("reopen")))
        return std::nullopt;
    closePanels();
    const std::vector<double> times = checkTimes();
    // The pictures are exported before the save and at fixed times, because afterwards the project
    // they came from is gone. The same times are used again below, so each picture has its
    // counterpart.
    const std::vector<QImage> before = exportPictures(times);
    const QByteArray first = projectText();
    if (!saveAndReopen())
        return Failure{QStringLiteral("reopen"), index, QStringLiteral("the saved file did not open")};
    if (markNow())
        return Failure{QStringLiteral("reopen"), index, QStringLiteral("a project just opened reads as changed")};
    const QByteArray again = projectText();
    m_savedText = again;
    if (again != first) {
        // The header's row counts apart: whether empty rows come back is a check of its own.
        static const QRegularExpression counts(
            QStringLiteral("\"(PictureInVideo|AduioText|Text|Filter|Overlay|Music)Count\"\\s*:\\s*[0-9]+"));
        // Both texts are compared once more with the row counts blanked out. If "TextCount":2
        // became "TextCount":3 and nothing else moved, the fault is reported as reopen-rows,
        // otherwise as reopen. When the invariant found is on the skip list, the check goes on to
        // the pictures.
        const bool onlyCounts = QString::fromUtf8(first).replace(counts, QString())
                                == QString::fromUtf8(again).replace(counts, QString());
        const QString invariant = onlyCounts ? QStringLiteral("reopen-rows") : QStringLiteral("reopen");
        if (!skipped(invariant))
            return Failure{invariant, index,
                           QStringLiteral("save, reopen, save wrote other bytes (%1)").arg(firstDifference(first, again))};
    }
    // What the project shows is what it showed before.
    if (auto f = comparePictures(QStringLiteral("reopen"), QStringLiteral("the export after reopening"), index, times,
                                 before, exportPictures(times), rwtest::kSameBlockDb))
        return f;
    return checkPreviewAsExport(QStringLiteral("after reopening"), index);
}

std::optional<Failure> Session::checkDraftOpens(int index)
{
    Spent spent("checkDraftOpens");
    if (skipped(QStringLiteral("draft")) || timeline->allMaterialViews().isEmpty())
        return std::nullopt;
    const QByteArray now = projectText();
    if (auto f = checkDraft(index))
        return f;
    // The draft opened as a project is the project: a copy, so that the draft
    // folder stays the editor's own.
    const QString copy = m_folder + QStringLiteral("/draft-copy.pve");
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(copy);
    if (!QFile::copy(KFProjectSaving::draftFilePath(), copy))
        return Failure{QStringLiteral("draft"), index, QStringLiteral("the draft could not be copied")};
    // The draft was copied before this save, so whatever saving does to the draft file cannot
    // change what is opened next.
    if (markNow())
        saveProject();
    const bool opened = openThroughMenu(copy);
    if (!opened)
        return Failure{QStringLiteral("draft"), index, QStringLiteral("the draft did not open")};
    const QByteArray opened_ = projectText();
    m_savedText = opened_;
    if (opened_ != now)
        return Failure{QStringLiteral("draft"), index,
                       QStringLiteral("the draft opens to another project (%1)").arg(firstDifference(now, opened_))};
    return std::nullopt;
}

// Archives the project, unpacks it into another folder, hides the original media and opens the
// unpacked copy, then compares counts, paths, files and pictures with what was noted before.
// Afterwards the session holds the unpacked project, not the one it came with, so this belongs at
// the end. A failure with an empty invariant means that a skipped check struck; the caller has to
// turn it into no failure.
std::optional<Failure> Session::checkArchive(int index)
{
    Spent spent("checkArchive");
    if (skipped(QStringLiteral("archive")))
        return std::nullopt;
    closePanels();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    if (timeline->allMaterialViews().isEmpty())
        return std::nullopt;
    const std::vector<double> times = checkTimes();
    const std::vector<QImage> before = exportPictures(times);
    // Reads the host's clip lists anew on each call, so the same lambda counts the project before
    // archiving and the unpacked one later. Null entries count as nothing.
    auto count = [&](auto&& has) {
        int n = 0;
        for (const auto& list : host->materialViewDic())
            for (const auto& item : list)
                n += item && has(item) ? 1 : 0;
        return n;
    };
    auto withTransition = [](const KFTrackMaterialModelPtr& i) { return bool(i->transitionModel()); };
    auto withAnimation = [](const KFTrackMaterialModelPtr& i) { return i->media() && !i->media()->maConfig().isEmpty(); };
    const int transitions = count(withTransition), animations = count(withAnimation);

    const QString zip = m_folder + QStringLiteral("/archive/fuzz.zip");
    QDir(m_folder + QStringLiteral("/archive")).removeRecursively();
    QDir().mkpath(m_folder + QStringLiteral("/archive"));
    KFProjectArchiving::setArchiveZipFile(zip);
    auto& pm = KFProjectManager::sharedManager();
    pm.setTotalTime(std::llround(timeline->maxSeekTime() * 1000000.0));
    // Rows and clip lists are fetched here, on the calling thread, and the lambda below captures
    // its own copies of these variables. The worker therefore does not ask the timeline or the
    // host for them.
    const auto rows = timeline->dataSourceArray();
    const auto items = host->materialViewDic();
    // The flag and the result are shared with the worker, so both stay alive if the wait gives up
    // after two minutes and this function returns first. The flag is set after the result is
    // stored, so a true flag means the result is complete.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<KFArchiveResult>();
    dispatch::globalAsync([=] {
        *result = KFProjectArchiving::archivePVEToZipFile(zip, rows, items, [](double) {});
        done->store(true);
    });
    if (!QTest::qWaitFor([&] { return done->load(); }, 120000) || !result->ok)
        return Failure{QStringLiteral("archive"), index, QStringLiteral("the archive failed: %1").arg(result->errorMessage)};

    // Unpacked elsewhere with the media moved away, as on another machine.
    const QString elsewhere = m_folder + QStringLiteral("/elsewhere");
    QDir(elsewhere).removeRecursively();
    QDir().mkpath(elsewhere);
    QString error;
    if (!UnpackUtil::unzipArchive(zip, elsewhere, &error))
        return Failure{QStringLiteral("archive"), index, QStringLiteral("the archive did not unpack: %1").arg(error)};
    const QString away = m_folder + QStringLiteral("/media-away");
    QDir().rename(m_folder + QStringLiteral("/media"), away);
    // Renames the media folder back on every way out of the function, including the early
    // failures. Later sequences or checks that use the media depend on it.
    struct PutBack {
        QString from, to;
        ~PutBack() { QDir().rename(from, to); }
    } putBack{away, m_folder + QStringLiteral("/media")};
    const std::shared_ptr<void> libraryAway = moveLibraryAway();
    const QString project = elsewhere + QStringLiteral("/fuzz/fuzz.pve");
    if (!KFProjectOpening::openFile(project).ok || !KFProjectOpening::finishLoad(KFProjectOpening::initProjectData()))
        return Failure{QStringLiteral("archive"), index, QStringLiteral("the unpacked project did not open")};
    hub->bottomMainView()->refreshBottomView();
    settle();
    // The undo records belong to the project that was open before. They are dropped and the state
    // list starts over with one entry, so index 0 again matches an empty undo stack.
    KFTrackUndoManager::sharedManager().removeAllRecords();
    m_states = {projectText()};

    // Library items (transitions) an archive leaves out are a check of their own.
    const QString libraryItems = QStringLiteral("archive-library-items");
    // A missing transition ends the check even when this invariant is skipped, because the
    // pictures compared further down would differ for the same reason. The skipped case is marked
    // by the empty invariant name.
    if (count(withTransition) != transitions)
        return Failure{skipped(libraryItems) ? QString() : libraryItems, index,
                       QStringLiteral("the unpacked project holds %1 of %2 transitions").arg(count(withTransition)).arg(transitions)};
    if (count(withAnimation) != animations)
        return Failure{skipped(libraryItems) ? QString() : libraryItems, index,
                       QStringLiteral("the unpacked project holds %1 of %2 clip animations").arg(count(withAnimation)).arg(animations)};
    QStringList paths;
    absolutePaths(QJsonDocument::fromJson(fileText(project)).object(), &paths);
    // The temporary folder may be reached through a symbolic link, so a path is accepted under
    // either the folder's name as used here or its resolved name.
    const QString unpacked = QDir(elsewhere).canonicalPath();
    for (const QString& p : paths)
        if (!QDir::cleanPath(p).startsWith(elsewhere) && !QDir::cleanPath(p).startsWith(unpacked))
            return Failure{QStringLiteral("archive"), index,
                           QStringLiteral("the archived project points outside its folder: %1").arg(p)};
    for (const auto& list : host->materialViewDic())
        for (const auto& item : list)
            if (item && (item->isOffline() || !QFileInfo(item->filePath()).isFile()))
                return Failure{QStringLiteral("archive"), index, QStringLiteral("the unpacked project lost %1").arg(item->filePath())};
    if (auto f = comparePictures(QStringLiteral("archive"), QStringLiteral("the unpacked project's export"), index, times,
                                 before, exportPictures(times), rwtest::kSameBlockDb))
        return f;
    return checkPreviewAsExport(QStringLiteral("after opening the archive"), index);
}

// The order matters. The undo walk comes first because reopening ends the undo history. The reopen
// check leaves a freshly saved file for the render command. The archive check comes last because
// it leaves another project open.
std::optional<Failure> Session::checkEnd(int index)
{
    if (auto f = checkUndoWalk(index))
        return f;
    if (auto f = checkReopen(index))
        return f;
    // The file just saved, by the render command (before the archive opens another).
    if (auto f = checkRenderCommand(index))
        return f;
    if (auto f = checkDraftOpens(index))
        return f;
    auto f = checkArchive(index);
    if (f && f->invariant.isEmpty())
        return std::nullopt;  // a skipped check found its fault: the rest of this archive check is left out
    return f;
}

} // namespace editfuzz
