#include "EditFuzz.h"

#include "BottomToolView.h"
#include "CompositionFrames.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "Dispatch.h"
#include "KFProjectManager+Archive.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFRegionEditors.h"
#include "KFTrackUndoManager.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoSubtitleView.h"
#include "RDTextField.h"
#include "Sliders.h"
#include "UnpackUtil.h"
#include "VEMediaManager.h"

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <cmath>

namespace editfuzz {

namespace {

constexpr int kW = 160, kH = 90;
// Two pictures of the same composition drawn by two paths count as equal above this.
constexpr double kSamePicture = 30.0;

const KindInfo kTimelineKinds[] = {
    {"add", 1, 5},         {"move", 2, 3},  {"trim", 3, 3},         {"split", 2, 2},
    {"freeze", 2, 1},      {"delete", 1, 2}, {"transition", 2, 3},  {"untransition", 1, 1},
    {"panel", 4, 4},       {"panel-cancel", 4, 1}, {"save", 0, 1},
};

// Each family of edits: its kinds and the member that makes them.
struct Family {
    std::vector<KindInfo> kinds;
    bool (Session::*apply)(const Step&);
};
const std::vector<Family>& families()
{
    static const std::vector<Family> all = {
        {{std::begin(kTimelineKinds), std::end(kTimelineKinds)}, &Session::applyTimeline},
        {textKinds(), &Session::applyText},
        {libraryKinds(), &Session::applyLibrary},
        {clipPageKinds(), &Session::applyClipPage},
        {animationKinds(), &Session::applyAnimation},
    };
    return all;
}

QByteArray withoutPlayhead(QByteArray text)
{
    static const QRegularExpression seek(QStringLiteral("\"SeekTime\"\\s*:\\s*-?[0-9.eE+-]+"));
    return QString::fromUtf8(text).replace(seek, QStringLiteral("\"SeekTime\": 0")).toUtf8();
}

// Where two texts first differ, with a little of each around it. With
// RW_EDIT_FUZZ_DUMP set to a folder, both texts are written there in full.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    if (const QString dump = qEnvironmentVariable("RW_EDIT_FUZZ_DUMP"); !dump.isEmpty()) {
        QDir().mkpath(dump);
        for (const auto& [name, text] : {std::pair{"a.json", a}, std::pair{"b.json", b}}) {
            QFile f(dump + QLatin1Char('/') + QLatin1String(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(QJsonDocument::fromJson(text).toJson(QJsonDocument::Indented));
        }
    }
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return QStringLiteral("(same text)");
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    return QStringLiteral("at %1: <%2> vs <%3>")
        .arg(i)
        .arg(QString::fromUtf8(a.mid(from, 160)), QString::fromUtf8(b.mid(from, 160)));
}

// A picture of kW x kH at half its size, each pixel the mean of four. Text is
// drawn by the preview at the size of its view and by an export at the export's
// size; the edges of glyphs drawn at two sizes differ by a pixel here and there,
// which this evens out, while a clip, a colour or a caption out of place still
// shows.
rwtest::Picture halved(const rwtest::Picture& p)
{
    if (p.size() != size_t(kW) * kH * 4)
        return p;
    rwtest::Picture out(size_t(kW / 2) * (kH / 2) * 4);
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += p[(size_t(2 * y + dy) * kW + size_t(2 * x + dx)) * 4 + c];
                out[(size_t(y) * (kW / 2) + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return out;
}

} // namespace

QString Step::text() const
{
    QStringList out{kind};
    for (int a : args)
        out << QString::number(a);
    return out.join(QLatin1Char(' '));
}

std::optional<Step> Step::parse(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Step s;
    s.kind = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        s.args.push_back(parts[i].toInt());
    return s;
}

QStringList allKinds()
{
    QStringList out;
    for (const Family& f : families())
        for (const KindInfo& k : f.kinds)
            out << QString::fromLatin1(k.name);
    return out;
}

Steps randomSteps(std::mt19937& rng, int count, const QStringList& kinds)
{
    std::vector<const KindInfo*> pool;
    for (const Family& f : families())
        for (const KindInfo& k : f.kinds)
            if (kinds.contains(QString::fromLatin1(k.name)))
                for (int w = 0; w < k.weight; ++w)
                    pool.push_back(&k);
    Steps out;
    std::uniform_int_distribution<int> value(0, 999);
    // A sequence starts with something to edit.
    out.push_back({QStringLiteral("add"), {value(rng)}});
    out.push_back({QStringLiteral("add"), {value(rng)}});
    while (int(out.size()) < count && !pool.empty()) {
        const KindInfo* k = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
        Step s{QString::fromLatin1(k->name), {}};
        for (int i = 0; i < k->args; ++i)
            s.args.push_back(value(rng));
        out.push_back(s);
    }
    return out;
}

Steps readSteps(const QString& path, QString* note)
{
    Steps out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) && note)
            *note += line.mid(1).trimmed() + QLatin1Char('\n');
        if (auto s = Step::parse(line))
            out.push_back(*s);
    }
    return out;
}

