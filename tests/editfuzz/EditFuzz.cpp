// The session of one sequence: the main window opened on a project of the
// sequence's shape, the steps made one by one with the checks after each, and
// what every family of edits shares (picking clips, drags, keys, panels).
#include "EditFuzz.h"
#include "EditFuzzChild.h"

#include "BottomToolView.h"
#include "Dispatch.h"
#include "InitalContentWindowController.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFRegionEditors.h"
#include "KFTrackUndoManager.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "MainWindowController.h"
#include "ProjectMark.h"
#include "RDTextField.h"
#include "VEMediaManager.h"

#include <QColorDialog>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace editfuzz {

namespace {

bool traced()
{
    return qEnvironmentVariableIsSet("RW_EDIT_FUZZ_TRACE");
}

// The name a window goes by in a failure: its class, its title and, for a
// message, its text.
QString windowName(QWidget* w)
{
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(w))
        text = QStringLiteral(": ") + box->text();
    return QStringLiteral("%1 “%2”%3").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), text);
}

std::map<std::string, qint64>& spentTimes()
{
    static std::map<std::string, qint64> times;
    return times;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

Spent::Spent(const char* what)
    : m_what(what)
    , m_started(nowMs())
{
}

Spent::~Spent()
{
    spentTimes()[m_what] += nowMs() - m_started;
}

void Spent::report()
{
    if (!traced())
        return;
    for (const auto& [what, ms] : spentTimes())
        std::fprintf(stderr, "TRACE spent %s %lld ms\n", what.c_str(), qlonglong(ms));
}

// ---- the window ---------------------------------------------------------------------------------

void Session::start(const Steps& steps)
{
    if (m_started)
        return;
    m_shape = !steps.empty() && steps.front().is("shape") && !steps.front().args.empty() ? steps.front().args[0] % 3 : 0;
    QElapsedTimer clock;
    clock.start();
    // Before the window: the clip panel reads the animations' catalogue once.
    m_materialServer = startMaterialServer();
    if (traced())
        std::fprintf(stderr, "TRACE server %lld ms\n", qlonglong(clock.elapsed()));
    AppDelegate* d = delegate();
    d->launch({});
    if (traced())
        std::fprintf(stderr, "TRACE launched %lld ms\n", qlonglong(clock.elapsed()));
    InitalContentController* first = d->initalContentWC()->contentViewController();
    KFButton* shapes[] = {first->defaultBtn(), first->phoneBtn(), first->oldBtn()};
    QTest::mouseClick(shapes[m_shape], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    if (traced())
        std::fprintf(stderr, "TRACE window %lld ms\n", qlonglong(clock.elapsed()));
    window = d->mainWC();
    hub = d->homeVC();
    timeline = hub->bottomMainView()->trackMainView()->contentView();
    QApplication::processEvents();

    m_folder = rwtest::makeTempDir(QStringLiteral("editfuzz"));
    m_projectFile = m_folder + QStringLiteral("/fuzz.pve");
    // The media in a folder of the run's own, which the archive check moves away;
    // the parent made them once for every child.
    QString made = qEnvironmentVariable("RW_EDIT_FUZZ_MEDIA");
    if (made.isEmpty())
        made = makeSharedMedia();
    const QString media = m_folder + QStringLiteral("/media");
    QDir().mkpath(media);
    auto own = [&](const char* name) {
        const QString path = media + QLatin1Char('/') + QLatin1String(name);
        QFile::copy(made + QLatin1Char('/') + QLatin1String(name), path);
        return path;
    };
    m_media = {
        {KFMaterialTypeImage, own("red.png")},          {KFMaterialTypeImage, own("blue.png")},
        {KFMaterialTypeVideo, own("clip.mp4")},         {KFMaterialTypePIPImage, own("green.png")},
        {KFMaterialTypePIPVideo, own("small.mp4")},     {KFMaterialTypeAudio, own("tone.mp3")},
    };
    const QString fade = media + QStringLiteral("/fade.frag");
    QFile f(fade);
    if (f.open(QIODevice::WriteOnly))
        f.write("vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n");
    f.close();
    m_transitions = {fade, own("wipe.png")};
    // The menu's open command opens the run's project.
    KFFilePanels::setOpenRunner([this](QWidget*) { return QStringList{m_openPath}; });

    watchForWindows();
    m_started = true;
    if (traced())
        std::fprintf(stderr, "TRACE started %lld ms\n", qlonglong(clock.elapsed()));
}

void Session::watchForWindows()
{
    // A window that waits for an answer no step gives (a file dialog, a question,
    // a message) is no part of any edit: it is named as a failure of its step,
    // and closed so that the run can end.
    auto* watch = new QTimer(window);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, window, [this] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top == window || top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup)
                continue;
            if (!qobject_cast<QDialog*>(top) && top->windowModality() == Qt::NonModal)
                continue;
            bool expected = false;
            for (const QString& c : std::as_const(m_expectedWindows))
                expected = expected || top->inherits(c.toLatin1().constData());
            if (expected)
                continue;
            m_unexpectedWindows << windowName(top);
            std::fprintf(stderr, "unexpected window: %s\n", qPrintable(windowName(top)));
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
            else
                top->close();
        }
    });
    watch->start();
}

