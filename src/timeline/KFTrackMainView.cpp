/*
 * Ties the ruler, the row headers and the clip canvas of one timeline together and connects them
 * to the menus, the library, the preview engine and the project files. The three child views
 * report to this widget as their delegate, and it passes a playhead, scroll or row change on to
 * the others. Requests from elsewhere in the program arrive as notifications, registered in one
 * place and dropped by the destructor, and state goes out again as posted notifications. Playhead
 * times are seconds on the timeline, turned into whole microseconds for the engine and the project
 * record. The canvas owns the clip state, so saving, exporting and the undo clean-up read from it.
 */
#include "KFTrackMainView.h"

#include "KFCaptionPictures.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackMaterialView.h"
#include "KFTrackMaterialViews.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "ProjectMark.h"
#include "RegionBounds.h"
#include "VEMediaHelper.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "KFProjectOperations.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// One opener serves all timelines of the process. Being a function-local static, it is built on
// first use and so does not depend on the order in which other statics are set up. It is empty
// until setExportOpener() is called.
KFTrackMainView::ExportOpener& exportOpener()
{
    static KFTrackMainView::ExportOpener opener;
    return opener;
}

// Indexed directly by track type, from KFTrackTypeMain to KFTrackTypeMusic, and by the menu's add
// types. The order must follow those values, and a new row type needs its image name here or the
// lookups run past the end.
const char* const kRowImages[] = {"film", "imgTimeLine_PictureInVideo", "wrords", "imgTimeLine_Effect",
                                  "imgTimeLine_Overlay", "music"};

// The playhead in whole microseconds, rounded as the file rounds times: a
// playhead a hair before a clip's start (a point of the ruler read back as
// seconds) seeks to the microsecond the clip starts at, as the file says.
int64_t micro(double t)
{
    return KFPVE::secondsToSignedMicros(t);
}

// The sender is passed as null, so receivers have to find what they need in the info map and
// cannot tell one timeline from another by the sender.
void post(const char* name, const QVariantMap& info = {})
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

// Stored as a plain QObject pointer because the handlers in initNotification() read it back with
// value<QObject*>() and then cast down to the clip view.
QVariant viewValue(KFTrackMaterialView* v)
{
    return QVariant::fromValue<QObject*>(v);
}

} // namespace

void KFTrackMainView::setExportOpener(ExportOpener opener)
{
    exportOpener() = std::move(opener);
}

// The three child views must exist before initTrackData(), which fills the headers and the canvas,
// and before initNotification(), whose handlers use the canvas without checking it.
KFTrackMainView::KFTrackMainView(QWidget* parent)
    : QWidget(parent)
{
    m_manageButton = new QPushButton(QStringLiteral(" "), this);
    m_manageButton->setFlat(true);
    m_manageButton->setStyleSheet(QStringLiteral("background: red; border: none;"));
    m_manageButton->setGeometry(0, 0, 90, 30);
    m_manageButton->hide();
    connect(m_manageButton, &QPushButton::clicked, this, [this] { manageButtonAction(); });
    m_ruler = new KFTrackRuler(this);
    m_headers = new KFTrackCategoryView(this);
    m_canvas = new KFTrackContent(this);
    m_ruler->setMDelegate(this);
    m_headers->setMDelegate(this);
    m_canvas->setMDelegate(this);
    m_menuView = new NSTrackMenuView(this);
    m_menuView->mDelegate = this;
    m_menuView->hide();
    initTrackData();
    initMenuData();
    initNotification();
    // A missing clip's file may come back while the user is elsewhere (a file manager, a
    // dialog of the editor's): when this window has the focus again, the timeline looks.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        // focused is null when the application loses focus, and windowHandle() is null until the
        // native window exists. Testing focused first keeps two nulls from counting as a match.
        if (focused && window() && focused == window()->windowHandle())
            m_canvas->takeBackReturnedFiles();
    });
    // A text item's captions made again stack where the export puts them,
    // which the rows on the timeline decide.
    KFTextCaptionBuilder::setRowsSource([self = QPointer<KFTrackMainView>(this)] {
        // The source outlives this widget, since the destructor does not take it back. The guarded
        // pointer turns null when the widget is gone, and the source then answers with an empty
        // dictionary.
        return self ? self->materialViewDic() : KFProjectManager::MaterialDic();
    });
    // A region added counts against the bounds of the project as it stands.
    RegionBounds::setItemsSource([self = QPointer<KFTrackMainView>(this)] {
        return self ? self->materialViewDic() : KFProjectManager::MaterialDic();
    });
}

KFTrackMainView::~KFTrackMainView()
{
    // The handlers hold a bare this, so they are dropped before anything else is torn down. The
    // canvas can still be used in the lines below, because QWidget's destructor deletes the
    // children only after this body has run.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The project closes: its caption pictures go, those of its undo history too.
    KFCaptionPictures::remove(m_canvas->captionPicturesInUse());
    // The records name this window's clip views and engine objects.
    KFTrackUndoManager::sharedManager().removeAllRecords();
    // The records were just removed, so both states are reported as false; a menu or button that
    // follows them would otherwise go on offering undo.
    post("UndoRedoStateChangedNotification",
         {{QStringLiteral("undoStatus"), false}, {QStringLiteral("redoStatus"), false}});
}

