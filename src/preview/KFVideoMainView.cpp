/*
 * Ties the picture canvas, the tool bar under it and the volume pop-up together, mostly by turning
 * notifications into calls on them. A handler usually makes the canvas switch between the
 * timeline's composition and the item's first, then hands the bar the composition it is to drive,
 * with a time and a length. The total length, the path of the previewed file and the start and
 * length of the clip in an editor are kept here between notifications. The bar and the canvas
 * report back through delegate calls, which pause playback and decide whether the selection box
 * may show. It also shows a notice over the picture while light copies of the clips at the
 * playhead are being made.
 */
#include "KFVideoMainView.h"

#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFSubtitleModels.h"
#include "Sliders.h"
#include "VECompositionBuilder.h"
#include "VEItemCalls.h"
#include "VEMediaHelper.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VEProxyStore.h"
#include "ViewFrame.h"
#include "YZButton.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// A key that is missing, or holds no number, gives 0, so a notification without a time acts as one
// for the start.
double numberOf(const Notification& n, const char* key)
{
    // Times in full: a frame's time in single precision is a microsecond off
    // at tens of seconds (50.8 s would be 50.799999), off the frame.
    return n.userInfo.value(QString::fromLatin1(key)).toDouble();
}

KFTrackMaterialModelPtr modelOf(const Notification& n)
{
    return kfnote::value<KFTrackMaterialModelPtr>(n.userInfo, QStringLiteral("materialModel"));
}

VEMediaPtr trackMediaOf(const Notification& n)
{
    return kfnote::value<VEMediaPtr>(n.userInfo, QStringLiteral("trackMedia"));
}

KFSubtitleBaseModelPtr layerOf(const Notification& n, const char* key)
{
    return kfnote::value<KFSubtitleBaseModelPtr>(n.userInfo, QString::fromLatin1(key));
}

QSizeF mediaSizeOf(const Notification& n)
{
    return n.userInfo.value(QStringLiteral("mediaSize")).toSizeF();
}

// A zero rectangle when absent.
QRectF clipFrameOf(const Notification& n)
{
    return n.userInfo.value(QStringLiteral("clipFrame")).toRectF();
}

// Without a "regionKind" entry an empty name is passed on, and the canvas's own mapping decides
// what that means.
KFVideoContentView::RegionKind regionKindOf(const Notification& n)
{
    return KFVideoContentView::regionKindOf(n.userInfo.value(QStringLiteral("regionKind")).toString());
}

// The clip's length on the timeline, (R - L) / v.
double spanOf(const KFTrackMaterialModelPtr& m)
{
    // A null clip has length 0, so callers can use the result without a check of their own.
    return m ? m->durationOnTimeline() : 0.0;
}
} // namespace

// ---- volume pop-up -------------------------------------------------------------------------------

