/*
 * Shows a still of a clip inside a scroll view and converts between boxes drawn on it and
 * fractions of the picture. initImageViewFrame fits the picture and records its size, which
 * fractionsOfBox and boxOfFractions then work from, so it has to run before either is of use.
 * Three notification observers follow playback and seeking while the editor is open: all of them
 * move the seek time, and the slider and timeline ones also fetch a new still through
 * refreshTailorImage. The seek time is a timeline position, whereas stills are asked for in
 * seconds into the clip, so the clip's origin time is added or subtracted between the two.
 */
#include "KFRegionEditorFrame.h"

#include "FlippedViews.h"
#include "KFButton.h"
#include "KFScroller.h"
#include "NotificationCenter.h"
#include "SaturatingCast.h"
#include "VEMediaHelper.h"
#include "VENotificationValues.h"
#include "ViewFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
const QColor kGround(25, 25, 25);

// Exact comparison is enough to spot an uncut picture: 0 and 1 have exact float values, and a near
// miss merely takes the cropping path.
bool isWhole(const SLIDE_RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 1 && r.bottom == 1;
}
} // namespace

void KFRegionEditorFrame::styleButton(KFButton* b, bool primary)
{
    b->setHasBorder(false);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setFont(f);
    for (auto setRadius : {&KFButton::setCornerNormalRadius, &KFButton::setCornerHoverRadius,
                           &KFButton::setCornerHighlightRadius})
        (b->*setRadius)(2);
    const QColor title = primary ? QColor(Qt::white) : QColor(204, 204, 204);
    b->setNormalColor(title);
    b->setHoverColor(title);
    b->setHighlightColor(title);
    b->setBackgroundNormalColor(primary ? QColor(38, 135, 255) : QColor(68, 68, 68));
    b->setBackgroundHoverColor(QColor(15, 127, 255));
    b->setBackgroundHighlightColor(QColor(0, 114, 255));
    b->setButtonState(0u);
}

// With a seek time of 12.5 s and a clip starting at 10 s on the timeline, the still is taken 2.5 s
// into the clip.
double KFRegionEditorFrame::openingTime(const KFTrackMaterialModelPtr& model) const
{
    return m_seekTime > 0 && model ? double(m_seekTime) - model->mediaOriginTime() : 0.1;
}

KFRegionEditorFrame::KFRegionEditorFrame(const QRect& frame, const QString& timeLineChanged, QWidget* parent)
    : KFEditSlotView(frame, parent)
    , m_scrollView(new QScrollArea(this))
    , m_fillWhiteView(new QWidget(m_scrollView))
    , m_documentView(new KFFlippedView)
    , m_imageView(new KFFlippedImageView(m_documentView))
{
    m_scrollView->setHorizontalScrollBar(new KFScroller(Qt::Horizontal));
    m_scrollView->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The document view was created without a parent; the scroll area takes ownership of it here,
    // and the image view goes with it as its child.
    m_scrollView->setWidget(m_documentView);
    m_scrollView->setWidgetResizable(false);
    for (QWidget* w : {static_cast<QWidget*>(m_scrollView), m_scrollView->viewport(), m_fillWhiteView,
                       static_cast<QWidget*>(m_documentView)})
        ViewFrame::setBackgroundColor(w, kGround);
    m_imageView->setImageScaling(KFImageView::ScaleProportionallyUpOrDown);
    layoutScrollView();

    auto& nc = NotificationCenter::defaultCenter();
    // The slider counts from the clip's start, so seekChanged adds the origin time before storing
    // the position.
    nc.addObserver(this, QStringLiteral("VideoSliderSeekChangedNotification"), [this](const Notification& n) {
        seekChanged(m_materialModel, n.userInfo.value(QStringLiteral("sliderSeekTime")).toDouble());
    });
    // Playback inside the editor moves its time too (without a new still on
    // every tick): leaving hands over where the user paused, not where the
    // editor opened.
    nc.addObserver(this, QStringLiteral("VideoSliderTimerRunningNotification"), [this](const Notification& n) {
        if (isOpen())
            m_seekTime = float(m_materialModel->mediaOriginTime()
                               + n.userInfo.value(QStringLiteral("sliderSeekTime")).toDouble());
    });
    nc.addObserver(this, timeLineChanged, [this](const Notification& n) {
        const auto received = kfnote::value<KFTrackMaterialModelPtr>(n.userInfo, QStringLiteral("materialModel"));
        const double t = n.userInfo.value(QStringLiteral("seekTime")).toDouble();
        if (!isOpen())
            return;
        // The time is counted from the start of the clip that came with the notification; without
        // a clip it is taken as a timeline position as it stands.
        m_seekTime = float((received ? received->mediaOriginTime() : 0.0) + t);
        refreshTailorImage(m_materialModel, t);
    });
}

