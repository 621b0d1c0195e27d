#pragma once
// The rectangle that the crop, zoom-region and mosaic editors move and resize
// over a still picture of a clip: a dashed outline with eight square handles,
// moved from inside and resized from a handle, freely or at a fixed width to
// height ratio. It never leaves its superview and never gets narrower or
// lower than 16 points (through a top or bottom handle at a fixed ratio below
// 1 the width follows the ratio). It works in its superview's points, origin
// top left; owners convert.
//
// The press and drag rules are pure functions (KFCropBox::grab, drag, fit) so
// that they can be read and checked apart from the events.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class KFCropBoxView;

class KFCropBoxViewDelegate {
public:
    virtual ~KFCropBoxViewDelegate() = default;
    // Every press, selected or not, after the grab is decided.
    virtual void kf_cropBoxViewMouseDown(KFCropBoxView*, const QRectF&) {}
    // Every drag step of a selected box whose press grabbed something.
    virtual void kf_cropBoxViewMouseDragged(KFCropBoxView*, const QRectF&) {}
    // The release of a selected box, and the end of every refit to the ratio.
    virtual void kf_cropBoxViewMouseUp(KFCropBoxView*, const QRectF&) {}
};

namespace KFCropBox {

// What a press grabbed.
enum Grip : unsigned {
    GripNone = 0,
    GripMove = 1,
    GripBottomLeft = 2,
    GripLeft = 3,
    GripTopLeft = 4,
    GripTop = 5,
    GripTopRight = 6,
    GripRight = 7,
    GripBottomRight = 8,
    GripBottom = 9,
};

inline constexpr double kMargin = 4;      // between the view's frame and the box
inline constexpr double kMinSide = 16;
inline constexpr double kGripReach = 12;

// The grip of a press at p in the view's own coordinates, for a view of size
// `view` (the box grown by kMargin on every side).
Grip grab(QPointF p, QSizeF view);

struct Drag {
    Grip grip = GripNone;
    QPointF delta;         // pointer now minus the press, superview points
    QRectF origin;         // the box at the press
    QSizeF bounds;         // the superview's size
    bool freedom = false;  // false: keep `ratio`
    double ratio = 0;      // width / height; 0 (or not finite) keeps the box free
};
// The box after a drag step (the origin for GripNone).
QRectF drag(const Drag& d);

// The largest rectangle of width / height `ratio` inside r keeping its top-left
// corner; r itself for a ratio of 0 or an empty r.
QRectF fit(const QRectF& r, double ratio);

} // namespace KFCropBox

class KFCropBoxView : public QWidget {
    Q_OBJECT
public:
    // The frame is the box grown by the margin; an empty frame gives an empty box.
    explicit KFCropBoxView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    KFCropBoxViewDelegate* mDelegate = nullptr;
    int64_t viewTag = 0;

    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF& r);
    // The view's frame; the box is the frame shrunk by the margin.
    void setFrame(const QRectF& frame);
    bool freedom() const { return m_freedom; }
    // Switching to a fixed ratio refits the box at once.
    void setFreedom(bool freedom);
    double aspectRatio() const { return m_aspectRatio; }
    // Stores only: the box is refitted at the next setFreedom or press.
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }
    bool isCenterTransparent() const { return m_isCenterTransparent; }
    void setIsCenterTransparent(bool v) { m_isCenterTransparent = v; }
    bool isSeleted() const { return m_isSeleted; }
    void setIsSeleted(bool v);
    unsigned touchPositon() const { return m_touchPositon; }

    // Fits the box to the ratio keeping its top-left corner, then reports the
    // release; nothing while free, without a ratio, a superview or an area.
    void refreshNoFreedomClipRect();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRectF m_clipRect;
    bool m_freedom = false;
    double m_aspectRatio = 0;
    bool m_isCenterTransparent = true;
    bool m_isSeleted = true;
    unsigned m_touchPositon = 0;
    QPointF m_startPoint;
    QRectF m_originRect;
};
