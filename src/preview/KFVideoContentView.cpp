/*
 * Lays out the preview canvas and keeps two pictures stacked in it, one of the shared timeline
 * composition and one of an item composition the canvas owns, with the caption overlay and the
 * crop box above them. Each layout fits the project's shape into the widget, gives the four views
 * the same area and makes the timeline preview once there is room for it. The item composition is
 * made on demand, then emptied or destroyed, and its demonstration state is reset along with it.
 * Selection, volume and clip commands arrive through setters and notifications, while presses are
 * handed to pictureMouseDown with a click count.
 */
#include "KFVideoContentView.h"

#include "BaseVideoView.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoSubtitleView.h"
#include "NotificationCenter.h"
#include "PreviewResources.h"
#include "VEMediaManager.h"
#include "VEPlayFinishBridge.h"
#include "ViewFrame.h"

#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {
const QString kVideoVolumeChanged = QStringLiteral("VideoVolumeChangedNotification");

// Whole pixels for a view of the picture: its corner rounded, its size rounded on
// its own, so that the area behind the picture is as large as the picture the
// engine draws (rounding both edges made a 616.00003-wide picture at x 0.49998 an
// area 617 wide, its last column black beside a picture 616 wide).
QRect roundedEdges(const QRectF& r)
{
    const int l = int(std::lround(r.left())), t = int(std::lround(r.top()));
    return QRect(l, t, std::max(0, int(std::lround(r.width()))), std::max(0, int(std::lround(r.height()))));
}

// The result is positive and finite, because zero, negative, NaN and infinite ratios take the
// fallback; layoutCustomView divides by it.
double projectRatio()
{
    const double r = KFProjectManager::sharedManager().aspectRationValue();
    // No shape yet: the default shape of a new project.
    return (r > 0 && std::isfinite(r)) ? r : 16.0 / 9.0;
}
} // namespace

KFVideoContentView::KFVideoContentView(QWidget* parent)
    : QWidget(parent)
    , m_demoFinish(std::make_unique<VEPlayFinishBridge>(this, [this] {
        // A late end of a demonstration that a library item replaced is ignored.
        if (m_demonstrating)
            doPlayComplete();
    }))
{
    // A canvas starts without area; the item composition is then made on the
    // first item preview, at the canvas's real size.
    resize(0, 0);
    preview::initResources();
    initView();
}

KFVideoContentView::~KFVideoContentView()
{
    // The connection would otherwise last until the QObject base is destroyed, so a clip view
    // dying in between would run forgetSelection on members that are already gone.
    disconnect(m_materialViewGone);
    // The item composition is the canvas's own: it goes with it.
    if (m_previewVirualVideo)
        deletePreviewVirualVideo(m_currentPreviewPath);
}

// The order matters: sibling widgets stack in the order they are made, so the crop box ends up on
// top, and layoutCustomView uses every view made here. It also has to precede the two create
// calls, which read the frames it sets. At the initial size of 0 by 0 neither preview is made: the
// timeline one is marked pending and the item one is simply skipped.
void KFVideoContentView::initView()
{
    ViewFrame::setBackgroundColor(this, QColor(25, 25, 25));
    m_videoBackView = new QWidget(this);
    ViewFrame::setBackgroundColor(m_videoBackView, Qt::black);
    m_trackVideoView = new BaseVideoView(m_videoBackView);
    m_previewVideoView = new BaseVideoView(m_videoBackView);
    m_subtitleView = new KFVideoSubtitleView(m_videoBackView);
    m_subtitleView->hide();
    m_cropBoxView = new CropBoxView(QRect(), m_videoBackView);
    m_cropBoxView->hide();
    m_cropBoxView->setDelegate(this);

    m_captionRedraw = new QTimer(this);
    // Every start() begins the 200 ms again, so a continuous resize leads to one redraw after the
    // size settles instead of one per step.
    m_captionRedraw->setSingleShot(true);
    m_captionRedraw->setInterval(200);
    connect(m_captionRedraw, &QTimer::timeout, this, [this] {
        // An item being edited keeps its captions hidden; the editing draws them
        // again when it ends.
        const KFTrackMaterialModelPtr edited = m_subtitleView->materialModel();
        KFTextCaptionBuilder::shared().redrawForFrameSize(VEMediaManager::shareVirualVideo(), edited.get());
    });

    layoutCustomView();
    createTrackVirualVideo(m_trackVideoView);
    createPreViewVirualVideo(m_previewVideoView);
    initNotification();
}

// ---- layout ------------------------------------------------------------------------------------