void KFTrackMainView::initTrackData()
{
    // The same list goes to the headers and the canvas, so both start with identical rows in
    // identical order: one row for each track type, both ends of the range included.
    CategoryList rows;
    for (int64_t t = KFTrackTypeMain; t <= KFTrackTypeMusic; ++t) {
        auto row = KFTrackCategoryModel::create(t);
        row->setImageString(QString::fromLatin1(kRowImages[t]));
        rows.append(row);
    }
    m_headers->setDataSourceArray(rows);
    m_canvas->setDataSourceArray(rows);
}

void KFTrackMainView::initMenuData()
{
    // The type is what trackMenuViewSelectedWithModel() acts on; image and title are for display
    // only, so a title can change without touching the handler.
    auto entry = [](unsigned type, const char* image, const QString& title) {
        return std::make_shared<KFTrackMenuModel>(KFTrackMenuModel{type, QString::fromLatin1(image), title});
    };
    m_menuView->setDataSource({
        entry(KFTrackMenuTypeAddPIP, "imgTimeLine_PictureInVideo", QStringLiteral("添加画中画轨道")),
        entry(KFTrackMenuTypeAddText, "wrords", QStringLiteral("添加文字轨道")),
        entry(KFTrackMenuTypeAddEffect, "imgTimeLine_Effect", QStringLiteral("添加特效/滤镜轨道")),
        entry(KFTrackMenuTypeAddOverlay, "imgTimeLine_Overlay", QStringLiteral("添加叠附轨道")),
        entry(KFTrackMenuTypeAddMusic, "music", QStringLiteral("添加配乐轨道")),
        entry(KFTrackMenuTypeSeparator, "", QString()),
        entry(KFTrackMenuTypeRemoveEmpty, "music", QStringLiteral("移除所有空白轨道")),
    });
}