bool writeSteps(const QString& path, const Steps& steps, const QString& note)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    for (const QString& line : note.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << "# " << line << "\n";
    for (const Step& s : steps)
        out << s.text() << "\n";
    return true;
}

// ---- the window ---------------------------------------------------------------------------------

void Session::start()
{
    if (m_started)
        return;
    // Before the window: the clip panel reads the animations' catalogue once.
    m_materialServer = startMaterialServer();
    openNewProject();
    window->resize(1500, 1000);
    QApplication::processEvents();
    m_folder = rwtest::makeTempDir(QStringLiteral("editfuzz"));
    m_projectFile = m_folder + QStringLiteral("/fuzz.pve");
    // The media in a folder of the run's own, which the archive check moves away.
    const QString media = m_folder + QStringLiteral("/media");
    QDir().mkpath(media);
    auto own = [&](const QString& made, const QString& name) {
        const QString path = media + QLatin1Char('/') + name;
        QFile::copy(made, path);
        return path;
    };
    m_media = {
        {KFMaterialTypeImage, own(rwtest::makeColorPicture(QStringLiteral("red"), 320, 180), QStringLiteral("red.png"))},
        {KFMaterialTypeImage, own(rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180), QStringLiteral("blue.png"))},
        {KFMaterialTypeVideo, own(rwtest::makeTestVideo(3, 320, 180), QStringLiteral("clip.mp4"))},
        {KFMaterialTypePIPImage, own(rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120), QStringLiteral("green.png"))},
        {KFMaterialTypePIPVideo, own(rwtest::makeTestVideo(2, 160, 120, 25, false), QStringLiteral("small.mp4"))},
        {KFMaterialTypeAudio, own(rwtest::makeTone(3), QStringLiteral("tone.mp3"))},
    };
    const QString fade = media + QStringLiteral("/fade.frag");
    QFile f(fade);
    if (f.open(QIODevice::WriteOnly))
        f.write("vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n");
    f.close();
    m_transitions = {fade, own(rwtest::makeColorPicture(QStringLiteral("gray"), 320, 180), QStringLiteral("wipe.png"))};
    // A window that waits for an answer no step gives (a file dialog, a question)
    // would stop the run: one left open for 20 s is named and closed.
    auto* watchdog = new QTimer(window);
    watchdog->setInterval(20000);
    QObject::connect(watchdog, &QTimer::timeout, window, [seen = QPointer<QWidget>()]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal == seen) {
            std::fprintf(stderr, "a %s (\"%s\") was left open: closed\n", modal->metaObject()->className(),
                         qPrintable(modal->windowTitle()));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            modal = nullptr;
        }
        seen = modal;
    });
    watchdog->start();
    m_started = true;
}

void Session::reset()
{
    closePanels();
    auto& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(QString());
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    host->refreshUIWithCategoryArray({}, {});
    // As a new project: the preview keeps no caption of the run before.
    if (VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo())
        rdVEClearCaptions(c);
    host->setSecondWidth(40);
    KFTrackUndoManager::sharedManager().removeAllRecords();
    pm.setIsProjectChanged(false);
    settle();
    m_savedText = projectText();
    m_savedTop = nullptr;
    m_history.clear();
}