void KFVideoContentView::layoutCustomView()
{
    // Fits the largest rectangle of ratio r into the canvas and centres it. With r = 16/9, a 1000
    // by 800 canvas is limited by its width: h = 562.5 and the top is 118.75. A 1000 by 400 canvas
    // has W / H = 2.5, above r, so its height limits it: w is about 711.1 and the left about
    // 144.4.
    const double W = width(), H = height();
    const double r = projectRatio();
    double w = W, h = H > 0 ? W / r : 0;
    if (H > 0 && W / H > r) {
        w = r * H;
        h = H;
    }
    if (W <= 0 || H <= 0)
        w = h = 0;
    m_pictureRect = QRectF((W - w) / 2, (H - h) / 2, w, h);
    m_videoBackView->setGeometry(roundedEdges(m_pictureRect));

    // The views are children of the black area, so their rectangle starts at 0, 0 and not at the
    // picture's corner in the canvas.
    const QRectF bounds(0, 0, w, h);
    m_trackVideoView->setFrameF(bounds);
    m_previewVideoView->setFrameF(bounds);
    m_subtitleView->setGeometry(roundedEdges(bounds));
    m_cropBoxView->setGeometry(roundedEdges(bounds));

    VEMediaManager::shareVirualVideo().setVideoFrameSize(bounds.size());
    // The captions' pictures were drawn for the size the picture had: stretched to
    // another they would not show what an export at that size draws.
    const QSize laidOut = VEMediaManager::shareVirualVideo().pictureSize().toSize();
    // Compared in whole pixels, so a resize that leaves the picture's size alone draws no captions
    // again. An empty size is remembered too, which makes the return from zero area count as a
    // change.
    if (laidOut != m_laidOutFrame) {
        m_laidOutFrame = laidOut;
        if (!laidOut.isEmpty() && m_captionRedraw)
            m_captionRedraw->start();
    }

    // Picks up the preview that createTrackVirualVideo put off for want of area. That call clears
    // the flag first and sets it again if the frame is still under one pixel on a side.
    if (m_trackPreviewPending && w > 0 && h > 0)
        createTrackVirualVideo(m_trackVideoView);
    if (!m_cropBoxView->isHidden())
        showCropBox(m_rtShow, m_hMedia, 0);
}

void KFVideoContentView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutCustomView();
}

// ---- the timeline picture ------------------------------------------------------------------------

void KFVideoContentView::createTrackVirualVideo()
{
    layoutCustomView();
    createTrackVirualVideo(m_trackVideoView);
    showTrackVirualVideo();
}

void KFVideoContentView::createTrackVirualVideo(BaseVideoView* host)
{
    // Points at the manager's shared composition, which the canvas does not own and so does not
    // destroy in its destructor. A display ratio above zero makes the call return without a new
    // view, so repeated calls do no harm to the hosted one.
    m_trackVirualVideo = &VEMediaManager::shareVirualVideo();
    m_trackPreviewPending = false;
    if (m_trackVirualVideo->displayRatio() > 0 || !host)
        return;
    const QSizeF size = host->frameF().size();
    // Written as a negated test so that a NaN size also waits.
    if (!(size.width() >= 1 && size.height() >= 1)) {
        // The engine renders at the size the view is made for: wait for an area.
        m_trackPreviewPending = true;
        return;
    }
    QWidget* view = m_trackVirualVideo->createPreviewWithDisplayRatio(projectRatio(), size);
    // No view: the host stays empty and the black area shows.
    host->hostView(view);
}

bool KFVideoContentView::showsTrackPicture() const
{
    // isHidden() reports the view's own flag, so the answer holds even while the canvas or its
    // window is not on screen, where isVisible() would be false.
    return !m_trackVideoView->isHidden();
}

void KFVideoContentView::showTrackVirualVideo()
{
    m_previewVideoView->hide();
    m_trackVideoView->show();
}

// ---- the item composition ------------------------------------------------------------------------

void KFVideoContentView::createPreViewVirualVideo(BaseVideoView* host)
{
    // An existing composition is kept, which lets clearPreviewVirualVideo call this every time.
    // Under one pixel of width nothing is made, and a later call has to try again.
    if (!host || host->frameF().width() < 1 || m_previewVirualVideo)
        return;
    auto composition = std::make_shared<VEVirualVideo>();
    QWidget* view = composition->createPreviewWithDisplayRatio(projectRatio(), host->frameF().size());
    m_previewVirualVideo = composition;
    host->hostView(view);
}