void KFTrackMainView::initNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    // Each handler is registered with this as the observer, which lets the destructor drop them
    // all with one removeObserver() call. Capturing nc by reference is fine because this helper is
    // used only while initNotification() runs.
    auto on = [this, &nc](const char* name, std::function<void(const Notification&)> f) {
        nc.addObserver(this, QString::fromLatin1(name), std::move(f));
    };
    on("MenuFileSaveProjectNotification", [this](const Notification&) { saveProject(); });
    on("MenuFileArchiveProjectNotification", [this](const Notification&) { archiveProject(); });
    on("sourceItemAdd", [this](const Notification& n) { sourceItemAdd(n); });
    on("sourceLocalItemAdd", [this](const Notification& n) { sourceLocalItemAdd(n); });
    // Files the user brings into the bin again may be those of clips that were missing.
    on("sourceLocalFilesChosen", [this](const Notification& n) {
        const QStringList paths = n.userInfo.value(QStringLiteral("filePaths")).toStringList();
        if (!paths.isEmpty())
            m_canvas->takeBackReturnedFiles(paths);
    });
    on("VideoClickOnMediaNotification", [this](const Notification& n) {
        // A missing key or an object of another class both end as null here, and the click is then
        // ignored.
        auto* v = qobject_cast<KFTrackMaterialView*>(n.userInfo.value(QStringLiteral("materialView")).value<QObject*>());
        if (!v)
            return;
        // The clip must be made current first: selectCurrentMaterialView() takes no argument and
        // works on whatever clip is current.
        m_canvas->setCurrentDragView(v);
        m_canvas->selectCurrentMaterialView();
        // The same selection as a click on the timeline: the preview frames
        // it while the playhead moves and the toolbar offers its tools.
        m_currentSelectedView = v;
        updateBottomToolStatus(v);
    });
    on("VideoDoubleClickOnMediaNotification", [this](const Notification& n) {
        m_canvas->setCurrentDragView(
            qobject_cast<KFTrackMaterialView*>(n.userInfo.value(QStringLiteral("materialView")).value<QObject*>()));
        m_canvas->editSelectedMaterialView();
    });
    on("VideoSliderSeekChangedNotification", [this](const Notification& n) { videoSliderSeekChanged(n); });
    on("VideoSliderTimerRunningNotification", [this](const Notification& n) { videoSliderTimerRunning(n); });
    on("VideoVolumeChangedNotification", [this](const Notification&) {
        m_canvas->globalVolumeChanged(VEMediaManager::shareVirualVideo().globalVolume());
    });
    // A notification without indexValue reads as 0, because toLongLong() on an invalid value gives
    // 0.
    auto index = [](const Notification& n) { return n.userInfo.value(QStringLiteral("indexValue")).toLongLong(); };
    // With no media in the notification the speed falls back to 1.0, which is normal speed. The
    // audio helper below does the same.
    auto videoSpeed = [](const Notification& n) {
        const VEMediaPtr m = n.userInfo.value(QStringLiteral("media")).value<VEMediaPtr>();
        return m ? m->videoSpeed() : 1.0;
    };
    auto audioSpeed = [](const Notification& n) {
        const VEAudioPtr a = n.userInfo.value(QStringLiteral("audio")).value<VEAudioPtr>();
        return a ? a->audioSpeed() : 1.0;
    };
    on("EditVideoSpeedChangedNotification",
       [this, index, videoSpeed](const Notification& n) { m_canvas->videoSpeedChange(videoSpeed(n), index(n)); });
    on("EditVideoSpeedMouseUpNotification", [this, index, videoSpeed](const Notification& n) {
        // The new speed is settled on the canvas first, so the playhead and total length posted
        // next are read after the change and not before it.
        m_canvas->videoSpeedMouseUp(videoSpeed(n), index(n));
        postTrackMaterialClickedNotification(m_canvas->seekTime(), m_canvas->maxSeekTime());
    });
    on("EditVideoRedrawPicturesNotification",
       [this, index](const Notification& n) { m_canvas->redrawPicturesAtIndex(index(n)); });
    on("EditAudioSpeedChangedNotification",
       [this, index, audioSpeed](const Notification& n) { m_canvas->audioSpeedChange(audioSpeed(n), index(n)); });
    on("EditAudioSpeedMouseUpNotification",
       [this, index, audioSpeed](const Notification& n) { m_canvas->audioSpeedMouseUp(audioSpeed(n), index(n)); });
    on("VideoCropBoxMouseUpNotification", [this](const Notification& n) { videoCropBoxMouseUpNotification(n); });
    on("EditVideoDoneNotification", [this](const Notification& n) { editVideoDoneNotification(n); });
    on("EditVideoCancelNotification", [this](const Notification& n) { editVideoCancelNotification(n); });
    on("TailorDoneActionNotification", [this](const Notification& n) { tailorDoneActionNotification(n); });
    on("TailorCancelActionNotification", [this](const Notification& n) { tailorCancelActionNotification(n); });
    on("ZoomDoneActionNotification", [this](const Notification& n) { zoomDoneActionNotification(n); });
    on("ZoomCancelActionNotification", [this](const Notification& n) { zoomCancelActionNotification(n); });
    on("MosaicDoneActionNotification", [this](const Notification& n) { mosaicDoneActionNotification(n); });
    on("MosaicCancelActionNotification", [this](const Notification& n) { mosaicCancelActionNotification(n); });
    const std::pair<const char*, PlayheadMove> moves[] = {
        {"MenuPreviousEditPointsNotification", PlayheadMove::PreviousEdit},
        {"MenuNextEditPointsNotification", PlayheadMove::NextEdit},
        {"MenuPreviousSecondNotification", PlayheadMove::SecondBack},
        {"MenuNextSecondNotification", PlayheadMove::SecondOn},
        {"MenuBeginingOfSeletedSegmentNotification", PlayheadMove::ClipStart},
        {"MenuEndingOfSeletedSegmentNotification", PlayheadMove::ClipEnd},
        {"MenuBeginingOfProjectNotification", PlayheadMove::ProjectStart},
        {"MenuEndingOfProjectNotification", PlayheadMove::ProjectEnd},
    };
    // The move is copied into each lambda by an init capture, since the table is a local that is
    // gone when a menu command arrives, and a structured binding cannot be captured by name before
    // C++20.
    for (const auto& [name, move] : moves)
        on(name, [this, move = move](const Notification&) { movePlayhead(move); });
    // Copy, cut and paste of clips act in the active window only (every
    // window's timeline hears the menu).
    auto active = [this] { return window() && window()->isActiveWindow(); };
    on("MenuCopyNotification", [this, active](const Notification&) {
        if (active())
            m_canvas->copySelectedMaterialViews();
    });
    on("MenuCutNotification", [this, active](const Notification&) {
        if (active())
            m_canvas->cutSelectedMaterialViews();
    });
    on("MenuPasteNotification", [this, active](const Notification&) {
        if (active())
            m_canvas->pasteMaterialViews();
    });
    on("SubtitleLayersChangedNotification",
       [this](const Notification& n) { subtitleLayersChangedNotification(n); });
}

// ---- layout and setters ----------------------------------------------------------------------------

void KFTrackMainView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A 90 pixel column on the left holds the headers and a 30 pixel strip on top holds the ruler.
    // At 1000 by 400 the ruler gets 910 by 30, the headers 90 by 370 and the canvas 910 by 370.
    // The max() calls keep sizes from going negative when the widget is smaller than those
    // margins.
    const int w = width(), h = height();
    m_ruler->setGeometry(90, 0, std::max(0, w - 90), 30);
    m_headers->setGeometry(0, 30, 90, std::max(0, h - 30));
    m_canvas->setGeometry(90, 30, std::max(0, w - 90), std::max(0, h - 30));
    m_manageButton->setGeometry(0, 0, 90, 30);
}

// Changes the zoom and lets applySecondWidth() work out the scroll offset that keeps the view in
// place.
void KFTrackMainView::setSecondWidth(double s)
{
    applySecondWidth(s, nullptr);
}

// Changes the zoom and scrolls to the given offset in pixels at the new scale, instead of keeping
// the playhead or the left edge in place.
void KFTrackMainView::setSecondWidth(double s, double offsetX)
{
    applySecondWidth(s, &offsetX);
}

