#pragma once
// The selection box over the preview picture: a dashed white rectangle with
// eight blue handles. A press decides what it grabbed (the inside, a handle or
// nothing); drags then move or resize the box, every step computed from the
// rectangle and the point of the press; the delegate hears down, drag and up.
//
// The view covers the whole picture; clipRect is in its own coordinates
// (origin top left, y down). Everything outside the box is transparent. The
// pointer over the box shows what a press there would grab.
//
// Before its own work a press or a double click is passed on to the views
// under the box (the parent chain, as for any unhandled press), so that the
// preview canvas selects a clip first and the box then tests the press
// against the rectangle the canvas left.

#include <QPointF>
#include <QRectF>
#include <QWidget>

class CropBoxView;
class QMouseEvent;

// What a press grabbed.
enum CropBoxTouchPosition : unsigned long long {
    CropBoxTouchNone = 0,
    CropBoxTouchInside = 1,
    CropBoxTouchTopLeft = 2,
    CropBoxTouchLeft = 3,
    CropBoxTouchBottomLeft = 4,
    CropBoxTouchBottom = 5,
    CropBoxTouchBottomRight = 6,
    CropBoxTouchRight = 7,
    CropBoxTouchTopRight = 8,
    CropBoxTouchTop = 9,
};

class CropBoxViewDelegate {
public:
    virtual ~CropBoxViewDelegate() = default;
    // After every press, once touchPositon is set.
    virtual void cropBoxViewMouseDown(CropBoxView*, QMouseEvent*) {}
    // After each drag step that changed clipRect.
    virtual void cropBoxViewMouseDragged(CropBoxView*, QMouseEvent*) {}
    // At every release.
    virtual void cropBoxViewMouseUp(CropBoxView*, QMouseEvent*) {}
};

class CropBoxView : public QWidget {
    Q_OBJECT
public:
    // A coordinate is "near" a handle within this many points.
    static constexpr double kGrabReach = 10.0;
    // A moved box keeps this much of itself inside the view on each axis.
    static constexpr double kMoveMargin = 5.0;
    // A press whose pointer stays this close (points, each way) to where it
    // went down is a click: the box does not move.
    static constexpr double kClickSlop = 3.0;

    explicit CropBoxView(QWidget* parent = nullptr);
    CropBoxView(const QRect& frame, QWidget* parent);

    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF& r);
    bool freedom() const { return m_freedom; }
    // A box over a turned layer: the outline is drawn as the layer lies, a
    // rectangle of width-to-height `aspect` turned by `angle` degrees inside
    // the box (the grips stay on the box). Angle 0 draws the box itself.
    void setTurn(double angle, double aspect);
    void setFreedom(bool v) { m_freedom = v; }
    unsigned long long touchPositon() const { return m_touchPositon; }
    void setTouchPositon(unsigned long long v) { m_touchPositon = v; }
    CropBoxViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CropBoxViewDelegate* d) { m_delegate = d; }

    // What a press at p grabs on the box `box` (the grab test alone): a grip within
    // kGrabReach, else the box itself within kGrabReach around it (the grips reach out
    // of the box, and so does the box), else nothing.
    static unsigned long long touchPositionAt(const QRectF& box, QPointF p);
    // The pointer's shape over a grab: the arrows of the way it resizes or moves.
    static Qt::CursorShape cursorFor(unsigned long long touch);
    // The box after a drag by (dx, dy) from `origin` with the given grab; the
    // view size limits moves only.
    static QRectF draggedRect(const QRectF& origin, unsigned long long touch, bool freedom,
                              double dx, double dy, QSizeF viewSize);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void passOnToParent(QMouseEvent* e);
    void pressed(QMouseEvent* e);

    QRectF m_originRect;
    QPointF m_startPoint;
    // The pointer has left the click's slop since the press.
    bool m_dragStarted = false;
    bool m_freedom = false;
    double m_turnAngle = 0;
    double m_turnAspect = 0;
    CropBoxViewDelegate* m_delegate = nullptr;
    unsigned long long m_touchPositon = CropBoxTouchNone;
    QRectF m_clipRect;
    // While a press is passed on: the views under the box hid it meanwhile.
    bool m_passingOn = false;
    bool m_hiddenWhilePassingOn = false;
    // The box holds the pointer itself until the release.
    bool m_grabbing = false;
};
