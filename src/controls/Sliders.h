#pragma once
// Sliders.
//  KFSliderControl  the slider base: a value in min..max drawn by a cell; a press
//                   or drag moves the value and emits valueChanged() (its action).
//  VideoSlider      the slider of the whole system: takes over the mouse and
//                   reports press, drag and release with the pointer's fraction of
//                   its width (0..1) to pDelegate; never emits valueChanged() from
//                   the mouse. Follows the mouse only when slideable.
//  RulerSlider      a plain slider with the grey ruler cell.
//  LADSlider        a vertical slider on RGB(53, 53, 53).

#include "KFLayer.h"
#include "SliderCells.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMouseEvent;
class VideoSlider;

class KFSliderControl : public QWidget, public KFLayerHost {
    Q_OBJECT
public:
    explicit KFSliderControl(QWidget* parent = nullptr);
    ~KFSliderControl() override;

    double minValue() const { return m_min; }
    void setMinValue(double v);
    double maxValue() const { return m_max; }
    void setMaxValue(double v);
    double doubleValue() const { return m_value; }
    float floatValue() const { return float(m_value); }
    int intValue() const { return int(m_value); }
    void setDoubleValue(double v);
    void setFloatValue(float v) { setDoubleValue(v); }
    void setIntValue(int v) { setDoubleValue(v); }

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    bool isVertical() const;
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    KFSliderCell* cell() const { return m_cell.get(); }
    void setCell(std::unique_ptr<KFSliderCell> cell);

    // The bar's rectangle handed to the cell, and the base knob rectangle.
    QRectF trackRect() const;
    QRectF knobRect() const;

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void layerDidChange() override { update(); }
    double fraction() const;

private:
    void trackTo(const QPointF& pos);
    double m_min = 0, m_max = 1, m_value = 0;
    bool m_highlighted = false;
    int m_tag = 0;
    std::unique_ptr<KFSliderCell> m_cell;
};

class ProgressSliderDelegate {
public:
    virtual ~ProgressSliderDelegate() = default;
    virtual void actionMouseDownForProgressSliderBlock(QMouseEvent* event, VideoSlider* slider, float progress)
    { (void)event; (void)slider; (void)progress; }
    virtual void actionProgressForProgressSliderBlock(QMouseEvent* event, VideoSlider* slider, float progress)
    { (void)event; (void)slider; (void)progress; }
    virtual void actionMouseUpForProgressSliderBlock(QMouseEvent* event, VideoSlider* slider, float progress)
    { (void)event; (void)slider; (void)progress; }
};

class VideoSlider : public KFSliderControl {
    Q_OBJECT
public:
    // Made in code: not slideable until the owner says so, plain cell.
    explicit VideoSlider(QWidget* parent = nullptr);
    // As laid out in a layout file: slideable, with the blue VideoSliderCell.
    static VideoSlider* fromLayout(QWidget* parent = nullptr);

    float percentage() const { return m_percentage; }
    // Stores the fraction and moves the value to min + (max - min) * p; no report.
    void setPercentage(float p);
    bool slideable() const { return m_slideable; }
    void setSlideable(bool on) { m_slideable = on; }

    ProgressSliderDelegate* pDelegate = nullptr;
    // Stored only; the mouse handling never sends it.
    std::function<void(VideoSlider*)> action;

    // The pointer's fraction of the width, 0..1 (0 for a slider of no width).
    float calculateLength(const QMouseEvent* e) const;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    enum class Phase { Down, Drag, Up };
    void handleMouse(QMouseEvent* e, Phase phase);
    float m_percentage = 0;
    bool m_slideable = false;
};

class RulerSlider : public KFSliderControl {
    Q_OBJECT
public:
    explicit RulerSlider(QWidget* parent = nullptr);
};

class LADSlider : public KFSliderControl {
    Q_OBJECT
public:
    explicit LADSlider(QWidget* parent = nullptr);
};