void KFTrackMainView::applySecondWidth(double s, const double* offsetX)
{
    const double old = m_secondWidth;
    // The scale is in pixels per second and is held between 1 and 240, so the divisions and
    // products below work with a positive width once it has been set.
    m_secondWidth = s < 1 ? 1 : s > 240 ? 240 : s;
    // What stays in place: the playhead keeps its x on screen (the ruler
    // keeps its marker and moves the offset); with the playhead out of view,
    // the time at the view's left edge stays there instead, so a zoom never
    // carries the part the user is looking at away.
    QScrollBar* bar = m_canvas->scrollView()->horizontalScrollBar();
    const double offset = bar->value();
    // Must be computed with the old scale and the old offset, before either view is changed. At 20
    // pixels per second with the playhead at 10 s and an offset of 50, the playhead sits at x =
    // 150.
    const double seekX = m_canvas->seekTime() * old - offset;
    const bool playheadInView = seekX >= 0 && seekX <= m_canvas->scrollView()->viewport()->width();
    // With that playhead in view, going to 40 pixels per second gives 10 * 40 - 150 = 250 as the
    // new offset, and the playhead is still at x = 150. Had the offset been 600, the playhead
    // would be out of view at -400, so the left edge's 30 s is kept instead and the offset becomes
    // 1200.
    const double anchorTime = old <= 0 ? 0 : playheadInView ? m_canvas->seekTime() : offset / old;
    const double anchorX = old > 0 && playheadInView ? seekX : 0;

    // The ruler's own report of its offset is left aside until the canvas has
    // its new width (a scroll bar set before would stop at the old end).
    m_settingScale = true;
    // Paired with releaseShowing() at the end; a return added between the two would leave the
    // canvas held and m_settingScale set.
    m_canvas->holdShowing();
    m_ruler->setSecondWidth(m_secondWidth);
    m_canvas->setSecondWidth(m_secondWidth);
    const double target = offsetX ? *offsetX : anchorTime * m_secondWidth - anchorX;
    // Zooming out near the start can ask for a negative offset. With the playhead at 1 s and x =
    // 40, going from 40 to 20 pixels per second gives 20 - 40 = -20, which becomes 0.
    const int x = int(std::lround(std::max(0.0, target)));
    // On the first call there is no old scale and thus nothing to keep in place, so the bar is
    // moved only if the caller named an offset.
    if ((old > 0 || offsetX) && bar->value() != x)
        bar->setValue(x);
    m_settingScale = false;
    // The ruler gets the bar's own value and not x, because the bar limits what it is given to its
    // range. The flag is cleared first, so a report the ruler makes from here on is passed to the
    // canvas again.
    m_ruler->setOffsetX(bar->value());
    m_canvas->releaseShowing();
}

// Sets this widget's copy of the playhead and those of the ruler and the canvas together. It
// neither seeks the engine nor posts anything; callers that need that do it themselves.
void KFTrackMainView::setSeekTime(double t)
{
    m_seekTime = t;
    m_ruler->setSeekTime(t);
    m_canvas->setSeekTime(t);
}

void KFTrackMainView::setCanDrawPictures(bool b)
{
    m_canDrawPictures = b;
    m_canvas->setCanDrawPictures(b);
}

void KFTrackMainView::redrawPictures()
{
    // Drawing is switched on before the redraw is asked for, and it stays on afterwards.
    setCanDrawPictures(true);
    m_canvas->redrawPictures();
}

void KFTrackMainView::refreshUIWithCategoryArray(const CategoryList& rows, const KFProjectManager::MaterialDic& items)
{
    // A project without rows gets the same default set as a new timeline, one row for each track
    // type, so there are rows to put clips on.
    CategoryList list = rows;
    if (list.isEmpty()) {
        for (int64_t t = KFTrackTypeMain; t <= KFTrackTypeMusic; ++t) {
            auto row = KFTrackCategoryModel::create(t);
            row->setImageString(QString::fromLatin1(kRowImages[t]));
            list.append(row);
        }
    }
    m_headers->setDataSourceArray(list);
    m_canvas->refreshUIWithCategoryArray(list, items);
    // The rows are read back from the canvas after it has placed the items, so the headers show
    // the rows the canvas really holds and not just the ones passed in.
    m_headers->setDataSourceArray(m_canvas->dataSourceArray());
    // Both pointers refer to clips of the project that was just replaced; kept, they would steer
    // the crop box and the editor's time range by the wrong clip.
    m_currentSelectedView = nullptr;
    m_editorView = nullptr;
    // The canvas emptied both undo stacks: their records named the previous
    // project's clip views.
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    // Done last, so the state taken as saved is the one with the loaded rows and clips in place.
    m_canvas->markSavedState();
}

// ---- project commands ------------------------------------------------------------------------------

KFProjectManager::MaterialDic KFTrackMainView::materialViewDic() const
{
    // Made anew from the canvas's clip views on each call, so callers get the items as they stand
    // at that moment.
    return KFTrackMaterialViews::items(m_canvas->materialViewDic());
}

namespace {
// Rounded, not cut: 2.3 s is 2299999.99… µs in binary and would be stored
// one microsecond short.
void storeTimes(const KFTrackContent* canvas)
{
    // Both times live in the shared project manager, so the save, draft and archive paths call
    // this before they hand rows and items over; otherwise the manager would still hold the times
    // of an earlier call.
    auto& pm = KFProjectManager::sharedManager();
    pm.setTotalTime(std::llround(canvas->maxSeekTime() * 1000000.0));
    pm.setSeekTime(std::llround(canvas->seekTime() * 1000000.0));
}
} // namespace

