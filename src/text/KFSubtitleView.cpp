/*
 * Shows a caption, as text in a child label or as a picture, inside a rectangle the user can move
 * and resize, and converts that rectangle to video pixels or to shares of the view. The rectangle
 * is held twice: in m_cliprect and in the edge strips that fill the view around it. layoutEdges()
 * writes the strips, edgesRect() reads them, and paintEvent() takes m_cliprect from them before it
 * draws, so the strips decide what is shown. Rectangles count y upward from the view's bottom;
 * toQt() turns them into Qt's coordinates for drawing. Setters store their value and then call
 * redisplay(), which paints at once.
 */
#include "KFSubtitleView.h"

#include "ViewFrame.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {
double f32(double v) { return double(float(v)); }
QRectF f32(const QRectF& r) { return {f32(r.x()), f32(r.y()), f32(r.width()), f32(r.height())}; }
} // namespace

KFSubtitleView::KFSubtitleView(const QRectF& frame, QWidget* parent)
    : KFView(parent)
{
    setGeometry(frame.toRect());
    // Keeps the fractions that setGeometry() loses to whole pixels; the scale to the video is
    // taken from this frame.
    m_oFrame = frame;
    m_cliprect = QRectF(0, 0, frame.width(), frame.height());
    initView(frame);
}

KFSubtitleView::KFSubtitleView(QWidget* host, bool freedom)
    : KFView(host)
{
    const QRectF frame = host ? QRectF(host->rect()) : QRectF();
    setGeometry(frame.toRect());
    const double s = f32(std::min(frame.width(), frame.height()));
    m_cliprect = f32(QRectF((frame.width() - s) / 2, (frame.height() - s) / 2, s, s));
    m_freedom = freedom;
    initView(frame);
    // Comes after initView(), because showing delivers the pending resize event and resizeEvent()
    // uses the strips made there.
    if (host)
        show();
}

KFSubtitleView::~KFSubtitleView() = default;

void KFSubtitleView::initView(const QRectF& frame)
{
    m_enabled = true;
    const double W = frame.width(), H = frame.height();
    m_subtitleLb = new QYTextFiledCenter(this);
    if (m_subtitleColor.isValid())
        m_subtitleLb->setTextColor(m_subtitleColor);
    m_subtitleLb->setFont(m_subtitleFont);
    m_subtitleLb->setBackgroundColor(Qt::transparent);
    m_subtitleLb->setDrawsBackground(true);
    m_subtitleLb->setText(m_subtitleString);
    // Presses on the text must reach this view, which does the dragging.
    m_subtitleLb->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leftView = new KFCropTmpView(this);
    m_topView = new KFCropTmpView(this);
    m_rightView = new KFCropTmpView(this);
    m_bottomView = new KFCropTmpView(this);
    for (KFCropTmpView* v : {m_leftView, m_topView, m_rightView, m_bottomView})
        v->setBackgroundColor(QColor(0, 0, 0, 0));
    // The strips start 1 thick, so edgesRect() first gives a rectangle 1 inside the frame: 398 ×
    // 298 at (1, 1) for 400 × 300. Of the top strip only y is read back, so its height does not
    // matter here.
    m_leftView->setFrameRect(QRectF(0, 0, 1, H));
    m_topView->setFrameRect(QRectF(0, H - 1, W, H));
    m_rightView->setFrameRect(QRectF(W - 1, 0, 1, H));
    m_bottomView->setFrameRect(QRectF(0, 0, W, 1));
    // Hovering changes the cursor (while the window is active).
    setMouseTracking(true);
}

// repaint() runs paintEvent() before it returns, so a setter must have all its changes in place,
// the strips included, before calling this. A hidden view is left for Qt to paint when it is
// shown.
void KFSubtitleView::redisplay()
{
    if (isVisible())
        repaint();
}