KFVolumeSliderView::KFVolumeSliderView(QWidget* parent)
    : QWidget(parent)
    , m_slider(new LADSlider(this))
{
    // A QWidget subclass paints no style sheet background without this attribute. The object name
    // in the selector keeps the colour and the rounded corners off the slider inside.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("KFVolumeSliderView"));
    setStyleSheet(QStringLiteral("#KFVolumeSliderView { background: rgb(53, 53, 53); border-radius: 2px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(m_slider);
    m_slider->setMinValue(0);
    m_slider->setMaxValue(100);
    // The slider works in percent, 0 to 100, and the value is passed on in that unit; whoever sets
    // volumeBlock does the scaling. Moves made before a block is set are dropped.
    connect(m_slider, &KFSliderControl::valueChanged, this, [this](double v) {
        if (volumeBlock)
            volumeBlock(float(v));
    });
}

void KFVolumeSliderView::setMFloatValue(double percent)
{
    m_value = percent;
    m_slider->setDoubleValue(percent);
}

// ---- the hub -------------------------------------------------------------------------------------

KFVideoMainView::KFVideoMainView(QWidget* parent)
    : QWidget(parent)
    , m_contentView(new KFVideoContentView(this))
    , m_toolView(new KFVideoToolView(this))
    , m_volumeSlider(new KFVolumeSliderView(this))
    , m_proxyNotice(new QLabel(m_contentView))
{
    ViewFrame::setBackgroundColor(this, QColor(25, 25, 25));
    m_contentView->mDelegate = this;
    m_toolView->mDelegate = this;
    m_volumeSlider->hide();
    m_volumeSlider->raise();
    // Placed at each opening because the bar's layout can move its button. Only x is worked out
    // here; y stays as resizeEvent left it.
    m_toolView->volumeSettingBlock = [this] {
        // Just over the bar's volume button, wherever the bar's layout put it.
        if (YZButton* b = m_toolView->volumeButton()) {
            // The button's centre is mapped into this view's coordinates, since the pop-up is a
            // child of this view and not of the bar. With the centre at 600 and a pop-up 14 wide,
            // its left edge goes to 593.
            const int centre = b->mapTo(this, b->rect().center()).x();
            m_volumeSlider->move(centre - m_volumeSlider->width() / 2, m_volumeSlider->y());
        }
        m_volumeSlider->show();
        m_volumeSlider->raise();
    };
    // The start value is set before volumeBlock exists, so it cannot come back through
    // controlTheVolume as if the user had changed it. The global volume is a fraction and the
    // slider a percentage: 0.8 becomes 80, and the block below divides by 100 again.
    m_volumeSlider->setMFloatValue(VEMediaManager::shareVirualVideo().globalVolume() * 100);
    m_volumeSlider->volumeBlock = [this](float percent) { m_contentView->controlTheVolume(double(percent) / 100.0); };
    setMouseTracking(true);
    m_proxyNotice->setObjectName(QStringLiteral("proxyNotice"));
    m_proxyNotice->setStyleSheet(
        QStringLiteral("QLabel{color: rgb(220,220,220); background: rgba(0,0,0,150); padding: 2px 6px;}"));
    // The notice lies over the picture as a child of the canvas; without this, presses on it would
    // not reach the canvas for selecting and dragging clips.
    m_proxyNotice->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_proxyNotice->hide();
    VEProxyStore& proxies = VEProxyStore::shared();
    // The store is shared, so its signals are connected with this view as context: Qt drops the
    // connections when the view is destroyed.
    connect(&proxies, &VEProxyStore::progressChanged, this, [this] { refreshProxyNotice(); });
    connect(&proxies, &VEProxyStore::ready, this, [this] { refreshProxyNotice(); });
    connect(&proxies, &VEProxyStore::ended, this, [this] { refreshProxyNotice(); });
    // Comes last because the handlers use the child views, delegates and notice set up above.
    initNotification();
}

KFVideoMainView::~KFVideoMainView()
{
    // Children still post while they are destroyed (an open zoom editor cancels itself): this view
    // stops listening before its own members go, not when QObject's destructor runs.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The children are deleted by QWidget's destructor, after this class's part of the object is
    // gone. A delegate call from them at that point would run on members that no longer exist.
    m_contentView->mDelegate = nullptr;
    m_toolView->mDelegate = nullptr;
}

// The span is half open: a clip that starts at 10 s and lasts 5 s holds 10 and 14.9 but not 15, so
// at a cut the moment belongs to the following clip alone. A null clip or one of length 0 holds no
// time.
bool KFVideoMainView::inSpan(const KFTrackMaterialModelPtr& m, double s)
{
    if (!m)
        return false;
    const double o = m->mediaOriginTime();
    return o <= s && s < o + spanOf(m);
}

void KFVideoMainView::initNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    // The playhead moved, or the picture changed between the timeline and an item.
    for (const char* name : {"timelinePoint", "TrackMaterialClicked", "VideoSliderSeekChangedNotification",
                             "sourceAddToPreview", "sourceDeletePreview"})
        nc.addObserver(this, QString::fromLatin1(name), [this](const Notification&) { refreshProxyNotice(); });
    // The handlers below capture this address, not the object, so the shared composition has to
    // stay the same object for as long as this view listens.
    VEVirualVideo* shared = &VEMediaManager::shareVirualVideo();
    // A repeated request for the file already shown stops at the path check, so it neither reloads
    // the file nor moves the bar back to 0. The handlers that leave the item preview clear the
    // path; without that, the same file could not be opened again afterwards.
    nc.addObserver(this, QStringLiteral("sourceAddToPreview"), [this](const Notification& n) {
        const QString path = n.userInfo.value(QStringLiteral("filePath")).toString();
        if (path == m_currentPreviewPath)
            return;
        m_currentPreviewPath = path;
        KFTrackMaterialModelPtr m = VEMediaHelper::getLocalMediaInfo(path);
        m_contentView->addMaterialToPreviewVirualVideo(m);
        // The bar gets the item only when the file could be read and the canvas has a composition
        // for it. It starts at 0 and its length is right minus left: a file from 0 to 12 s gives
        // 12.
        if (m && m_contentView->previewVirualVideo())
            m_toolView->setPreviewVirualVideo(m_contentView->previewVirualVideo(), 0,
                                              m->mediaRightTime() - m->mediaLeftTime());
    });
    nc.addObserver(this, QStringLiteral("sourceDeletePreview"), [this](const Notification& n) {
        // The bar stops the item preview while its composition still lives, and lets go
        // of it; only then does the content view destroy it (the other way round the bar
        // read the composition after it was freed).
        m_toolView->deletePreviewVirualVideo();
        m_contentView->deletePreviewVirualVideo(n.userInfo.value(QStringLiteral("filePath")).toString());
        m_currentPreviewPath.clear();
    });
    // This request can only start playback; when the item already plays, it does nothing.
    nc.addObserver(this, QStringLiteral("sourcePreview"), [this](const Notification&) {
        if (m_toolView->previewPlayState() != KFPlayStatePlaying)
            m_toolView->playPauseAction();
    });
    // A move of the playhead ends any item preview: the canvas shows the timeline picture again
    // and the bar drives the shared composition from the given time, with the total last announced
    // by "timelineSlider" or "TrackMaterialClicked".
    nc.addObserver(this, QStringLiteral("timelinePoint"), [this, shared](const Notification& n) {
        m_currentPreviewPath.clear();
        m_contentView->showTrackVirualVideo();
        m_toolView->setTrackVirualVideo(shared, numberOf(n, "trackSeekTime"), m_trackTotalTime);
    });
    // The new length goes to the canvas and the bar as well as being kept here, so the three
    // agree. A total of exactly 0 means an empty timeline, where no clip is left for the box to
    // surround.
    nc.addObserver(this, QStringLiteral("timelineSlider"), [this](const Notification& n) {
        const double total = numberOf(n, "trackTotalTime");
        m_trackTotalTime = total;
        m_contentView->setTotalTime(total);
        m_toolView->setTotalTime(total);
        if (total == 0)
            m_contentView->hiddenCropBox();
    });
    // Unlike "timelinePoint", this notification brings the total length itself, and the bar is
    // paused at the given time.
    nc.addObserver(this, QStringLiteral("TrackMaterialClicked"), [this, shared](const Notification& n) {
        m_currentPreviewPath.clear();
        m_trackTotalTime = numberOf(n, "trackTotalTime");
        m_contentView->showTrackVirualVideo();
        m_toolView->pauseTrackVirualVideo(shared, numberOf(n, "trackSeekTime"), m_trackTotalTime);
    });
    nc.addObserver(this, QStringLiteral("TrackMaterialShowCropBox"),
                   [this](const Notification& n) { showCropBoxForClip(n); });
    // The selection is dropped along with the box. If only the box were hidden, the next change of
    // the play state could show it again over the old clip.
    nc.addObserver(this, QStringLiteral("TrackMaterialHiddenCropBox"), [this](const Notification&) {
        m_contentView->setMaterialView(nullptr);
        m_contentView->hiddenCropBox();
    });
    // Without a "stopTime" the bar receives -1, which cannot be mistaken for a stop at 0; without
    // "isNeedPlay" it receives false.
    nc.addObserver(this, QStringLiteral("EditDynamicClickedNotification"), [this](const Notification& n) {
        m_toolView->editDynamicPlayAction(n.userInfo.value(QStringLiteral("seekTime")).toDouble(),
                                          n.userInfo.value(QStringLiteral("isNeedPlay")).toBool(),
                                          n.userInfo.value(QStringLiteral("stopTime"), -1.0).toDouble());
    });
    nc.addObserver(this, QStringLiteral("ShowTextSetsNotification"), [this](const Notification& n) {
        m_contentView->configText(
            kfnote::clipView(n.userInfo.value(QStringLiteral("materialView")).value<QObject*>()));
    });
    nc.addObserver(this, QStringLiteral("SubtitleChangeTextInEditNotification"), [this](const Notification& n) {
        if (const KFSubtitleBaseModelPtr layer = layerOf(n, "textModel"))
            m_contentView->subtitleChangeTextInEdit(layer);
    });
    nc.addObserver(this, QStringLiteral("SubtitleDoneClickedInEditNotification"),
                   [this, shared](const Notification& n) {
                       const KFSubtitleBaseModelPtr layer = layerOf(n, "subtitleModel");
                       if (!layer)
                           return;
                       m_contentView->subtitleDoneClickedInEdit(layer);
                       m_toolView->pauseTrackVirualVideo(shared, -1, m_trackTotalTime);
                   });
    // The panel takes a clip that is no text: the editing of the text item's
    // layers on the picture ends as at done (kept, with its undo step).
    nc.addObserver(this, QStringLiteral("videoConfigView"), [this](const Notification&) {
        m_contentView->endTextEditing();
    });
    nc.addObserver(this, QStringLiteral("SubtitleChangeMotionInEditNotification"), [this](const Notification& n) {
        if (const KFSubtitleBaseModelPtr layer = layerOf(n, "subtitleModel"))
            m_contentView->subtitleChangeMotionInEdit(layer);
    });

    // ---- the crop, zoom-region and mosaic editors ----
    nc.addObserver(this, QStringLiteral("TailorCropBoxChangedNotification"), [this](const Notification& n) {
        m_contentView->tailorCropBoxChanged(trackMediaOf(n), mediaSizeOf(n), clipFrameOf(n));
    });
    nc.addObserver(this, QStringLiteral("ZoomCropBoxChangedNotification"), [this](const Notification& n) {
        m_contentView->zoomCropBoxChanged(trackMediaOf(n), mediaSizeOf(n), clipFrameOf(n));
    });
    nc.addObserver(this, QStringLiteral("MosaicCropBoxChangedNotification"), [this](const Notification& n) {
        m_contentView->mosaicCropBoxChanged(mediaSizeOf(n), clipFrameOf(n), trackMediaOf(n), regionKindOf(n));
    });
    nc.addObserver(this, QStringLiteral("ZoomAddToVideoNotification"),
                   [this](const Notification& n) { m_contentView->zoomAddToTrackVideo(trackMediaOf(n)); });
    // Plain functions, not member-function pointers: with the undefined-behaviour checks on,
    // GCC 12 loaded `this` on the virtual branch of a member-pointer call only, so the
    // sanitizer build called the content view of a garbage pointer.
    using Leave = void (*)(KFVideoContentView*, const VEMediaPtr&);
    // The ways out of the three editors differ only in the canvas call, so this table pairs each
    // notification with its call and the loop below registers them alike.
    const std::pair<const char*, Leave> leaving[] = {
        {"TailorCancelActionNotification",
         [](KFVideoContentView* v, const VEMediaPtr& m) { v->tailorCancelAction(m); }},
        {"TailorDoneActionNotification", [](KFVideoContentView* v, const VEMediaPtr& m) { v->tailorDoneAction(m); }},
        {"ZoomCancelActionNotification", [](KFVideoContentView* v, const VEMediaPtr& m) { v->zoomCancelAction(m); }},
        {"ZoomDoneActionNotification", [](KFVideoContentView* v, const VEMediaPtr& m) { v->zoomDoneAction(m); }},
        {"MosaicCancelActionNotification",
         [](KFVideoContentView* v, const VEMediaPtr& m) { v->mosaicCancelAction(m); }},
        {"MosaicDoneActionNotification", [](KFVideoContentView* v, const VEMediaPtr& m) { v->mosaicDoneAction(m); }},
    };
    for (const auto& [name, leave] : leaving) {
        // The function pointer is copied into the handler because the table is local and gone by
        // the time a notification arrives. The canvas finishes with the clip's media first; then
        // leaveEditor gives the bar back to the timeline.
        nc.addObserver(this, QString::fromLatin1(name), [this, leave = leave](const Notification& n) {
            leave(m_contentView, trackMediaOf(n));
            leaveEditor(n);
        });
    }
    // Here "seekTime" already counts from the start of the clip alone, so it is used as it is.
    // Sending it through editorClipTime would subtract the clip's place on the timeline a second
    // time.
    for (const char* name : {"TailorTimeLineChangedNotification", "ZoomTimeLineChangedNotification"}) {
        nc.addObserver(this, QString::fromLatin1(name), [this](const Notification& n) {
            const KFTrackMaterialModelPtr m = modelOf(n);
            const double seek = numberOf(n, "seekTime");
            m_contentView->tailorTimeLineChanged(seek);
            if (m && m_contentView->previewVirualVideo())
                m_toolView->setPreviewVirualVideo(m_contentView->previewVirualVideo(), seek, spanOf(m));
        });
    }
    const std::pair<const char*, std::function<void(KFVideoContentView*, const Notification&)>> regionChanges[] = {
        {"MosaicAddActionNotification",
         [](KFVideoContentView* c, const Notification& n) { c->mosaicAddToPreviewVideo(trackMediaOf(n)); }},
        {"DeLogoAddActionNotification",
         [](KFVideoContentView* c, const Notification& n) { c->deLogoAddToPreviewVideo(trackMediaOf(n)); }},
        {"MosaicDeleteActionNotification",
         [](KFVideoContentView* c, const Notification& n) {
             c->deleteMosicAtPreviewView(trackMediaOf(n), regionKindOf(n));
         }},
    };
    for (const auto& [name, op] : regionChanges) {
        nc.addObserver(this, QString::fromLatin1(name), [this, op](const Notification& n) {
            op(m_contentView, n);
            // The clip alone keeps its own time and length while the mosaic editor is
            // open. The bar already driving it knows where the picture is; the editor's
            // time does not follow playback and may still be the one it opened at.
            VEVirualVideo* clip = m_contentView->previewVirualVideo();
            if (!clip)
                return;
            // Two sources for the time: if the bar already drives this clip and stands at 4.2 s,
            // it stays at 4.2. Otherwise the notification's timeline time is converted: for a clip
            // that starts at 20 s, 23 becomes 3.
            const bool onClip = !m_toolView->isTrack() && m_toolView->virualVideo() == clip;
            const double seek = onClip ? m_toolView->seekTime() : editorClipTime(numberOf(n, "trackSeekTime"));
            m_toolView->setPreviewVirualVideo(clip, seek, m_editorClipSpan);
        });
    }
}

// Selects the clip named in the notification and puts the box over it. While the timeline plays
// nothing changes, not even the selection. A clip away from the playhead does become the selected
// one, but its box stays hidden.
void KFVideoMainView::showCropBoxForClip(const Notification& n)
{
    if (m_toolView->trackPlayState() == KFPlayStatePlaying)
        return;
    // Over an item picture the box would drag the timeline's clip unseen.
    if (!m_contentView->showsTrackPicture())
        return;
    const double s = numberOf(n, "trackSeekTime");
    // The handle and the rectangle are optional: without them the canvas's present ones are used.
    // The key's unusual spelling has to match the one used by the sender.
    VE_MEDIA handle = m_contentView->hMedia();
    if (n.userInfo.contains(QStringLiteral("materialMeida")))
        handle = n.userInfo.value(QStringLiteral("materialMeida")).value<void*>();
    SLIDE_RECT rect = m_contentView->rtShow();
    if (n.userInfo.contains(QStringLiteral("materialRectShow")))
        rect = n.userInfo.value(QStringLiteral("materialRectShow")).value<SLIDE_RECT>();
    QObject* view = kfnote::clipView(n.userInfo.value(QStringLiteral("materialView")).value<QObject*>());
    const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(view);
    // View and media are set as a pair, before any of the checks that hide the box, so that the
    // canvas does not keep the media of the clip selected before.
    m_contentView->setMaterialView(view);
    m_contentView->setMedia(m ? m->media() : nullptr);
    if (!view) {
        m_contentView->hiddenCropBox();
        return;
    }
    // A text item is placed by its selected layer's own rectangle and angle, not by the rectangle
    // in the notification. For a template that moves as a whole, showCropBox first puts the box
    // over that one layer; the box is then widened to surround the layers and its outline turned
    // to match, so these calls must follow it.
    if (const KFSubtitleBaseModelPtr layer = m ? m->selectedLayer() : nullptr) {
        m_contentView->showCropBox(layer->rtShow, handle, layer->angle);
        if (KFVideoContentView::movesAsAWhole(*m)) {
            m_contentView->cropBoxView()->setClipRect(m_contentView->layersBox(*m));
            m_contentView->turnBoxAs(*m);
        }
    } else
        m_contentView->showCropBox(rect, handle, 0);
    // Checked last, because showCropBox above may just have made the box visible.
    if (!inSpan(m, s))
        m_contentView->hiddenCropBox();
}

// Hides the box while the timeline plays or an item picture is shown. Once playback stops, the box
// returns only if the selected clip is under the bar's time and has an engine handle.
void KFVideoMainView::videoToolViewTrackPlayStateChanged(KFVideoToolView*, KFPlayState state)
{
    if (state == KFPlayStatePlaying || !m_contentView->showsTrackPicture()) {
        m_contentView->hiddenCropBox();
        return;
    }
    const double s = m_toolView->seekTime();
    const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(m_contentView->materialView());
    if (!m || !inSpan(m, s)) {
        m_contentView->hiddenCropBox();
        return;
    }
    if (m->media() && m->media()->hMedia())
        m_contentView->showCropBox(m->media()->showRect(), m_contentView->hMedia(), 0);
    // Comes after the clip's box is shown and overrides it: with a valid selected caption layer,
    // no box is shown from here. The index is checked against both ends because it may not point
    // at a layer.
    const auto& layers = m->subtitleArray();
    if (!layers.isEmpty() && m->selectedSubtitle() >= 0 && m->selectedSubtitle() < layers.size())
        m_contentView->hiddenCropBox();
}

void KFVideoMainView::videoToolViewIsEnterFullScreen(KFVideoToolView*, bool entered)
{
    if (entered) {
        m_contentView->hiddenCropBox();
        return;
    }
    // Leaving full screen brings back the box at the canvas's stored rectangle, unturned, provided
    // the timeline picture is shown and the selected clip is still under the playhead.
    const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(m_contentView->materialView());
    if (m && m_contentView->showsTrackPicture() && inSpan(m, m_toolView->seekTime()))
        m_contentView->showCropBox(m_contentView->rtShow(), m_contentView->hMedia(), 0);
    else
        m_contentView->hiddenCropBox();
}

void KFVideoMainView::videoContentViewMouseDown(KFVideoContentView*, QMouseEvent*)
{
    // A press pauses the timeline before the canvas looks for the clip under the pointer. The time
    // is read from the composition itself, so the pause keeps the place playback has reached.
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    m_toolView->pauseTrackVirualVideo(&shared, shared.seekTime(), m_trackTotalTime);
}

// ---- light copies ---------------------------------------------------------------------------------

QStringList KFVideoMainView::videoFilesAtPlayhead() const
{
    // As the engine draws it: the builder's span in whole microseconds.
    const int64_t at = KFPVE::secondsToSignedMicros(VEMediaManager::shareVirualVideo().seekTime());
    QStringList files;
    const KFMaterialViewDic rows = m_contentView->materialViewDic();
    for (const auto& row : rows) {
        for (const auto& entry : row) {
            const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(kfnote::clipView(entry));
            if (!m || (m->materialType() != KFMaterialTypeVideo && m->materialType() != KFMaterialTypePIPVideo))
                continue;
            // The end is asked for at the clip's speed, or 1.0 without media, and the span is half
            // open like inSpan. Clips that overlap in different rows are all listed, so a file
            // used by two of them appears twice.
            const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(*m);
            if (t.start <= at && at < t.timedEnd(m->media() ? m->media()->videoSpeed() : 1.0))
                files << VEItemCalls::playedFile(*m);
        }
    }
    return files;
}

// Builds the notice from nothing each time; if no clip at the playhead has a copy waiting or in
// the making, the text stays empty and the notice is hidden. Only the first such file is reported.
void KFVideoMainView::refreshProxyNotice()
{
    VEProxyStore& proxies = VEProxyStore::shared();
    QString text;
    // Every playhead step comes here: the clips are looked through only while a copy is made.
    if (proxies.enabled() && proxies.making() && m_contentView->showsTrackPicture()) {
        for (const QString& file : videoFilesAtPlayhead()) {
            const VEProxyStore::State state = proxies.state(file);
            if (state == VEProxyStore::State::Waiting || state == VEProxyStore::State::Making) {
                // The fraction is cut, not rounded: 0.427 shows 42%, and 100% appears only when
                // the progress is full.
                text = QStringLiteral("正在制作轻量副本… %1%").arg(int(proxies.progress(file) * 100));
                break;
            }
        }
    }
    if (text.isEmpty()) {
        m_proxyNotice->hide();
        return;
    }
    m_proxyNotice->setText(text);
    // The text's width changes with its digits, so the label is fitted again each time. Its
    // position is in canvas coordinates, as pictureRect is, because the label is the canvas's
    // child.
    m_proxyNotice->adjustSize();
    // Over the picture's top-left corner.
    m_proxyNotice->move(m_contentView->pictureRect().topLeft().toPoint() + QPoint(4, 4));
    m_proxyNotice->show();
    m_proxyNotice->raise();
}

void KFVideoMainView::previewFilesChanged()
{
    // Several clips can play the same file, for example after a split; the set makes sure the
    // builder is told about a file once at most. Files without a light copy on disk are passed
    // over.
    QSet<QString> done;
    const KFMaterialViewDic rows = m_contentView->materialViewDic();
    for (const auto& row : rows) {
        for (const auto& entry : row) {
            const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(kfnote::clipView(entry));
            const QString file = m ? VEItemCalls::playedFile(*m) : QString();
            if (file.isEmpty() || done.contains(file))
                continue;
            done.insert(file);
            if (QFileInfo::exists(VEProxyStore::shared().proxyPathFor(file)))
                VECompositionBuilder::previewFileChanged(file);
        }
    }
    refreshProxyNotice();
}

// ---- editors -------------------------------------------------------------------------------------

void KFVideoMainView::openEditor(const Notification& n, void (KFVideoContentView::*initShow)(const VEMediaPtr&))
{
    m_lastEditorRequest = n.name;
    const KFTrackMaterialModelPtr m = modelOf(n);
    if (!m)
        return;
    // Start and length have to be stored before editorClipTime is called, since it works from
    // them. They stay for the region changes that arrive while the editor is open.
    m_editorClipOrigin = m->mediaOriginTime();
    m_editorClipSpan = spanOf(m);
    const double s = editorClipTime(n.userInfo.value(QStringLiteral("seekTime")).toDouble());
    // The clip must be in the item composition before initShow runs, because the editor's setup
    // works on that copy. The bar is handed the composition last, once both steps are done.
    m_contentView->addTrackMaterialToPreview(m, s);
    (m_contentView->*initShow)(m->media());
    if (m_contentView->previewVirualVideo())
        m_toolView->setPreviewVirualVideo(m_contentView->previewVirualVideo(), s, m_editorClipSpan);
}

// Turns timeline seconds into seconds within the edited clip. For a clip that starts at 20 s and
// lasts 5 s, 23 gives 3, 30 gives 5 and 12 gives 0. A time that is not finite gives 0, and the
// inner max keeps the upper bound from falling below the lower one, which std::clamp does not
// allow.
double KFVideoMainView::editorClipTime(double timelineSeconds) const
{
    const double t = timelineSeconds - m_editorClipOrigin;
    return std::isfinite(t) ? std::clamp(t, 0.0, std::max(0.0, m_editorClipSpan)) : 0.0;
}

void KFVideoMainView::leaveEditor(const Notification& n)
{
    // The item composition last held the edited clip, so the remembered library path no longer
    // describes it; cleared, the same file can be previewed again.
    m_currentPreviewPath.clear();
    m_toolView->setTrackVirualVideo(&VEMediaManager::shareVirualVideo(), numberOf(n, "trackSeekTime"),
                                    m_trackTotalTime);
}

void KFVideoMainView::tailorViewShowNotification(const Notification& n)
{
    openEditor(n, &KFVideoContentView::tailorViewInitShow);
}

void KFVideoMainView::zoomViewShowNotification(const Notification& n)
{
    openEditor(n, &KFVideoContentView::zoomViewInitShow);
}

void KFVideoMainView::mosaicViewShowNotification(const Notification& n)
{
    openEditor(n, &KFVideoContentView::mosaicViewInitShow);
}

// ---- layout --------------------------------------------------------------------------------------

void KFVideoMainView::resizeEvent(QResizeEvent*)
{
    // The canvas takes the height left above the bar, and the bar starts right below it. In a view
    // too low for both, the canvas shrinks to 0 and the bar gets what remains; the max calls keep
    // sizes from going negative.
    const int w = std::max(0, width() - 2 * kInset);
    const int h = std::max(0, height() - kInset - kToolHeight);
    m_contentView->setGeometry(kInset, kInset, w, h);
    m_toolView->setGeometry(kInset, kInset + h, w, std::max(0, height() - kInset - h));
    // The pop-up is 14 by 100 with its lower edge 95 above the bottom: in a view of 800 by 600 it
    // goes to x 731, y 400 - 0 + 5, that is 405. Opening it replaces x with the button's place.
    m_volumeSlider->setGeometry(width() - 55 - 14, height() - 95 - 100, 14, 100);
}

// Qt sends no leave event to a parent when the pointer moves onto one of its children, so the
// pop-up stays open while it is being used and closes once the pointer leaves the whole view.
void KFVideoMainView::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    if (!m_volumeSlider->isHidden())
        m_volumeSlider->hide();
}