ProjectMark::State KFTrackMainView::markState() const
{
    // The length is taken from the canvas and not from the project manager, so asking for the
    // state does not depend on storeTimes() having run and changes nothing.
    return {m_canvas->dataSourceArray(), materialViewDic(), std::llround(m_canvas->maxSeekTime() * 1000000.0)};
}

bool KFTrackMainView::savePVEToDraft()
{
    // The times are stored even when no draft is written. False means an empty timeline, no
    // project operations object, or a failed save.
    storeTimes(m_canvas);
    if (!m_canvas->hasMaterialViews())
        return false;
    KFProjectOperations* ops = KFProjectOperations::shared();
    return ops && ops->saveDraft(m_canvas->dataSourceArray(), materialViewDic());
}

bool KFTrackMainView::savePVEToDraftInBackground(std::function<void(bool)> done, QObject* context)
{
    // The result only tells whether a save was started; how it ended is for done to report. When
    // this returns false, done has not been called here.
    storeTimes(m_canvas);
    KFProjectOperations* ops = KFProjectOperations::shared();
    if (!m_canvas->hasMaterialViews() || !ops)
        return false;
    // Nothing changed since the changed mark formed the project's record: the
    // draft is written from it, and reads no item here.
    if (ops->saveDraftInBackground(ProjectMark::shared().settledModel(), done, context))
        return true;
    // Only this second call may move done away. The attempt above passes a copy, because it can
    // decline and the callback is then still needed here.
    ops->saveDraftInBackground(m_canvas->dataSourceArray(), materialViewDic(), std::move(done), context);
    return true;
}

void KFTrackMainView::saveProject()
{
    // Runs before the times, rows and items are read, so that whatever it brings into the project
    // is part of what gets written.
    ProjectMark::shared().takeOpenPages();
    storeTimes(m_canvas);
    auto& pm = KFProjectManager::sharedManager();
    const QString path = pm.projectFile();
    KFProjectOperations* ops = KFProjectOperations::shared();
    // A project that has no file yet is left alone here; nothing is written and no message is
    // shown.
    if (path.isEmpty() || !ops)
        return;
    QString error;
    QByteArray written;
    if (!ops->saveProjectToFile(path, m_canvas->dataSourceArray(), materialViewDic(), &error, &written)) {
        // The failure dialog gets a callback that asks for a save under another name. Returning
        // right after it keeps the project marked as changed and leaves the draft in place, so a
        // failed save loses nothing.
        KFProjectSaving::showSaveFailure(window(), error, [] {
            NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectAsNotification"));
        });
        return;
    }
    pm.setIsProjectChanged(false);
    // Takes the very bytes that were written, so later comparisons are made against the file's
    // content and not against a second rendering of the project.
    ProjectMark::shared().setSavedText(written);
    m_canvas->markSavedState();
    // The file now holds all the draft held and more: a draft left from before the
    // save would bring back older work after a crash.
    ops->deleteDraftFile();
}

void KFTrackMainView::archiveProject()
{
    ProjectMark::shared().takeOpenPages();
    storeTimes(m_canvas);
    if (KFProjectOperations* ops = KFProjectOperations::shared())
        ops->runArchive(window(), m_canvas->dataSourceArray(), materialViewDic());
}

void KFTrackMainView::closePopupWindows()
{
    if (KFProjectOperations* ops = KFProjectOperations::shared())
        ops->closeArchiveWindow();
}

void KFTrackMainView::exportAction()
{
    // An unfinished drag or trim is ended before any clip is read, so the export does not pick up
    // a state halfway through a gesture.
    m_canvas->finishGesture();
    // The export reads every clip from its record and finds a file that came back:
    // the preview takes it back first, so the two show the same.
    m_canvas->takeBackReturnedFiles();
    m_canvas->pauseTrackVideo(m_canvas->currentDragView());
    // An empty timeline goes to the export too, which tells the user there is nothing to export.
    const KFTrackContent::ViewList views = m_canvas->allMaterialViews();
    bool sound = false;
    // One clip that is not a still image is enough to set this. A timeline of photos alone gives
    // false, and adding a single film or music clip gives true; whether that clip really has an
    // audio track is not examined.
    for (KFTrackMaterialView* v : views)
        sound = sound || (v->materialModel() && !v->materialModel()->isImage());
    if (exportOpener())
        exportOpener()(window(), materialViewDic(), m_canvas->maxSeekTime(), sound);
}

// ---- tools -----------------------------------------------------------------------------------------

void KFTrackMainView::updateBottomToolStatus(KFTrackMaterialView* v)
{
    if (!mDelegate)
        return;
    // The tools follow the selection: a clip no longer selected offers
    // nothing, several selected clips offer what acts on them all (delete).
    if (v && v->selected() == 0 && v->transitionSelected() == 0 && v->zoomSelectedIndex() < 0)
        v = nullptr;
    // The order of the tests decides which tools show. Several selected clips win over everything,
    // then comes no selection, then a transition, then a zoom, and the clip itself last. With two
    // clips selected and a transition marked on one of them, the tools are those for the whole
    // selection.
    if (m_canvas->selectedMaterialViews().size() > 1)
        mDelegate->trackMainViewSelectAll(this);
    else if (!v)
        mDelegate->trackMainViewClickedOnBlank(this);
    else if (v->transitionSelected() != 0)
        mDelegate->trackMainViewClickedOnTransition(this, v);
    else if (v->zoomSelectedIndex() >= 0)
        mDelegate->trackMainViewClickedOnZoomView(this, v);
    else
        mDelegate->trackMainViewClickedOnMaterial(this, v);
}