void Session::settle()
{
    QApplication::processEvents();
    QTest::qWait(5);
    QApplication::processEvents();
}

bool Session::markNow()
{
    (void)QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000);
    return KFProjectManager::sharedManager().isProjectChanged();
}

void Session::activateMainWindow()
{
    // The offscreen platform hands activation back to no window when a modal one
    // (the loading window of an open) closes; the user's next click would.
    if (window->isActiveWindow())
        return;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window, 2000);
}

bool Session::isPlaying() const
{
    return hub->videoMainView()->toolView()->trackPlayState() == KFPlayStatePlaying;
}

void Session::stopPlaying()
{
    if (!isPlaying())
        return;
    wt::click(hub->videoMainView()->toolView()->playPauseButton());
    (void)QTest::qWaitFor([this] { return !isPlaying(); }, 5000);
    settle();
}

void Session::leavePanel(KFEditMainView* panel, bool cancel)
{
    QWidget* cancelButton = panel->cancelButton();
    const bool shown = cancelButton && cancelButton->isVisible() && !cancelButton->visibleRegion().isEmpty();
    wt::click(cancel && shown ? cancelButton : panel->doneButton());
}

KFEditMainView* Session::openEditPanel(KFTrackMaterialView* v)
{
    BottomToolView* tools = hub->bottomMainView()->toolView();
    if (!select(v) || !tools->editButton()->isEnabled())
        return nullptr;
    wt::click(tools->editButton());
    settle();
    KFEditMainView* panel = hub->editMainView();
    return panel && panel->isVisible() ? panel : nullptr;
}

QWidget* Session::startTyping(RDTextField* field)
{
    wt::click(field, {5, 5});
    settle();
    QWidget* editor = field->currentEditor();

    if (editor) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
    }
    return editor;
}

void Session::answerColourWindow(int value)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* colours = qobject_cast<QColorDialog*>(top);
        if (!colours || !colours->isVisible())
            continue;
        for (QLineEdit* edit : colours->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->text().startsWith(QLatin1Char('#'))) {
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, QStringLiteral("#%1").arg(value * 16769 % 0x1000000, 6, 16, QLatin1Char('0')));
                QTest::keyClick(edit, Qt::Key_Return);
                break;
            }
        settle();
        colours->hide();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
    }
}

void Session::closePanels()
{
    if (KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeNone) {
        // The text panel has only 确定: the editing it holds ends there, so
        // that nothing of it is left for the next step.
        if (KFEditMainView* panel = hub->editMainView(); panel && panel->isVisible())
            leavePanel(panel, true);
        // A region editor a step left open (the edit tool on a selected zoom
        // segment opens the zoom editor, not the page) is left by its 取消,
        // as the user leaves it: the flag alone would keep the editor open,
        // holding the region as it found it while later steps change it.
        for (KFButton* cancel : {static_cast<KFButton*>(hub->zoomView()->cancelButton()),
                                 static_cast<KFButton*>(hub->tailorView()->cancelButton()),
                                 static_cast<KFButton*>(hub->mosaicView()->cancelButton())}) {
            if (cancel && cancel->isVisible() && cancel->window() == window) {
                wt::click(cancel);
                settle();
            }
        }
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    }
    settle();
}