// Ends the item composition for good. The path is not read; callers pass m_currentPreviewPath
// itself by reference, so it would turn empty once that member is cleared below.
void KFVideoContentView::deletePreviewVirualVideo(const QString&)
{
    // The captions go with the composition; only their handles are forgotten.
    forgetDemonstrationCaptions(false);
    m_demonstrating = false;
    if (m_previewVirualVideo) {
        if (VE_COMPOSITION h = m_previewVirualVideo->hVirualVideo()) {
            // The finish bridge is detached and the view taken out of its host before the handle
            // is destroyed, so neither is left tied to a dead composition.
            m_demoFinish->detach(h);
            rdVEPreviewStop(h);
            rdVEClearScenes(h);
            rdVEClearAudioMedias(h);
            m_previewVideoView->hostView(nullptr);
            rdVEVirtualVideoDestory(h);
        } else {
            m_previewVideoView->hostView(nullptr);
        }
        // Nulled before the pointer is released, so any other holder of the shared object sees no
        // handle instead of a destroyed one.
        m_previewVirualVideo->setHVirualVideo(nullptr);
    }
    m_previewVirualVideo.reset();
    m_currentPreviewPath.clear();
    m_previewMedia.reset();
    m_hPreviewAudio = nullptr;
}

// Empties the item composition but keeps it and its hosted view for the next item, unlike
// deletePreviewVirualVideo. If there is none yet, one is made. False means there is no engine
// handle to add to, for example because the host has no width, and the caller must stop there.
bool KFVideoContentView::clearPreviewVirualVideo()
{
    // Demonstration captions belong to what the item composition showed
    // before: the next item must not show them.
    forgetDemonstrationCaptions(true);
    m_demonstrating = false;
    if (m_previewVirualVideo) {
        if (VE_COMPOSITION h = m_previewVirualVideo->hVirualVideo()) {
            m_demoFinish->detach(h);
            rdVEPreviewStop(h);
            rdVEClearAudioMedias(h);
        }
        m_previewVirualVideo->removeAllScene();
    }
    m_previewMedia.reset();
    m_hPreviewAudio = nullptr;
    createPreViewVirualVideo(m_previewVideoView);
    return m_previewVirualVideo && m_previewVirualVideo->hVirualVideo();
}

// ---- volume --------------------------------------------------------------------------------------

void KFVideoContentView::controlTheVolume(double value)
{
    postVideoVolumeChangedNotification(value);
}

void KFVideoContentView::postVideoVolumeChangedNotification(double value)
{
    // Stored before the post, because volumeChangedNotification reads the volume back from the
    // manager and not from the notification.
    VEMediaManager::shareVirualVideo().setGlobalVolume(value);
    NotificationCenter::defaultCenter().post(kVideoVolumeChanged);
}

void KFVideoContentView::volumeChangedNotification()
{
    const double g = VEMediaManager::shareVirualVideo().globalVolume();
    if (m_hPreviewAudio)
        rdVESetAudioMediaVolFactor(m_hPreviewAudio, float(g));
    // The item's own factor scales the global volume: 0.5 global and 0.8 for the item give 0.4.
    // The separate audio above gets the global volume alone.
    if (m_previewMedia)
        rdVESetMediaFactor(m_previewMedia->hMedia(), float(g * m_previewMedia->audioFactor()));
}

// ---- selection -----------------------------------------------------------------------------------

void KFVideoContentView::setMaterialView(QObject* view)
{
    if (view == m_materialView)
        return;
    // Without this, the destruction of the previously selected view would clear the selection of
    // the new one.
    disconnect(m_materialViewGone);
    m_materialView = view;
    if (view)
        m_materialViewGone = connect(view, &QObject::destroyed, this, [this] { forgetSelection(); });
}

// Also runs while the selected view is being destroyed, so it drops the pointer without using it.
// Hiding the box keeps the next layout from placing it again for the forgotten media.
void KFVideoContentView::forgetSelection()
{
    disconnect(m_materialViewGone);
    m_materialView = nullptr;
    m_media.reset();
    m_hMedia = nullptr;
    hiddenCropBox();
}