void KFTrackMainView::manageButtonAction()
{
    QWidget* content = window();
    // The menu is placed in window coordinates, so the button's corner is mapped to the window
    // first. With the button 90 wide, the menu's point lies 60 pixels right of that corner and 8
    // below it.
    const QRect r(m_manageButton->mapTo(content, QPoint(0, 0)), m_manageButton->size());
    m_menuView->showMenuInView(content, QPointF(r.x() + r.width() - 30, r.y() + 8));
}

void KFTrackMainView::trackMenuViewSelectedWithModel(NSTrackMenuView*, const KFTrackMenuModelPtr& m)
{
    if (!m)
        return;
    // The add types of the menu serve as track types too: the value is cast to make the row and
    // also picks its image. The two enumerations must therefore agree from picture-in-picture to
    // music, and the range test keeps other entries away from the array.
    if (m->menuType >= KFTrackMenuTypeAddPIP && m->menuType <= KFTrackMenuTypeAddMusic) {
        auto row = KFTrackCategoryModel::create(int64_t(m->menuType));
        row->setImageString(QString::fromLatin1(kRowImages[m->menuType]));
        // The headers and the canvas each keep their own list, so a new row has to be added to
        // both or the headers no longer line up with the tracks.
        m_headers->addCategory(row);
        m_canvas->addContent(row);
    } else if (m->menuType == KFTrackMenuTypeRemoveEmpty) {
        m_canvas->deleteEmptyContents();
    }
}

// ---- library items ---------------------------------------------------------------------------------

void KFTrackMainView::sourceItemAdd(const Notification& n)
{
    const QString path = n.userInfo.value(QStringLiteral("materialItemPath")).toString();
    if (path.isEmpty())
        return;
    KFTrackMaterialModelPtr m = VEMediaHelper::getNetworkMediaInfo(path);
    if (!m)
        return;
    // This overrides whatever type the media lookup produced; the opening title case below may
    // override it once more.
    m->setMaterialType(uint64_t(n.userInfo.value(QStringLiteral("trackMaterialType")).toInt()));
    const QString name = n.userInfo.value(QStringLiteral("materialItemName")).toString();
    if (!name.isEmpty())
        m->setName(name);
    if (n.userInfo.value(QStringLiteral("openingTitle")).toBool()) {
        // An opening title goes over the film's first picture (on a text row,
        // from the start), not after the film's last clip as a card of its own.
        m->setMaterialType(KFMaterialTypeTextTemplate);
        m_canvas->setSeekTime(0);
    }
    // Computed after the type is final. A plain text card gets true, while an opening title, whose
    // type has become the text template, gets false.
    m->setHasTextVideo(m->materialType() == KFMaterialTypeText);
    m_canvas->addMaterialView(m, 0.0);
}

void KFTrackMainView::sourceLocalItemAdd(const Notification& n)
{
    KFTrackMaterialModelPtr m = n.userInfo.value(QStringLiteral("trackMaterialModel")).value<KFTrackMaterialModelPtr>();
    if (!m)
        return;
    // The thumbnail is loaded from the cover only if there is none yet. It is set on the library's
    // own model before the copy is made, so adding the same item again finds it there.
    if (m->thumImage().isNull() || m->thumImage().width() == 0)
        m->setThumImage(QImage(m->cover()));
    // The timeline gets its own copy, so editing the clip does not change the library item, and
    // adding the item twice gives two independent models.
    m_canvas->addMaterialView(m->copy(), 0.0);
}

// ---- playhead and length exchange ------------------------------------------------------------------

bool KFTrackMainView::editorOpen() const
{
    // Only these three editors show a single clip by itself; while one is open, transport times
    // count from that clip's start and the playhead is kept inside it.
    const unsigned e = KFEditViewManager::sharedManager().editViewShowType();
    return e == KFEditViewShowTypeTailor || e == KFEditViewShowTypeZoom || e == KFEditViewShowTypeMosaic;
}