QByteArray Session::projectText()
{
    Spent spent("projectText");
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    auto& pm = KFProjectManager::sharedManager();
    const bool changed = pm.isProjectChanged();
    pm.setTotalTime(std::llround(timeline->maxSeekTime() * 1000000.0));
    const QString path = m_folder + QStringLiteral("/now.pve");
    const bool ok = KFProjectSaving::savePVEToFile(path, timeline->dataSourceArray(), host->materialViewDic()).ok;
    pm.setIsProjectChanged(changed);
    QFile f(path);
    if (!ok || !f.open(QIODevice::ReadOnly))
        return QByteArray("(no file)");
    const QByteArray text = withoutPlayhead(f.readAll());
    journalState(text);
    return text;
}

void Session::saveProject()
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(m_projectFile);
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    settle();
    QFile f(m_projectFile);
    m_savedText = f.open(QIODevice::ReadOnly) ? withoutPlayhead(f.readAll()) : QByteArray();
    const auto& undo = KFTrackUndoManager::sharedManager().undoArray();
    m_savedTop = undo.isEmpty() ? nullptr : undo.last().get();
}

bool Session::saveAndReopen()
{
    closePanels();
    saveProject();
    return openThroughMenu(m_projectFile);
}

bool Session::openThroughMenu(const QString& path)
{
    closePanels();
    // The open command of the menu, its file panel answered with the file.
    m_openPath = path;
    expectWindows({QStringLiteral("KFProgressWindowController")});
    delegate()->openProject();
    const bool loaded = QTest::qWaitFor([this] { return hub->isOpenedFile(); }, 20000);
    settle();
    activateMainWindow();
    m_savedTop = nullptr;
    m_states = {projectText()};
    m_statesKnown = true;
    // A project without rows is opened as a new one, tied to no file.
    return loaded && (KFProjectManager::sharedManager().projectFile() == path || timeline->allMaterialViews().isEmpty());
}

void Session::clickUndo()
{
    wt::click(hub->bottomMainView()->toolView()->undoButton());
    settle();
}

void Session::clickRedo()
{
    wt::click(hub->bottomMainView()->toolView()->redoButton());
    settle();
}

QList<KFTrackMaterialView*> Session::clips() const
{
    QList<KFTrackMaterialView*> out;
    for (KFTrackMaterialView* v : clipsInOrder())
        if (v->isVisible())
            out << v;
    return out;
}

QList<KFTrackMaterialView*> Session::clipsInOrder() const
{
    QList<KFTrackMaterialView*> out;
    const auto dic = timeline->materialViewDic();
    QStringList keys = dic.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (const QString& k : keys) {
        QList<KFTrackMaterialView*> row;
        for (KFTrackMaterialView* v : dic.value(k))
            if (v && (v->isVisible() || v->isOutOfSight()) && v->materialModel())
                row << v;
        std::sort(row.begin(), row.end(), [](auto* a, auto* b) {
            return a->materialModel()->mediaOriginTime() < b->materialModel()->mediaOriginTime();
        });
        out << row;
    }
    return out;
}

QList<KFTrackMaterialView*> Session::mainClips() const
{
    QList<KFTrackMaterialView*> out;
    for (KFTrackMaterialView* v : timeline->mainTrackMaterialArray())
        if (v && v->isVisible() && v->materialModel())
            out << v;
    return out;
}

void Session::noteTyped(const TypedValue& v)
{
    m_typed = v;
    if (traced())
        std::fprintf(stderr, "TRACE typed \"%s\" into field %d (layer %d), it shows \"%s\"\n", qPrintable(v.typed), v.field,
                     v.layer, qPrintable(v.shown));
}

void Session::noteLostWork(const QString& what)
{
    m_lostWork << what;
    if (traced())
        std::fprintf(stderr, "TRACE lost work: %s\n", qPrintable(what));
}

void Session::noteFault(const QString& invariant, const QString& what)
{
    if (!m_fault)
        m_fault = Failure{invariant, -1, what};
}

