/*
 * Shows a picture in a box that the user can move or resize at a fixed aspect while it is
 * editable. The clip rectangle, in the parent's coordinates, is the picture's place; the widget is
 * larger by a margin that holds the dashed border and handles. A press stores the pointer, the
 * clip rectangle and the grabbed part. Each move works out a new rectangle from those stored
 * values and applies it through setClipRect, and the release reports the result to the delegate.
 * Here y grows downward.
 */
#include "KFCropImageView.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {
// The drawing and hit testing below write this margin out as 4, and twice it as 8, so they must
// change together with it.
constexpr double kMargin = 4;
constexpr double kTolerance = 12;
const QColor kHandleColor(38, 135, 255);

bool near(double v, double a) { return std::abs(v - a) <= kTolerance; }
} // namespace

KFCropImageView::KFCropImageView(QWidget* parent)
    : QWidget(parent)
{
    m_imageView = new QLabel(this);
    m_imageView->setScaledContents(true);  // stretched on both axes
    // Lets presses over the picture go to the box itself, which does the hit testing.
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrame(QRectF(geometry()));
}

// The exact frame is kept in m_frame while the widget gets whole pixels, position and size rounded
// separately: x 10.4 and width 100.6 become 10 and 101. An empty frame gives a widget of size
// zero.
void KFCropImageView::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toAlignedRect().isEmpty() ? QRect(frame.topLeft().toPoint(), QSize(0, 0))
                                                 : QRect(int(std::lround(frame.x())), int(std::lround(frame.y())),
                                                         int(std::lround(frame.width())),
                                                         int(std::lround(frame.height()))));
    m_clipRect = frame.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    m_imageView->setGeometry(QRect(static_cast<int>(kMargin), static_cast<int>(kMargin), std::max(0, width() - 8), std::max(0, height() - 8)));
}