void Session::settle()
{
    QApplication::processEvents();
    QTest::qWait(5);
    QApplication::processEvents();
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
        // that nothing of it is left for the next project.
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
    return withoutPlayhead(f.readAll());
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
    const auto dic = timeline->materialViewDic();
    QStringList keys = dic.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (const QString& k : keys) {
        QList<KFTrackMaterialView*> row;
        for (KFTrackMaterialView* v : dic.value(k))
            if (v && v->isVisible() && v->materialModel())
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

bool Session::select(KFTrackMaterialView* v, double fraction)
{
    if (!v)
        return false;
    // A clip in a row below the timeline's visible part is scrolled into view first.
    timeline->scrollView()->ensureWidgetVisible(v);
    QApplication::processEvents();
    const QRect shown = v->visibleRegion().boundingRect();
    if (shown.width() < 6 || shown.height() < 6)
        return false;
    const int x = std::clamp(int(v->width() * fraction), shown.left() + 3, shown.right() - 3);
    wt::click(window, v->mapTo(window, QPoint(x, shown.center().y())));
    settle();
    return timeline->currentDragView() == v;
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

// ---- the edits ----------------------------------------------------------------------------------

bool Session::apply(const Step& s)
{
    for (const Family& f : families())
        for (const KindInfo& k : f.kinds)
            if (s.kind == QLatin1String(k.name))
                return (this->*f.apply)(s);
    return false;
}

bool Session::applyTimeline(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    const QList<KFTrackMaterialView*> all = clips();
    auto clipAt = [&](int a) -> KFTrackMaterialView* { return all.isEmpty() ? nullptr : all.at(a % all.size()); };
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    BottomToolView* tools = hub->bottomMainView()->toolView();

    if (s.kind == QLatin1String("add")) {
        const Media& m = m_media.at(arg(0) % m_media.size());
        add(m.type, m.path);
        return true;
    }
    if (s.kind == QLatin1String("save")) {
        saveProject();
        return true;
    }
    if (s.kind == QLatin1String("move")) {
        KFTrackMaterialView* v = clipAt(arg(0));
        if (!v)
            return false;
        timeline->scrollView()->ensureWidgetVisible(v);
        QApplication::processEvents();
        if (v->visibleRegion().isEmpty())
            return false;
        const QPoint from = v->mapTo(window, v->visibleRegion().boundingRect().center());
        const int dx = arg(1) % 400 - 200;
        drag(from, from + QPoint(dx, 0));
        return true;
    }
    if (s.kind == QLatin1String("trim")) {
        KFTrackMaterialView* v = clipAt(arg(0));
        if (!v || v->width() < 12)
            return false;
        const bool right = arg(1) % 2;
        const QPoint local(right ? v->width() - 3 : 3, v->height() / 2);
        QScrollArea* area = timeline->scrollView();
        const QPoint inArea = v->mapTo(area->widget(), local);
        area->ensureVisible(inArea.x(), inArea.y());
        QApplication::processEvents();
        if (!v->visibleRegion().contains(local))
            return false;
        const QPoint edge = v->mapTo(window, local);
        const int dx = arg(2) % 160 - 80;
        drag(edge, edge + QPoint(dx, 0));
        return true;
    }
    if (s.kind == QLatin1String("split") || s.kind == QLatin1String("freeze")) {
        KFTrackMaterialView* v = clipAt(arg(0));
        if (!v)
            return false;
        const double f = 0.15 + 0.7 * (arg(1) % 100) / 100.0;
        const auto m = v->materialModel();
        host->setSeekTime(m->mediaOriginTime() + f * m->durationOnTimeline());
        if (!select(v, f))
            return false;
        YZButton* b = s.kind == QLatin1String("split") ? tools->segmentationButton() : tools->freezeFrameButton();
        if (!b->isEnabled())
            return false;
        wt::click(b);
        settle();
        return true;
    }
    if (s.kind == QLatin1String("delete")) {
        if (!select(clipAt(arg(0))))
            return false;
        pressKey(Qt::Key_Delete);
        return true;
    }
    if (s.kind == QLatin1String("transition")) {
        const QList<KFTrackMaterialView*> main = mainClips();
        if (main.isEmpty() || !select(main.at(arg(0) % main.size())))
            return false;
        add(KFMaterialTypeTransition, m_transitions.at(arg(1) % m_transitions.size()));
        return true;
    }
    if (s.kind == QLatin1String("untransition")) {
        QList<KFTrackMaterialView*> with;
        for (KFTrackMaterialView* v : mainClips())
            if (v->isTransitionBadgeShown())
                with << v;
        if (with.isEmpty())
            return false;
        KFTrackMaterialView* v = with.at(arg(0) % with.size());
        wt::click(window, v->mapTo(window, v->transitionBadgeRect().center()));
        settle();
        if (v->transitionSelected() == 0)
            return false;
        pressKey(Qt::Key_Delete);
        return true;
    }
    if (s.kind == QLatin1String("panel") || s.kind == QLatin1String("panel-cancel")) {
        KFEditMainView* panel = openEditPanel(clipAt(arg(0)));
        if (!panel)
            return false;
        const auto& tabs = panel->segmentView()->buttons();
        if (!tabs.isEmpty()) {
            KFButton* tab = tabs.at(arg(1) % tabs.size());
            if (tab->isVisible())
                wt::click(static_cast<QWidget*>(tab));
            settle();
        }
        // A slider or a tile of the page in sight, clicked at a place of its own.
        QList<QWidget*> targets;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->visibleRegion().isEmpty())
                continue;
            if (qobject_cast<KFSliderControl*>(w) || dynamic_cast<KFEditBlendItem*>(w))
                targets << w;
        }
        if (!targets.isEmpty()) {
            QWidget* w = targets.at(arg(2) % targets.size());
            const QRect r = w->visibleRegion().boundingRect();
            const int x = r.left() + 2 + (r.width() - 4) * (arg(3) % 100) / 100;
            wt::click(w, QPoint(x, r.center().y()));
            settle();
        }
        leavePanel(panel, s.kind != QLatin1String("panel"));
        settle();
        return true;
    }
    return false;
}

// ---- the invariants -----------------------------------------------------------------------------

std::optional<Failure> Session::checkMark(const QString& when, int index, bool edited)
{
    if (skipped(QStringLiteral("changed-mark")))
        return std::nullopt;
    const QByteArray now = projectText();
    const bool differs = now != m_savedText;
    const bool marked = KFProjectManager::sharedManager().isProjectChanged();
    // An edit that happens to come back to the saved file (add, then delete)
    // is still a step on the undo stack away from the save: the mark may stay.
    const auto& undo = KFTrackUndoManager::sharedManager().undoArray();
    const KFTrackUndoModel* top = undo.isEmpty() ? nullptr : undo.last().get();
    const bool awayFromSave = edited || top != m_savedTop;
    if (differs == marked || (awayFromSave && marked))
        return std::nullopt;
    return Failure{QStringLiteral("changed-mark"), index,
                   QStringLiteral("%1: the mark is %2 but the project %3 the saved file (%4)")
                       .arg(when, marked ? QStringLiteral("set") : QStringLiteral("clear"),
                            differs ? QStringLiteral("differs from") : QStringLiteral("equals"),
                            firstDifference(m_savedText, now))};
}

std::optional<Failure> Session::checkPreviewAsExport(const QString& when, int index)
{
    if (skipped(QStringLiteral("preview-export")))
        return std::nullopt;
    settle();
    // While the text panel is open on an item, its boxes over the preview
    // draw its layers in place of its captions: its time is left out.
    double editedFrom = 0, editedTo = 0;
    if (const KFTrackMaterialModelPtr edited = hub->videoMainView()->contentView()->subtitleView()->materialModel()) {
        editedFrom = edited->mediaOriginTime();
        editedTo = editedFrom + edited->durationOnTimeline();
    }
    // Into each clip a little, and at its middle.
    std::vector<double> times;
    for (KFTrackMaterialView* v : clips()) {
        const auto m = v->materialModel();
        if (m->materialType() == KFMaterialTypeAudio)
            continue;
        std::vector<double> at{m->mediaOriginTime() + 0.1, m->mediaOriginTime() + m->durationOnTimeline() * 0.5};
        // An exit animation shows only near the clip's end.
        if (m->media() && !m->media()->maConfig().isEmpty())
            at.push_back(m->mediaOriginTime() + m->durationOnTimeline() - 0.1);
        for (const double t : at)
            if (!(editedFrom <= t && t < editedTo))
                times.push_back(t);
        if (times.size() >= 12)
            break;
    }
    if (times.empty())
        return std::nullopt;
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    // The export composed at the preview's own frame size, as an export of that
    // size would be: what is compared is the composition, not how finely its
    // captions' glyphs were drawn.
    const QSize frame = VEMediaManager::shareVirualVideo().videoFrameSize().toSize();
    auto exported = rwtest::exportPictures(host->materialViewDic(), times, kW, kH, frame);
    VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
    bool lookedAgain = false;
    for (size_t i = 0; i < times.size(); ++i) {
        rwtest::Picture shown = rwtest::compositionPicture(preview, times[i], kW, kH);
        double p = rwtest::psnr(halved(shown), halved(exported.pictures[i]));
        if (p < kSamePicture && !lookedAgain) {
            // Some changes reach the preview a moment later (a caption's
            // picture, a refresh after a panel closes); on a loaded machine the
            // first look can come before them. What the preview settles on is
            // what must equal the export: looked at again for up to 3 s.
            lookedAgain = true;
            QElapsedTimer waited;
            waited.start();
            double again = p;
            while (again < kSamePicture && waited.elapsed() < 3000) {
                QTest::qWait(250);
                settle();
                exported = rwtest::exportPictures(host->materialViewDic(), times, kW, kH, frame);
                shown = rwtest::compositionPicture(preview, times[i], kW, kH);
                again = rwtest::psnr(halved(shown), halved(exported.pictures[i]));
            }
            std::fprintf(stderr, "preview-export: at %.2f s the preview %s after %lld ms (%.1f dB at first look, %.1f dB last)\n",
                         times[i], again >= kSamePicture ? "was late, equal" : "still differs", qlonglong(waited.elapsed()),
                         p, again);
            p = again;
        }
        if (p < kSamePicture) {
            // With RW_EDIT_FUZZ_DUMP set to a folder, both pictures are written there.
            if (const QString dump = qEnvironmentVariable("RW_EDIT_FUZZ_DUMP"); !dump.isEmpty()) {
                QDir().mkpath(dump);
                for (const auto& [name, picture] : {std::pair{"preview.png", &shown}, std::pair{"export.png", &exported.pictures[i]}})
                    if (picture->size() == size_t(kW) * kH * 4) {
                        const QImage image(picture->data(), kW, kH, QImage::Format_ARGB32);
                        image.save(dump + QLatin1Char('/') + QLatin1String(name));
                        // Each failure's pictures kept too, numbered (a long run finds several).
                        static int failures = 0;
                        image.save(QStringLiteral("%1/%2-%3").arg(dump).arg(failures / 2, 3, 10, QLatin1Char('0')).arg(QLatin1String(name)));
                        ++failures;
                    }
            }
            return Failure{QStringLiteral("preview-export"), index,
                           QStringLiteral("%1: at %2 s the preview differs from the export (%3 dB)")
                               .arg(when)
                               .arg(times[i], 0, 'f', 2)
                               .arg(p, 0, 'f', 1)};
        }
    }
    return std::nullopt;
}

std::optional<Failure> Session::checkStep(const Step& s, int index, const QByteArray& before, qsizetype undosBefore)
{
    const QByteArray after = projectText();
    const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
    if (auto f = checkMark(QStringLiteral("after the step"), index, undos > undosBefore))
        return f;
    if (s.kind != QLatin1String("save") && !skipped(QStringLiteral("undo-step"))) {
        if (after != before && undos != undosBefore + 1)
            return Failure{QStringLiteral("undo-step"), index,
                           QStringLiteral("the step changed the file but made %1 undo steps (%2)")
                               .arg(undos - undosBefore)
                               .arg(firstDifference(before, after))};
        if (after == before && undos != undosBefore && !skipped(QStringLiteral("empty-undo-step")))
            return Failure{QStringLiteral("empty-undo-step"), index,
                           QStringLiteral("the step changed nothing in the file but made %1 undo steps (of kind %2)")
                               .arg(undos - undosBefore)
                               .arg(undos > 0 ? KFTrackUndoManager::sharedManager().undoArray().last()->undoType : 0)};
    }
    if (auto f = checkPreviewAsExport(QStringLiteral("after the step"), index))
        return f;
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

std::optional<Failure> Session::checkReopen(int index)
{
    if (skipped(QStringLiteral("reopen")))
        return std::nullopt;
    saveProject();
    const QByteArray first = m_savedText;
    auto& pm = KFProjectManager::sharedManager();
    if (!KFProjectOpening::openFile(m_projectFile).ok)
        return Failure{QStringLiteral("reopen"), index, QStringLiteral("the saved file did not open")};
    if (!KFProjectOpening::finishLoad(KFProjectOpening::initProjectData()))
        return Failure{QStringLiteral("reopen"), index, QStringLiteral("the saved file did not load")};
    hub->bottomMainView()->refreshBottomView();
    settle();
    m_savedTop = nullptr;
    if (pm.isProjectChanged())
        return Failure{QStringLiteral("reopen"), index, QStringLiteral("a project just opened reads as changed")};
    const QByteArray again = projectText();
    if (again != first) {
        // The header's row counts apart: whether empty rows come back is a check of its own.
        static const QRegularExpression counts(
            QStringLiteral("\"(PictureInVideo|AduioText|Text|Filter|Overlay|Music)Count\"\\s*:\\s*[0-9]+"));
        const bool onlyCounts = QString::fromUtf8(first).replace(counts, QString())
                                == QString::fromUtf8(again).replace(counts, QString());
        const QString invariant = onlyCounts ? QStringLiteral("reopen-rows") : QStringLiteral("reopen");
        if (!skipped(invariant))
            return Failure{invariant, index,
                           QStringLiteral("save, reopen, save wrote other bytes (%1)").arg(firstDifference(first, again))};
    }
    m_history.clear();
    return checkPreviewAsExport(QStringLiteral("after reopening"), index);
}

namespace {

// Every string of the project text that is an absolute path.
void absolutePaths(const QJsonValue& v, QStringList* out)
{
    if (v.isString()) {
        const QString s = v.toString();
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

} // namespace

std::optional<Failure> Session::checkArchive(int index)
{
    if (skipped(QStringLiteral("archive")))
        return std::nullopt;
    closePanels();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    if (timeline->allMaterialViews().isEmpty())
        return std::nullopt;
    // What the project shows before: the export's pictures at the clips' times.
    std::vector<double> times;
    for (KFTrackMaterialView* v : clips()) {
        const auto m = v->materialModel();
        if (m->materialType() != KFMaterialTypeAudio)
            times.push_back(m->mediaOriginTime() + m->durationOnTimeline() * 0.5);
    }
    const auto before = rwtest::exportPictures(host->materialViewDic(), times, kW, kH);
    auto transitionsOf = [&] {
        int n = 0;
        for (const auto& list : host->materialViewDic())
            for (const auto& item : list)
                n += item && item->transitionModel() ? 1 : 0;
        return n;
    };
    const int transitions = transitionsOf();
    auto animationsOf = [&] {
        int n = 0;
        for (const auto& list : host->materialViewDic())
            for (const auto& item : list)
                n += item && item->media() && !item->media()->maConfig().isEmpty() ? 1 : 0;
        return n;
    };
    const int animations = animationsOf();

    const QString zip = m_folder + QStringLiteral("/archive/fuzz.zip");
    QDir(m_folder + QStringLiteral("/archive")).removeRecursively();
    QDir().mkpath(m_folder + QStringLiteral("/archive"));
    KFProjectArchiving::setArchiveZipFile(zip);
    auto& pm = KFProjectManager::sharedManager();
    pm.setTotalTime(std::llround(timeline->maxSeekTime() * 1000000.0));
    const auto rows = timeline->dataSourceArray();
    const auto items = host->materialViewDic();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<KFArchiveResult>();
    dispatch::globalAsync([=] {
        *result = KFProjectArchiving::archivePVEToZipFile(zip, rows, items, [](double) {});
        done->store(true);
    });
    if (!QTest::qWaitFor([&] { return done->load(); }, 120000) || !result->ok)
        return Failure{QStringLiteral("archive"), index,
                       QStringLiteral("the archive failed: %1").arg(result->errorMessage)};

    // Unpacked elsewhere with the media moved away, as on another machine.
    const QString elsewhere = m_folder + QStringLiteral("/elsewhere");
    QDir(elsewhere).removeRecursively();
    QDir().mkpath(elsewhere);
    QString error;
    if (!UnpackUtil::unzipArchive(zip, elsewhere, &error))
        return Failure{QStringLiteral("archive"), index, QStringLiteral("the archive did not unpack: %1").arg(error)};
    const QString away = m_folder + QStringLiteral("/media-away");
    QDir().rename(m_folder + QStringLiteral("/media"), away);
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
    KFTrackUndoManager::sharedManager().removeAllRecords();
    m_history.clear();

    // Library items (transitions) an archive leaves out are a check of their own.
    if (transitionsOf() != transitions)
        return Failure{skipped(QStringLiteral("archive-library-items")) ? QString() : QStringLiteral("archive-library-items"),
                       index, QStringLiteral("the unpacked project holds %1 of %2 transitions").arg(transitionsOf()).arg(transitions)};
    if (animationsOf() != animations)
        return Failure{skipped(QStringLiteral("archive-library-items")) ? QString() : QStringLiteral("archive-library-items"),
                       index, QStringLiteral("the unpacked project holds %1 of %2 clip animations").arg(animationsOf()).arg(animations)};
    QFile f(project);
    QStringList paths;
    if (f.open(QIODevice::ReadOnly))
        absolutePaths(QJsonDocument::fromJson(f.readAll()).object(), &paths);
    const QString unpacked = QDir(elsewhere).canonicalPath();
    for (const QString& p : paths)
        if (!QDir::cleanPath(p).startsWith(elsewhere) && !QDir::cleanPath(p).startsWith(unpacked))
            return Failure{QStringLiteral("archive"), index,
                           QStringLiteral("the archived project points outside its folder: %1").arg(p)};
    for (const auto& list : host->materialViewDic())
        for (const auto& item : list)
            if (item && (item->isOffline() || !QFileInfo(item->filePath()).isFile()))
                return Failure{QStringLiteral("archive"), index,
                               QStringLiteral("the unpacked project lost %1").arg(item->filePath())};
    const auto after = rwtest::exportPictures(host->materialViewDic(), times, kW, kH);
    for (size_t i = 0; i < times.size(); ++i) {
        const double p = rwtest::psnr(before.pictures[i], after.pictures[i]);
        if (p < kSamePicture)
            return Failure{QStringLiteral("archive"), index,
                           QStringLiteral("at %1 s the unpacked project shows another picture (%2 dB)")
                               .arg(times[i], 0, 'f', 2)
                               .arg(p, 0, 'f', 1)};
    }
    return checkPreviewAsExport(QStringLiteral("after opening the archive"), index);
}

std::optional<Failure> Session::checkEnd(int index)
{
    // Undo every step back to the start, then redo them all: each state is
    // the one the run passed through.
    if (!skipped(QStringLiteral("undo-bytes"))) {
        const qsizetype depth = KFTrackUndoManager::sharedManager().undoArray().size();
        const auto history = m_history;
        if (qsizetype(history.size()) == depth + 1) {
            for (qsizetype i = depth - 1; i >= 0; --i) {
                clickUndo();
                const QByteArray now = projectText();
                if (now != history[size_t(i)])
                    return Failure{QStringLiteral("undo-bytes"), index,
                                   QStringLiteral("undoing to step %1 of %2 gave another file (%3)")
                                       .arg(i)
                                       .arg(depth)
                                       .arg(firstDifference(history[size_t(i)], now))};
                if (auto f = checkMark(QStringLiteral("undoing back"), index))
                    return f;
            }
            if (auto f = checkPreviewAsExport(QStringLiteral("all undone"), index))
                return f;
            for (qsizetype i = 1; i <= depth; ++i) {
                clickRedo();
                const QByteArray now = projectText();
                if (now != history[size_t(i)])
                    return Failure{QStringLiteral("undo-bytes"), index,
                                   QStringLiteral("redoing to step %1 of %2 gave another file (%3)")
                                       .arg(i)
                                       .arg(depth)
                                       .arg(firstDifference(history[size_t(i)], now))};
            }
            if (auto f = checkPreviewAsExport(QStringLiteral("all redone"), index))
                return f;
        }
    }
    if (auto f = checkReopen(index))
        return f;
    auto f = checkArchive(index);
    if (f && f->invariant.isEmpty())
        return std::nullopt;  // a skipped check found its fault: the rest of this archive check is left out
    return f;
}

std::optional<Failure> Session::run(const Steps& steps, bool withEnd)
{
    start();
    reset();
    m_history.push_back(projectText());
    for (int i = 0; i < int(steps.size()); ++i) {
        const Step& s = steps[size_t(i)];
        const QByteArray before = projectText();
        const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
        // RW_EDIT_FUZZ_TRACE: each step said before it is made and after, to find a step that hangs.
        if (qEnvironmentVariableIsSet("RW_EDIT_FUZZ_TRACE"))
            fprintf(stderr, "TRACE> %s\n", qPrintable(s.text()));
        const bool applied = apply(s);
        if (qEnvironmentVariableIsSet("RW_EDIT_FUZZ_TRACE"))
            fprintf(stderr, "TRACE %s %s undo+%d\n", qPrintable(s.text()), applied ? "applied" : "skipped", int(KFTrackUndoManager::sharedManager().undoArray().size() - undos));
        closePanels();
        if (auto f = checkStep(s, i, before, undos))
            return f;
        if (KFTrackUndoManager::sharedManager().undoArray().size() == undos + 1)
            m_history.push_back(projectText());
        else if (KFTrackUndoManager::sharedManager().undoArray().size() != undos)
            m_history.clear();  // the undo walk at the end is then left out
    }
    if (withEnd)
        return checkEnd(int(steps.size()) - 1);
    return std::nullopt;
}

Steps Session::shrink(const Steps& steps, const Failure& failure)
{
    // The steps up to the failing one, then smaller and smaller chunks left out
    // while the same invariant still breaks.
    Steps best(steps.begin(), steps.begin() + std::min<size_t>(steps.size(), size_t(failure.step) + 1));
    auto stillFails = [&](const Steps& candidate) {
        const auto f = run(candidate);
        return f && f->invariant == failure.invariant;
    };
    if (!stillFails(best))
        best = steps;
    for (size_t chunk = std::max<size_t>(1, best.size() / 2); chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < best.size();) {
            Steps candidate;
            for (size_t i = 0; i < best.size(); ++i)
                if (i < at || i >= at + chunk)
                    candidate.push_back(best[i]);
            if (!candidate.empty() && stillFails(candidate))
                best = candidate;
            else
                at += chunk;
        }
        if (chunk == 1)
            break;
    }
    return best;
}

} // namespace editfuzz