KFTrackMaterialView* Session::clipWithIndex(qint64 indexValue) const
{
    for (KFTrackMaterialView* v : clips())
        if (v->materialModel()->indexValue() == indexValue)
            return v;
    return nullptr;
}

bool Session::select(KFTrackMaterialView* v, double fraction)
{
    const bool picked = clickClip(v, fraction);
    settle();
    return picked && timeline->currentDragView() == v;
}

void Session::pressKey(Qt::Key key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(window->windowHandle(), key, mods);
    settle();
}

void Session::drag(QPoint from, QPoint to)
{
    wt::press(window, from);
    for (int k = 1; k <= 6; ++k)
        wt::moveTo(window, from + (to - from) * k / 6);
    wt::release(window, to);
    settle();
}

// ---- the run ------------------------------------------------------------------------------------

bool Session::apply(const Step& s)
{
    using Apply = bool (Session::*)(const Step&);
    const std::pair<std::vector<KindInfo>, Apply> families[] = {
        {timelineKinds(), &Session::applyTimeline}, {gestureKinds(), &Session::applyGesture},
        {dropKinds(), &Session::applyDrop},
        {textKinds(), &Session::applyText},         {libraryKinds(), &Session::applyLibrary},
        {clipPageKinds(), &Session::applyClipPage}, {animationKinds(), &Session::applyAnimation},
        {panelQuitKinds(), &Session::applyPanelQuit},   {pageLeaveKinds(), &Session::applyPageLeave},
    };
    for (const auto& [kinds, make] : families)
        for (const KindInfo& k : kinds)
            if (s.kind == QLatin1String(k.name))
                return (this->*make)(s);
    return false;
}