// Upright box around r turned by angle degrees about its centre. A 200 by 100 rectangle at 30
// degrees needs 200 * 0.866 + 100 * 0.5 = 223.2 across and 100 * 0.866 + 200 * 0.5 = 186.6 down.
// The absolute values make the direction of the turn irrelevant.
QRectF KFVideoContentView::boxOfTurnedRect(const QRectF& r, double angle)
{
    if (angle == 0)
        return r;
    const double rad = angle * M_PI / 180.0;
    const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
    const double w = r.width() * c + r.height() * s;
    const double h = r.height() * c + r.width() * s;
    const QPointF centre = r.center();
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

// Show rectangles are fractions of the picture, so they survive a resize. On an 800 by 450 frame,
// edges 0.25 to 0.75 both ways become a 400 by 225 rectangle at 200, 112.5.
QRectF KFVideoContentView::pointsOf(SLIDE_RECT r) const
{
    const QSizeF size = m_trackVideoView->frameF().size();
    const double W = size.width(), H = size.height();
    return QRectF(r.left * W, r.top * H, (r.right - r.left) * W, (r.bottom - r.top) * H);
}

void KFVideoContentView::showCropBox(SLIDE_RECT r, VE_MEDIA m, double angle)
{
    // With no duration the box is hidden and the stored media and rectangle stay as they were.
    if (m_totalTime == 0) {
        hiddenCropBox();
        return;
    }
    m_subtitleView->hide();
    m_cropBoxView->show();
    m_cropBoxView->raise();
    m_hMedia = m;
    m_rtShow = r;
    m_cropBoxView->setClipRect(boxOfTurnedRect(pointsOf(r), angle));
    // The clip rectangle above encloses the turned picture, so the ratio has to come from the
    // unturned one; zero height gives 0 instead of a division by zero.
    const QRectF own = pointsOf(r);
    m_cropBoxView->setTurn(angle, own.height() > 0 ? own.width() / own.height() : 0);
}

void KFVideoContentView::hiddenCropBox()
{
    m_cropBoxView->hide();
}

bool KFVideoContentView::cropBoxVisible() const
{
    return !m_cropBoxView->isHidden();
}

// ---- clip views and notifications ----------------------------------------------------------------

KFMaterialViewDic KFVideoContentView::materialViewDic() const
{
    // Asks the stored reader on each call instead of keeping a copy; before the timeline has
    // announced one, the result is an empty dictionary.
    return m_materialViewDic ? m_materialViewDic() : KFMaterialViewDic();
}

void KFVideoContentView::initNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("TrackViewInitializeNotification"), [this](const Notification& n) {
        m_materialViewDic = kfnote::value<KFMaterialViewDicReader>(n.userInfo, QStringLiteral("materialViewDic"));
    });
    nc.addObserver(this, kVideoVolumeChanged, [this](const Notification&) { volumeChangedNotification(); });
    // The clip pages' placement commands.
    const std::pair<const char*, void (KFVideoContentView::*)(const VEMediaPtr&)> commands[] = {
        {"leftRotateAction", &KFVideoContentView::rotateNotification},
        {"rightRotateAction", &KFVideoContentView::rotateNotification},
        {"EditVideoZoomNotification", &KFVideoContentView::videoZoomNotification},
        {"EditVideoResetCenterNotification", &KFVideoContentView::videoResetCenterNotification},
        {"EditVideoLocationResetNotification", &KFVideoContentView::videoLocationResetNotification},
        {"EditVideoResetNotification", &KFVideoContentView::videoResetNotification},
    };
    // The handler is captured by value because the table is local and gone when a notification
    // arrives. Both rotate names share one handler, which receives just the media.
    for (const auto& [name, handler] : commands)
        nc.addObserver(this, QString::fromLatin1(name), [this, handler](const Notification& n) {
            (this->*handler)(kfnote::value<VEMediaPtr>(n.userInfo, kNotificationObjectKey));
        });
    // After an undo or redo restored a clip's show rectangle: the box follows it.
    nc.addObserver(this, QStringLiteral("EditVideoChangeRtShowNotification"), [this](const Notification& n) {
        editVideoChangeRtShow(kfnote::value<VEMediaPtr>(n.userInfo, kNotificationObjectKey));
    });
    nc.addObserver(this, QStringLiteral("EditTextChangeRtShowNotification"), [this](const Notification& n) {
        // This notification carries its item under "materialModel", unlike the clip commands,
        // which use the common object key.
        editTextChangeRtShow(kfnote::value<KFTrackMaterialModelPtr>(n.userInfo, QStringLiteral("materialModel")));
    });
}

void KFVideoContentView::postVideoClickOnMediaNotification(QObject* view)
{
    if (!view)
        return;
    // The view is wrapped explicitly as QObject*, so an observer has to read it back as that type
    // and not as a derived one.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("VideoClickOnMediaNotification"), nullptr,
        {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(view)}});
}

void KFVideoContentView::postVideoDoubleClickOnMediaNotification(QObject* view)
{
    if (!view)
        return;
    NotificationCenter::defaultCenter().post(
        QStringLiteral("VideoDoubleClickOnMediaNotification"), nullptr,
        {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(view)}});
}

// ---- presses -------------------------------------------------------------------------------------

void KFVideoContentView::mousePressEvent(QMouseEvent* e)
{
    // Accepting keeps the press from travelling on to the parent widget.
    e->accept();
    pictureMouseDown(e, 1);
}

void KFVideoContentView::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    // Qt delivers an ordinary press before the double click, so pictureMouseDown has already run
    // with a count of 1 when it gets 2.
    pictureMouseDown(e, 2);
}

void KFVideoContentView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}