void KFSubtitleView::resizeEvent(QResizeEvent* e)
{
    KFView::resizeEvent(e);
    // The strips' frames count from the bottom, so their places in Qt's coordinates depend on the
    // view's height.
    for (KFCropTmpView* v : {m_leftView, m_topView, m_rightView, m_bottomView})
        v->applyFrame(height());
}

// ---- the rectangle --------------------------------------------------------------------------

void KFSubtitleView::layoutEdges(const QRectF& r)
{
    const double W = width(), H = height();
    const double L = r.x(), B = r.y(), R = r.x() + r.width(), T = r.y() + r.height();
    m_leftView->setFrameRect(QRectF(0, 0, L, H));
    m_rightView->setFrameRect(QRectF(R, 0, W - R, H));
    m_topView->setFrameRect(QRectF(L, T, R - L, H - T));
    m_bottomView->setFrameRect(QRectF(L, 0, R - L, B));
}

// The inverse of layoutEdges(): each side is read from the one strip value that holds it, the left
// strip's width, the bottom strip's height, the right strip's x and the top strip's y.
QRectF KFSubtitleView::edgesRect() const
{
    const double L = m_leftView->frameRect().width();
    const double B = m_bottomView->frameRect().height();
    const double R = m_rightView->frameRect().x();
    const double T = m_topView->frameRect().y();
    return f32(QRectF(L, B, R - L, T - B));
}

void KFSubtitleView::setClipRect(const QRectF& r)
{
    m_cliprect = r;
    // Only the size is limited, between 10 and the view's; the position is taken as given. The
    // lower limit is applied last and wins in a view smaller than 10.
    m_cliprect.setHeight(std::max(10.0, std::min(r.height(), double(height()))));
    m_cliprect.setWidth(std::max(10.0, std::min(r.width(), double(width()))));
    layoutEdges(m_cliprect);
    redisplay();
}

void KFSubtitleView::ChangeclipEDGE(float x1, float x2, float y1, float y2)
{
    QRectF r = m_cliprect;
    // x1 and y1 shift the left and bottom edges, x2 and y2 the right and top ones. With x 20 and
    // width 100, shifts of 5 and 15 give x 25 and width 110, so the right edge goes from 120 to
    // 135.
    r = QRectF(r.x() + x1, r.y() + y1, r.width() + (x2 - x1), r.height() + (y2 - y1));
    bool corrected = false;
    if (r.x() < 0) {
        r.moveLeft(0);
        corrected = true;
    }
    if (r.y() < 0) {
        r.moveTop(0);
        corrected = true;
    }
    const double fw = m_oFrame.width(), fh = m_oFrame.height();
    if (r.x() + r.width() > fw) {
        // Cut to end 0.1 short of the frame: in a frame 400 wide, x 350 with width 80 becomes 49.9
        // wide.
        r.setWidth(fw - r.x() - 0.1);
        corrected = true;
        if (r.y() + r.height() > fh)
            r.setHeight(fh - r.y() - 0.1);
    } else if (r.y() + r.height() > fh) {
        r.setHeight(fh - r.y() - 0.1);
        corrected = true;
    }
    m_cliprect = r;
    if (!corrected)
        redisplay();
}

void KFSubtitleView::setCropType(int t)
{
    m_scaleType = t;
    const double w = m_oFrame.width(), h = m_oFrame.height();
    double cw = 0, ch = 0;
    switch (t) {
    case 1:
        cw = ch = f32(std::min(w, h));
        break;
    case 2:
        cw = f32(w);
        ch = f32(h);
        break;
    case 3: {
        const double a = m_videoSize.width() / m_videoSize.height();
        if (m_videoSize.width() < m_videoSize.height()) {
            ch = f32(h);
            cw = f32(a * h);
        } else if (w > h) {
            ch = f32(h);
            cw = f32(a * ch);
        } else {
            // The width is filled and the height follows from the video's shape: for a 1920 × 1080
            // video in a frame of 300 × 600 that is 300 × 168.75.
            cw = f32(w);
            ch = f32(cw / a);
        }
        break;
    }
    default:
        redisplay();
        return;
    }
    m_cliprect = f32(QRectF((w - cw) / 2, (h - ch) / 2, cw, ch));
    redisplay();
}