void KFCropImageView::setClipRect(const QRectF& r)
{
    setFrame(r.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    // Stored again as given, since adding and then subtracting the margin in setFrame can change
    // the last bits.
    m_clipRect = r;
    update();
}

void KFCropImageView::setImageFilePath(const QString& path)
{
    m_imageFilePath = path;
    QImageReader reader(path);
    const QImage img = reader.read();
    // A file that cannot be read clears the previous picture, though its path is still kept.
    m_imageView->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
}

// Switching this off during a drag stops further moves and also the report on release.
void KFCropImageView::setEditabled(bool on)
{
    m_editabled = on;
    update();
}

void KFCropImageView::paintEvent(QPaintEvent*)
{
    if (!m_editabled)
        return;
    QPainter p(this);
    const double W = width(), H = height();
    QPen pen(Qt::white, 2);
    pen.setDashPattern({2.5, 2.5});  // dashes and gaps of 5 at width 2
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(4, H - 4);
    path.lineTo(4, 4);
    path.lineTo(W - 4, 4);
    path.lineTo(W - 4, H - 4);
    path.lineTo(3, H - 4);
    p.drawPath(path);
    // Top-left corners of the 8 × 8 handles, each centred on the border line: (0, 0) is centred on
    // (4, 4).
    const QPointF squares[] = {{0, H - 8}, {0, H / 2 - 4}, {0, 0}, {W / 2 - 4, 0},
                               {W - 8, 0}, {W - 8, H / 2 - 4}, {W - 8, H - 8}, {W / 2 - 4, H - 8}};
    for (const QPointF& s : squares)
        p.fillRect(QRectF(s, QSizeF(8, 8)), kHandleColor);
}

void KFCropImageView::mousePressEvent(QMouseEvent* e)
{
    if (!parentWidget() || e->button() != Qt::LeftButton)
        return;
    e->accept();
    if (mDelegate)
        mDelegate->cropImageViewMouseDown(this, e);
    // Read after the delegate: selecting the box there lets this press grab it.
    if (!m_editabled)
        return;
    m_pressed = true;
    m_touchPositon = TouchNone;
    // Taken in the parent's coordinates because the widget moves under the pointer during the
    // drag, which would shift its local positions.
    m_startPoint = mapToParent(e->position());
    m_originRect = m_clipRect;
    const double x = e->position().x(), y = e->position().y();
    const double W = width(), H = height();
    // The first match wins, and each handle reaches 12 to either side, ends included. On a 100 ×
    // 100 widget (50, 50) is a move, but on a 20 × 20 one the centre (10, 10) already takes the
    // bottom-left handle. A press that matches nothing stays TouchNone and drags nothing.
    if (near(x, 4) && near(y, H - 4))
        m_touchPositon = TouchBottomLeft;
    else if (near(x, 4) && near(y, H / 2))
        m_touchPositon = TouchLeft;
    else if (near(x, 4) && near(y, 4))
        m_touchPositon = TouchTopLeft;
    else if (near(x, W / 2) && near(y, 4))
        m_touchPositon = TouchTop;
    else if (near(x, W - 4) && near(y, 4))
        m_touchPositon = TouchTopRight;
    else if (near(x, W - 4) && near(y, H / 2))
        m_touchPositon = TouchRight;
    else if (near(x, W - 4) && near(y, H - 4))
        m_touchPositon = TouchBottomRight;
    else if (near(x, W / 2) && near(y, H - 4))
        m_touchPositon = TouchBottom;
    else if (4 < x && x < W - 4 && 4 < y && y < H - 4)
        m_touchPositon = TouchMove;
}

void KFCropImageView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!parentWidget() || !m_editabled || !m_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    const QPointF d = mapToParent(e->position()) - m_startPoint;
    const double ox = m_originRect.x(), oy = m_originRect.y(), ow = m_originRect.width(), oh = m_originRect.height();
    const double Sw = parentWidget()->width(), Sh = parentWidget()->height();
    QRectF r;
    unsigned code = m_touchPositon;
    // Without a height there is no aspect ratio to keep: such a box only moves.
    if (oh <= 0 && code != TouchNone)
        code = TouchMove;
    if (code == TouchNone)
        return;
    if (code == TouchMove) {
        // The box may leave the parent until it just touches its edge from outside: 100 wide in a
        // parent of 640, x runs from -100 to 640.
        r = QRectF(std::clamp(ox + d.x(), -ow, Sw), std::clamp(oy + d.y(), -oh, Sh), ow, oh);
    } else {
        const double ratio = ow / oh;
        double w = 0, h = 0;
        const bool leftSide = code == TouchBottomLeft || code == TouchLeft || code == TouchTopLeft;
        const bool rightSide = code == TouchTopRight || code == TouchRight || code == TouchBottomRight;
        // Corners follow the horizontal movement alone, like the side handles, and the height
        // comes from the ratio. A 200 × 100 box pulled 50 to the right by its top-left corner
        // becomes 150 × 75.
        if (leftSide || rightSide) {
            w = std::max(leftSide ? ow - d.x() : ow + d.x(), 1.0);
            h = w / ratio;
            // Keeps the height at 1 or more without losing the aspect: at ratio 2, width 1 would
            // give height 0.5, so the box becomes 2 × 1.
            if (h <= 1) {
                h = 1;
                w = ratio;
            }
        } else {
            h = std::max(code == TouchTop ? oh - d.y() : oh + d.y(), 1.0);
            w = h * ratio;
        }
        double x = ox, y = oy;
        // A corner drag holds the opposite corner; an edge drag holds the opposite edge and stays
        // centred on the other axis. In the 150 × 75 example the origin moves by (50, 25), leaving
        // the bottom-right corner in place.
        switch (code) {
        case TouchBottomLeft: x = ox + ow - w; y = oy; break;
        case TouchLeft: x = ox + ow - w; y = oy + (oh - h) / 2; break;
        case TouchTopLeft: x = ox + ow - w; y = oy + oh - h; break;
        case TouchTopRight: x = ox; y = oy + oh - h; break;
        case TouchRight: x = ox; y = oy + (oh - h) / 2; break;
        case TouchBottomRight: x = ox; y = oy; break;
        case TouchTop: x = ox + (ow - w) / 2; y = oy + oh - h; break;
        case TouchBottom: x = ox + (ow - w) / 2; y = oy; break;
        default: break;
        }
        r = QRectF(x, y, w, h);
    }
    setClipRect(r);
}

void KFCropImageView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Cleared before the delegate is called and even when nothing is reported, so later moves
    // cannot continue this drag.
    const bool pressed = std::exchange(m_pressed, false);
    // A click selects the box and changes nothing: only a press that moved or
    // resized it reports its place (read back, an unmoved place could differ
    // from the layer's in the last bits).
    if (pressed && m_editabled && mDelegate && m_clipRect != m_originRect)
        mDelegate->cropImageViewClipRectChanged(this, m_clipRect);
}
