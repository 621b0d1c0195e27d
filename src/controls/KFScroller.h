#pragma once
// KFScroller: the thin dark scroll bar of the scrolling panels. Every KFScroller
// is lineWidth() thick (10 unless changed, one value for the whole application),
// draws its track in RGB(25, 25, 25) and a rounded knob (radius 5) in color(),
// has no arrow buttons and is always fully opaque. Install it with
// scrollArea->setVerticalScrollBar(new KFScroller) (or horizontal). With both bars
// shown, give the area a dark corner widget too (setCornerWidget), or the corner
// between them shows the window colour.

#include "KFLayer.h"

#include <QColor>
#include <QScrollBar>
#include <QTimer>

class KFScroller : public QScrollBar, public KFLayerHost {
    Q_OBJECT
public:
    explicit KFScroller(QWidget* parent = nullptr);
    explicit KFScroller(Qt::Orientation o, QWidget* parent = nullptr);

    static double lineWidth();
    static void setLineWidth(double w);
    // Every control size and style gives lineWidth().
    static double scrollerWidthForControlSize(int controlSize = 0, int scrollerStyle = 0);
    // True only for KFScroller itself, false for any subclass.
    virtual bool isCompatibleWithOverlayScrollers() const;

    QColor color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; update(); }
    double alphaValue() const { return m_alpha; }
    // Whether a fade-out is pending (it changes nothing when it runs).
    bool fadeOutPending() const { return m_fadeTimer.isActive(); }

    // The knob's rectangle in the scroller (before the drawing adjustments).
    QRectF knobRect() const;
    // The drawing adjustments: a negative y becomes 0 with height 10, a negative x
    // becomes 0 with width 10.
    static QRectF knobRectForDrawing(QRectF k);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void sliderChange(SliderChange change) override;
    void layerDidChange() override { update(); }

private:
    void commonInitializer();
    void fadeOut() {}
    double trackLength() const;
    double knobLength() const;

    QColor m_color;
    double m_alpha = 1.0;
    QTimer m_fadeTimer;
    bool m_dragging = false;
    double m_dragOffset = 0;
    static double s_lineWidth;
};