KFRegionEditorFrame::~KFRegionEditorFrame()
{
    // The observers capture this object, so they must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(this);
}

bool KFRegionEditorFrame::isOpen() const
{
    // A closed editor keeps its observers but takes no snapshots.
    return parentWidget() && m_materialModel;
}

void KFRegionEditorFrame::seekChanged(const KFTrackMaterialModelPtr& model, double t)
{
    if (!isOpen() || !model)
        return;
    m_seekTime = float(model->mediaOriginTime() + t);
    refreshTailorImage(model, t);
}

// The in-point and trim are in source time while t runs at the clip's speed: in 2 s, t 3 s and
// speed 2 give 8 s, which a 7 s source cuts back to 7,000,000 µs. A speed that is zero, negative
// or not finite counts as 1. The source's end is applied last, so it wins over the 0.1 s floor: a
// 0.05 s source gives 50,000 µs.
int64_t KFRegionEditorFrame::snapshotMicros(double in, double t, double v, double total)
{
    const double speed = v > 0 && std::isfinite(v) ? v : 1.0;
    const int64_t at = kf::truncToInt64((in + t * speed) * 1000000.0);
    const int64_t end = kf::truncToInt64(total * 1000000.0);
    return std::min(end, std::max<int64_t>(at, 100000));
}

// Works out which file and which source time to read, then cuts the still to the crop if the
// editor asks for that. The early returns leave the previous still and its snapshot values in
// place, so those always describe the same request.
void KFRegionEditorFrame::refreshTailorImage(const KFTrackMaterialModelPtr& model, double t)
{
    const VEMediaPtr media = model ? model->media() : nullptr;
    QString path = model ? model->filePath() : QString();
    if (media && !media->filePath().isEmpty())
        path = media->filePath();
    if (path.isEmpty() || !media)
        return;
    // A reversed clip is read from its reversed file once there is one; until then the forward
    // file stands in.
    if (media->isReverse() && !media->reversePath().isEmpty())
        path = media->reversePath();
    const QSizeF size = media->mediaSize();
    if (!(size.width() > 0 && size.height() > 0))
        return;
    m_snapshotTime = t;
    m_snapshotSourceTime = snapshotMicros(model->mediaLeftTime(), t, media->videoSpeed(), model->mediaTotalTime());
    m_snapshotPath = path;
    QImage image = VEMediaHelper::snapshotFrameOfMedia(path, m_snapshotSourceTime, size, size.height());
    const SLIDE_RECT c = media->originClipRect();
    if (m_showsCrop && !image.isNull() && !isWhole(c)) {
        const double iw = image.width(), ih = image.height();
        // The edges are rounded, not the width, so the cut follows the crop's own sides: in a
        // still 1920 wide, fractions 0.25 and 0.75 give columns 480 to 1440.
        const QPoint from(int(std::lround(iw * c.left)), int(std::lround(ih * c.top)));
        const QPoint to(int(std::lround(iw * c.right)), int(std::lround(ih * c.bottom)));
        const QRect part = QRect(from, QSize(to.x() - from.x(), to.y() - from.y())).intersected(image.rect());
        // QImage::copy takes a null rectangle to mean the whole image, so an empty crop has to be
        // turned into an empty picture explicitly.
        image = part.isEmpty() ? QImage() : image.copy(part);
    }
    m_imageView->setImage(image);
}