void KFTrackMainView::trackRulerSeekTimeChanged(KFTrackRuler*, double t)
{
    setSeekTime(t);
    m_canvas->setSeekTime(t);
    updateBottomToolStatus(m_canvas->currentDragView());
    // The handle can be null, in which case the seeks are skipped while the playhead, the stored
    // time and the notifications are still updated.
    VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo();
    // The clip the open editor shows alone, not whatever the canvas last
    // selected (a blank click clears that, a click elsewhere may change it).
    KFTrackMaterialView* v = m_editorView ? m_editorView.data() : m_canvas->currentDragView();
    if (v && v->materialModel() && editorOpen()) {
        const KFTrackMaterialModelPtr m = v->materialModel();
        const double o = m->mediaOriginTime();
        // Keeps the playhead inside the edited clip, 0.05 s from the end it overshot. For a clip
        // that starts at 4 s and lasts 6 s, a drag to 3 s lands on 4.05 and a drag to 12 s lands
        // on 9.95. Times within the clip pass unchanged.
        if (t < o) {
            t = o + 0.05;
            setSeekTime(t);
        }
        const double e = o + m->durationOnTimeline();
        if (t > e) {
            t = e - 0.05;
            setSeekTime(t);
        }
        if (c)
            rdVEPreviewSeek2(c, micro(t), 0);
        VEMediaManager::shareVirualVideo().setSeekTime(t);
        // The trim editor has a message of its own; the zoom and mosaic editors share the other
        // one.
        if (KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeTailor)
            postTailorTimeLineChangedNotification(v);
        else
            postZoomTimeLineChangedNotification(v);
        // With an editor open, neither the timeline point nor the crop box message goes out; the
        // editor's own message replaces both.
        return;
    }
    if (c)
        rdVEPreviewSeek2(c, micro(t), 0);
    VEMediaManager::shareVirualVideo().setSeekTime(t);
    postTimelinePointNotification(t);
    if (m_currentSelectedView)
        postTrackMaterialShowCropBoxNotification(m_currentSelectedView, t, m_trackTotalTime);
}

void KFTrackMainView::trackContentSeekTimeChanged(KFTrackContent*, double t)
{
    // Unlike a move on the ruler, a move that starts on the canvas drops the selection used for
    // the crop box. It is cleared up front and the box is hidden below.
    m_currentSelectedView = nullptr;
    setSeekTime(t);
    m_ruler->setSeekTime(t);
    if (VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo())
        rdVEPreviewSeek(c, micro(t));
    VEMediaManager::shareVirualVideo().setSeekTime(t);
    postTimelinePointNotification(t);
    postTrackMaterialHiddenCropBoxNotification();
    // A clip that keeps its selection (a trim moves the playhead) keeps its tools.
    updateBottomToolStatus(m_canvas->currentDragView());
}

void KFTrackMainView::trackContentMaxSeekTimeChanged(KFTrackContent*, double t)
{
    // Kept here because the crop box message sends the total length along when the playhead is
    // moved on the ruler.
    m_trackTotalTime = t;
    m_ruler->setMaxSeekTime(t);
    postTimelineSliderNotification(t);
}

void KFTrackMainView::trackContentPauseTrackVideo(KFTrackContent*, KFTrackMaterialView*)
{
    const double t = m_canvas->seekTime();
    setSeekTime(t);
    postTrackMaterialClickedNotification(t, m_canvas->maxSeekTime());
}

double KFTrackMainView::transportTime(const Notification& n) const
{
    // While an editor is open, the slider counts from the start of the edited clip, so the clip's
    // start is added to get timeline time. A slider at 1.5 s on a clip that starts at 4 s means
    // 5.5 s. The TimeLineChanged posts make the opposite conversion.
    double t = n.userInfo.value(QStringLiteral("sliderSeekTime")).toDouble();
    KFTrackMaterialView* v = m_editorView ? m_editorView.data() : m_currentSelectedView.data();
    if (editorOpen() && v && v->materialModel())
        t += v->materialModel()->mediaOriginTime();
    return t;
}

void KFTrackMainView::videoSliderSeekChanged(const Notification& n)
{
    const double t = transportTime(n);
    // Only the views follow here. The move came from the transport side, so the engine is not told
    // to seek again and no timeline point is posted back.
    setSeekTime(t);
    // Split and freeze frame follow whether the selected clip lies under the
    // playhead (frame steps, stop and the preview's slider move it too).
    if (KFTrackMaterialView* v = m_canvas->currentDragView())
        updateBottomToolStatus(v);
}

void KFTrackMainView::videoSliderTimerRunning(const Notification& n)
{
    const double t = transportTime(n);
    m_ruler->setSeekTime(t);
    m_canvas->setSeekTime(t);
    setSeekTime(t);
    // During playback the canvas is also told to scroll for the new time, which a plain slider
    // move does not do.
    m_canvas->scrollContentView(t);
    updateBottomToolStatus(m_canvas->currentDragView());
}

void KFTrackMainView::trackRulerOffsetXChanged(KFTrackRuler*, double x)
{
    // During a zoom the ruler reports offsets for the new scale while the canvas may still have
    // its old width; applySecondWidth() sets the final offset itself.
    if (m_settingScale)
        return;
    QScrollBar* bar = m_canvas->scrollView()->horizontalScrollBar();
    // The bar works in whole pixels, so the offset is rounded for it, while the canvas gets the
    // exact value. Comparing first avoids setting a bar that is already there.
    if (bar->value() != int(std::lround(x)))
        bar->setValue(int(std::lround(x)));
    m_canvas->setScrollOffsetX(x);
}

void KFTrackMainView::trackCategoryBoundsChanged(KFTrackCategoryView*, const QRectF& r)
{
    // Headers and canvas scroll each other: this direction moves the canvas,
    // trackContentBoundsChanged() moves the headers. The comparison ends the exchange once both
    // stand at the same pixel.
    QScrollBar* bar = m_canvas->scrollView()->verticalScrollBar();
    if (bar->value() != int(std::lround(r.y())))
        bar->setValue(int(std::lround(r.y())));
}