void KFSubtitleView::setScale_Type(int t)
{
    m_scaleType = t;
    if (t == 3 && !m_subtitle.isNull()) {
        // The height and the lower left corner stay, and the width follows the picture's shape: a
        // 300 × 100 picture in a rectangle 50 high makes it 150 wide. The strips must be laid out
        // before the redraw, which reads them.
        const double h = f32(m_cliprect.height());
        const double w = f32(double(m_subtitle.width()) / m_subtitle.height() * h);
        m_cliprect = QRectF(m_cliprect.x(), m_cliprect.y(), w, h);
        layoutEdges(m_cliprect);
    }
    redisplay();
}

void KFSubtitleView::setFrameRect(const QRectF& r)
{
    m_oFrame = r;
    setGeometry(r.toRect());
    redisplay();
}

// Video pixels per view unit, from the widths alone; getclipRect() uses it for both directions, so
// a 1280 wide video in a 640 wide frame doubles x, y, width and height. The frame's width must not
// be 0.
double KFSubtitleView::getclipRectScale() const
{
    return double(float(m_videoSize.width())) / double(float(m_oFrame.width()));
}

QRectF KFSubtitleView::getclipRect() const
{
    const double s = getclipRectScale();
    return {m_cliprect.x() * s, m_cliprect.y() * s, m_cliprect.width() * s, m_cliprect.height() * s};
}

// Shares from 0 to 1, not percentages: (100, 75, 200, 150) in a view of 400 × 300 gives (0.25,
// 0.25, 0.5, 0.5). The view must have a size, as both sides divide.
QRectF KFSubtitleView::getPercentImageClipRect() const
{
    const double W = width(), H = height();
    return {m_cliprect.x() / W, m_cliprect.y() / H, m_cliprect.width() / W, m_cliprect.height() / H};
}

QRectF KFSubtitleView::getPercentTextClipRect() const
{
    const double W = width(), H = height();
    // m_stringRect is set when a text caption is painted, so this answers for the last paint.
    return {m_stringRect.x() / W, m_stringRect.y() / H, m_stringRect.width() / W, m_stringRect.height() / H};
}

QRectF KFSubtitleView::getCheckClipRect(const QRectF& r) const
{
    const double W = width(), H = height();
    if (r.height() <= H && r.width() <= W)
        return r;
    // Too tall in proportion: shrunk to the view's height in its own shape, at the same position.
    // In a view of 400 × 300, a rectangle of 200 × 600 becomes 100 × 300.
    if (r.height() / r.width() > H / W)
        return QRectF(r.x(), r.y(), f32(H / r.height() * r.width()), f32(H));
    return r;
}

// ---- content --------------------------------------------------------------------------------

void KFSubtitleView::setSubtitle(const QImage& picture)
{
    m_subtitle = picture;
    redisplay();
}

void KFSubtitleView::setSubtitleString(const QString& s)
{
    m_subtitleString = s;
    redisplay();
}

void KFSubtitleView::setSubtitleAlph(int percent)
{
    // Counts transparency: 0 draws the caption solid, 30 at an opacity of 0.7, and 100 makes it
    // invisible.
    m_subtitleAlph = percent;
    redisplay();
}

void KFSubtitleView::setType(int t)
{
    m_type = t;
    redisplay();
}

void KFSubtitleView::setHidden(bool hidden)
{
    // QWidget::setHidden() is not virtual, so a call through a QWidget pointer skips the
    // background set below.
    QWidget::setHidden(hidden);
    ViewFrame::setBackgroundColor(this, QColor(255, 0, 0, 128));
}

bool KFSubtitleView::hasContent() const
{
    return !m_subtitleString.isEmpty() || !m_subtitle.isNull();
}