std::optional<Step> Session::needs(const Step& s) const
{
    const int a = s.args.empty() ? 0 : s.args.front();
    auto any = [this](auto&& has) {
        const QList<KFTrackMaterialView*> all = clips();
        return std::any_of(all.begin(), all.end(), has);
    };
    auto typeIn = [](KFTrackMaterialView* v, std::initializer_list<uint64_t> types) {
        return std::find(types.begin(), types.end(), v->materialModel()->materialType()) != types.end();
    };
    static const QStringList textKinds = {QStringLiteral("text-content"), QStringLiteral("text-style"),
                                          QStringLiteral("text-animation"), QStringLiteral("layer-click"),
                                          QStringLiteral("layer-move"), QStringLiteral("layer-resize"),
                                          QStringLiteral("text-box"), QStringLiteral("caption-long")};
    if (textKinds.contains(s.kind)) {
        // A caption on a text row, from one of the run's text packages.
        if (!any([&](KFTrackMaterialView* v) { return typeIn(v, {KFMaterialTypeText, KFMaterialTypeTextTemplate}); }))
            return Step{QStringLiteral("caption"), {a % 3}};
        return std::nullopt;
    }
    if (s.is("animation-duration") || s.is("animation-remove")) {
        // The first category's first tile past 无动效, its duration clicked near
        // the slider's start, taken with 确定.
        if (!any([](KFTrackMaterialView* v) { return v->materialModel()->media() && !v->materialModel()->media()->maConfig().isEmpty(); }))
            return Step{QStringLiteral("animation"), {a, 0, 1, 1}};
        return std::nullopt;
    }
    if (s.is("zoom-segment")) {
        // A zoom region added by the toolbar's zoom tool near a picture's
        // start, taken with 确定: one that reaches the clip's end could only
        // be moved towards its start.
        if (!any([](KFTrackMaterialView* v) { return !v->zoomViewArray().isEmpty(); }))
            return Step{QStringLiteral("zoom"), {a, 0, 0, 1}};
        return std::nullopt;
    }
    if (s.is("freeze")) {
        // The run's video added at the playhead.
        if (!any([](KFTrackMaterialView* v) { return isFreezable(v->materialModel()->materialType()); }))
            for (int k = 0; k < int(m_media.size()); ++k)
                if (m_media.at(k).type == KFMaterialTypeVideo)
                    return Step{QStringLiteral("add"), {k}};
        return std::nullopt;
    }
    if (s.is("pip-move") || s.is("pip-resize") || s.is("tile")) {
        // The run's picture-in-picture picture added at the playhead.
        const bool withSticker = !s.is("tile");
        if (!any([&](KFTrackMaterialView* v) {
                return typeIn(v, {KFMaterialTypePIPVideo, KFMaterialTypePIPImage})
                       || (withSticker && typeIn(v, {KFMaterialTypePIPSticker}));
            })) {
            for (int k = 0; k < int(m_media.size()); ++k)
                if (m_media.at(k).type == KFMaterialTypePIPImage)
                    return Step{QStringLiteral("add"), {k}};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Failure> Session::checkDialogs(int index)
{
    if (m_unexpectedWindows.isEmpty() || skipped(QStringLiteral("unexpected-dialog")))
        return std::nullopt;
    return Failure{QStringLiteral("unexpected-dialog"), index,
                   QStringLiteral("a window opened that the step does not ask for: %1")
                       .arg(m_unexpectedWindows.join(QStringLiteral("; ")))};
}

std::optional<Failure> Session::makeStep(const Step& s, int i, const QByteArray& tally, bool playsOn)
{
    activateMainWindow();
    const QByteArray before = projectText();
    const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
    m_expectedWindows.clear();
    m_unexpectedWindows.clear();
    m_typed.reset();
    m_lostWork.clear();
    m_fault.reset();
    m_reopenedInStep = false;
    // RW_EDIT_FUZZ_TRACE: each step said before it is made and after, to find a step that hangs.
    if (traced())
        std::fprintf(stderr, "TRACE> %s\n", qPrintable(s.text()));
    const bool applied = [&] {
        Spent spent("apply");
        return apply(s);
    }();
    if (traced())
        std::fprintf(stderr, "TRACE %s %s undo+%d\n", qPrintable(s.text()), applied ? "applied" : "skipped",
                     int(KFTrackUndoManager::sharedManager().undoArray().size() - undos));
    if (playsOn && isPlaying())
        return std::nullopt;
    closePanels();
    stopPlaying();
    // Whether the step changed the project: a kind that never does over a
    // whole search finds nothing to act on (the parent adds them up).
    journal(tally + QStringLiteral(" %1:%2:%3").arg(s.kind).arg(applied ? 1 : 0).arg(projectText() != before ? 1 : 0).toUtf8());
    if (!m_lostWork.isEmpty() && !skipped(QStringLiteral("lost-work")))
        return Failure{QStringLiteral("lost-work"), i, m_lostWork.join(QStringLiteral("; "))};
    if (m_fault && !skipped(m_fault->invariant))
        return Failure{m_fault->invariant, i, m_fault->detail};
    if (auto f = checkDialogs(i))
        return f;
    if (auto f = checkStep(s, i, before, undos))
        return f;
    return checkTyped(i);
}

std::optional<Failure> Session::run(const Steps& steps, bool withEnd)
{
    start(steps);
    if (::testing::Test::HasFatalFailure())
        return Failure{QStringLiteral("start"), 0, QStringLiteral("the main window did not open")};
    m_savedText = projectText();
    m_savedTop = nullptr;
    m_states = {m_savedText};
    m_statesKnown = true;
    for (int i = 0; i < int(steps.size()); ++i) {
        const Step& s = steps[size_t(i)];
        if (s.is("shape"))
            continue;
        if (s.is("kill")) {
            runTail(steps, i);
            return std::nullopt;
        }
        journal(QStringLiteral("step %1").arg(i).toUtf8());
        // What the kind acts on, made first where the project lacks it: an edit
        // of its own, checked as one, which the kind's count leaves out.
        if (const std::optional<Step> first = needs(s)) {
            if (auto f = makeStep(*first, i, QByteArrayLiteral("prepared")))
                return f;
        }
        // Play started: the next step is made while it plays; the checks look
        // at a still preview after that one.
        const bool playsOn = s.is("play") && i + 1 < int(steps.size()) && !steps[size_t(i) + 1].is("kill");
        if (auto f = makeStep(s, i, QByteArrayLiteral("acted"), playsOn))
            return f;
    }
    std::optional<Failure> f;
    if (withEnd)
        f = checkEnd(int(steps.size()) - 1);
    Spent::report();
    return f;
}

} // namespace editfuzz