QSizeF KFRegionEditorFrame::pictureSize() const
{
    return m_pictureSize;
}

void KFRegionEditorFrame::layoutScrollView()
{
    const int W = width(), H = height();
    // The inset of 2 leaves the border drawn by paintEvent uncovered.
    m_scrollView->setGeometry(2, 2, std::max(0, W - 4), std::max(0, H - controlsHeight()));
    const QSize s = m_scrollView->size();
    m_fillWhiteView->setGeometry(s.width() - 10, s.height() - 10, 10, 10);
}

void KFRegionEditorFrame::initImageViewFrame(const QSizeF& mediaSize)
{
    layoutScrollView();
    const double sw = m_scrollView->width() - 40, sh = m_scrollView->height() - 25;
    m_documentView->resize(int(std::max(0.0, sw + 30)), int(std::max(0.0, sh + 15)));
    double mw = mediaSize.width(), mh = mediaSize.height();
    if (m_showsCrop && m_media && !isWhole(m_media->originClipRect())) {
        const SLIDE_RECT c = m_media->originClipRect();
        mw *= double(c.right - c.left);
        mh *= double(c.bottom - c.top);
    }
    double vw = 0, vh = 0;
    if (mw > 0 && mh > 0 && sw > 0 && sh > 0) {
        // Compares shapes to find the side that limits the fit. With 600 × 300 of room, a 1920 ×
        // 1080 source is narrower than the room (1.78 against 2), so it takes the full height of
        // 300 and a width of about 533.
        if (mw / mh < sw / sh) {
            vw = sh * mw / mh;
            vh = sh;
        } else {
            vw = sw;
            vh = sw * mh / mw;
        }
    }
    // Kept unrounded, unlike the widget's geometry below, so that converting a box to fractions
    // and back doesn't pick up pixel rounding.
    m_pictureSize = QSizeF(vw, vh);
    m_imageView->setGeometry(int(std::lround((sw - vw) / 2 + 15)), int(std::lround((sh - vh) / 2 + 15)),
                             int(std::lround(vw)), int(std::lround(vh)));
    layoutButtons();
}

// Only recentres the picture; its size stays as initImageViewFrame left it, so boxes placed in its
// points still cover the same part. The document never gets smaller than the picture and its
// margins, which leaves the scroll view to reach the rest.
void KFRegionEditorFrame::resizeEvent(QResizeEvent* e)
{
    KFEditSlotView::resizeEvent(e);
    layoutScrollView();
    const double vw = m_pictureSize.width(), vh = m_pictureSize.height();
    const QSize s = m_scrollView->size();
    const double dw = std::max(vw + 10, double(s.width()) - 10), dh = std::max(vh + 25, double(s.height()) - 10);
    m_documentView->resize(int(dw), int(dh));
    m_imageView->move(int(std::lround((dw - vw - 10) / 2)), int(std::lround((dh - vh - 25) / 2 + 15)));
    layoutButtons();
}

bool KFRegionEditorFrame::fractionsOfBox(const QRectF& box, SLIDE_RECT* out) const
{
    const double W = m_pictureSize.width(), H = m_pictureSize.height();
    if (!(W > 0 && H > 0))
        return false;
    *out = SLIDE_RECT{float(box.x() / W), float(box.y() / H), float((box.x() + box.width()) / W),
                      float((box.y() + box.height()) / H)};
    return true;
}

QRectF KFRegionEditorFrame::boxOfFractions(const SLIDE_RECT& r) const
{
    const double W = m_pictureSize.width(), H = m_pictureSize.height();
    return QRectF(W * r.left, H * r.top, W * (r.right - r.left), H * (r.bottom - r.top));
}

void KFRegionEditorFrame::mousePressEvent(QMouseEvent* e)
{
    // Presses on the editor's ground reach nothing behind it.
    e->accept();
}

void KFRegionEditorFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kGround);
    p.setPen(QPen(QColor(55, 55, 55), 2));
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