// Creates the folder under the user's movies even when there is no widget to draw; the answer is
// then a null image.
QImage KFSubtitleView::viewToImage(QWidget* v)
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!movies.isEmpty())
        QDir().mkpath(QDir(movies).filePath(QStringLiteral("RootDir")));
    if (!v)
        return {};
    return v->grab().toImage();
}

// ---- drawing --------------------------------------------------------------------------------

void KFSubtitleView::paintEvent(QPaintEvent* e)
{
    // The layer (if any) under the caption; the content starts transparent.
    KFView::paintEvent(e);
    // Drag steps that resize change only the strips; here the rectangle catches up with them.
    m_cliprect = edgesRect();
    const double L = m_cliprect.left(), B = m_cliprect.top(), R = L + m_cliprect.width(), T = B + m_cliprect.height();
    const double opacity = 1.0 - m_subtitleAlph / 100.0;

    if (m_type == TextCaption) {
        // Only the family and the size are carried over, not bold or italic. pixelSize() is -1 for
        // a font sized in points, hence the two ways.
        QFont font(m_subtitleFont.family());
        if (m_subtitleFont.pixelSize() > 0)
            font.setPixelSize(m_subtitleFont.pixelSize());
        else
            font.setPointSizeF(m_subtitleFont.pointSizeF());
        QColor colour = m_subtitleColor.isValid() ? m_subtitleColor : QColor(Qt::white);
        colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        if (m_subtitleString.isEmpty())
            m_subtitleString = QStringLiteral(" ");
        m_stringRect = m_cliprect;
        m_subtitleLb->setFont(font);
        m_subtitleLb->setTextColor(colour);
        m_subtitleLb->setOringeY(m_orginY);
        m_subtitleLb->setText(m_subtitleString);
        m_subtitleLb->setGeometry(toQt(m_stringRect).toRect());
        m_subtitleLb->update();
        // The label paints itself as a child widget; this image is for the delegate.
        const QImage image = viewToImage(m_subtitleLb);
        if (m_delegate)
            m_delegate->DreawImage(image);
    }
    QPainter p(this);
    if (m_type == PictureCaption && !m_subtitle.isNull()) {
        p.save();
        p.setOpacity(opacity);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(toQt(m_cliprect), m_subtitle);
        p.restore();
    }
    if (m_type == PictureCaption) {
        const QColor blue(0, 0, 255);
        auto handle = [&](double x, double y) { p.fillRect(toQt(QRectF(x, y, 10, 10)), blue); };
        handle(L, B);
        handle(L, T - 10);
        handle(R - 10, T - 10);
        handle(R - 10, B);
        // A picture in mode 3 has no handles at the edge middles, as it is resized from the
        // corners only.
        if (!(m_scaleType == 3 && !m_subtitle.isNull())) {
            handle(L, B + (T - B) / 2 - 5);
            handle(R - 10, B + (T - B) / 2 - 5);
            handle(L + (R - L) / 2 - 5, T - 10);
            handle(L + (R - L) / 2 - 5, B);
        }
    }
    // Spaces alone, such as the one put in above for an empty text, must not bring up the dashed
    // frame.
    QString bare = m_subtitleString;
    bare.remove(QLatin1Char(' '));
    if (!m_subtitle.isNull() || !bare.isEmpty()) {
        QPen pen(Qt::white, 1);
        pen.setDashPattern({10, 5});
        pen.setDashOffset(0);
        p.setPen(pen);
        QPainterPath frame;
        const QRectF q = toQt(m_cliprect);
        frame.moveTo(q.topLeft());        // (L, T)
        frame.lineTo(q.bottomLeft());     // (L, B)
        frame.lineTo(q.bottomRight());    // (R, B)
        frame.lineTo(q.topRight());       // (R, T)
        frame.lineTo(q.topLeft());
        p.drawPath(frame);
    }
}