void KFTrackMainView::trackContentBoundsChanged(KFTrackContent*, const QRectF& r)
{
    m_headers->scrollToY(int(std::lround(r.y())));
    m_ruler->setOffsetX(r.x());
}

void KFTrackMainView::trackContentAddContent(KFTrackContent*, const KFTrackCategoryModelPtr& row)
{
    // The canvas reported this row and already has it, so only the headers need it; adding it to
    // the canvas again would double it.
    m_headers->addCategory(row);
}

void KFTrackMainView::trackContentCategoryArray(KFTrackContent*, const CategoryList& rows)
{
    m_headers->setDataSourceArray(rows);
}

// ---- posting ---------------------------------------------------------------------------------------

void KFTrackMainView::postTimelinePointNotification(double t)
{
    post("timelinePoint", {{QStringLiteral("trackSeekTime"), t}});
}

void KFTrackMainView::postTimelineSliderNotification(double t)
{
    post("timelineSlider", {{QStringLiteral("trackTotalTime"), t}});
}

void KFTrackMainView::postTrackMaterialClickedNotification(double seek, double total)
{
    post("TrackMaterialClicked", {{QStringLiteral("trackSeekTime"), seek}, {QStringLiteral("trackTotalTime"), total}});
}

void KFTrackMainView::postTrackMaterialShowCropBoxNotification(KFTrackMaterialView* v, double seek, double total)
{
    // Time, length and clip view are sent in any case. The engine handle and the shown rectangle
    // are added only if the clip has media, so receivers must allow for those two keys being
    // absent.
    QVariantMap info{{QStringLiteral("trackSeekTime"), seek},
                     {QStringLiteral("trackTotalTime"), total},
                     {QStringLiteral("materialView"), viewValue(v)}};
    if (v && v->materialModel() && v->materialModel()->media()) {
        const VEMediaPtr media = v->materialModel()->media();
        // The handle travels as a bare pointer that keeps nothing alive, so it is good only as
        // long as the clip's media is. Receivers must look it up under this exact key spelling.
        info.insert(QStringLiteral("materialMeida"), QVariant::fromValue<void*>(media->hMedia()));
        info.insert(QStringLiteral("materialRectShow"), QVariant::fromValue(media->showRect()));
    }
    post("TrackMaterialShowCropBox", info);
}

void KFTrackMainView::postTrackMaterialHiddenCropBoxNotification()
{
    post("TrackMaterialHiddenCropBox");
}

void KFTrackMainView::postVideoConfigView(KFTrackMaterialView* v)
{
    post("videoConfigView", {{QStringLiteral("materialView"), viewValue(v)}});
}

void KFTrackMainView::postShowTextSetsNotification(KFTrackMaterialView* v)
{
    // The clip view must not be null, as its model is read here without a check; the same holds
    // for the three editor posts below.
    post("ShowTextSetsNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(v->materialModel())},
                                      {QStringLiteral("materialView"), viewValue(v)}});
}

void KFTrackMainView::postTailorViewShowNotification(KFTrackMaterialView* v)
{
    // Set before the post, so a handler that moves the playhead at once already finds the right
    // clip. From here on, ruler moves and transport times refer to this clip while an editor is
    // open. The seekTime sent is the timeline's time, not the clip's.
    m_editorView = v;
    post("TailorViewShowNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(v->materialModel())},
                                        {QStringLiteral("seekTime"), m_seekTime}});
}

void KFTrackMainView::postZoomViewShowNotification(KFTrackMaterialView* v)
{
    m_editorView = v;
    post("ZoomViewShowNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(v->materialModel())},
                                      {QStringLiteral("seekTime"), m_seekTime}});
}

void KFTrackMainView::postMosaicViewShowNotification(KFTrackMaterialView* v)
{
    m_editorView = v;
    post("MosaicViewShowNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(v->materialModel())},
                                        {QStringLiteral("seekTime"), m_seekTime}});
}

void KFTrackMainView::postTailorTimeLineChangedNotification(KFTrackMaterialView* v)
{
    // The editor is told the time counted from the clip's start: with the playhead at 5.5 s and a
    // clip that starts at 4 s it gets 1.5. Since m_seekTime is what is read, setSeekTime() has to
    // run before this post.
    const KFTrackMaterialModelPtr m = v->materialModel();
    post("TailorTimeLineChangedNotification",
         {{QStringLiteral("materialModel"), QVariant::fromValue(m)},
          {QStringLiteral("seekTime"), m_seekTime - (m ? m->mediaOriginTime() : 0.0)}});
}

void KFTrackMainView::postZoomTimeLineChangedNotification(KFTrackMaterialView* v)
{
    // Uses the same clip-relative time as the trim message, and also serves the mosaic editor.
    // Without a model the start counts as 0, and the timeline's time goes out unchanged.
    const KFTrackMaterialModelPtr m = v->materialModel();
    post("ZoomTimeLineChangedNotification",
         {{QStringLiteral("materialModel"), QVariant::fromValue(m)},
          {QStringLiteral("seekTime"), m_seekTime - (m ? m->mediaOriginTime() : 0.0)}});
}
