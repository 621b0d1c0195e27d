#pragma once
// KFStepper: the small up/down arrow control beside a number field. A click on the
// upper half adds increment, on the lower half subtracts it, within min..max
// (wrapping when valueWraps). Emits valueChanged() after each step (its action).
// A press held down repeats. A field's outside-click test spares steppers that
// share the field's parent.

#include "KFLayer.h"

#include <QTimer>
#include <QWidget>

class KFStepper : public QWidget, public KFLayerHost {
    Q_OBJECT
public:
    explicit KFStepper(QWidget* parent = nullptr);

    double minValue() const { return m_min; }
    void setMinValue(double v);
    double maxValue() const { return m_max; }
    void setMaxValue(double v);
    void setIncrement(double v) { m_increment = v; }
    double doubleValue() const { return m_value; }
    int intValue() const { return int(m_value); }
    void setDoubleValue(double v);
    void setIntValue(int v) { setDoubleValue(v); }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    QSize sizeHint() const override { return {13, 22}; }

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void layerDidChange() override { update(); }

private:
    void step();
    double m_min = 0, m_max = 59, m_increment = 1, m_value = 0;
    bool m_wraps = false;
    int m_tag = 0;
    int m_pressed = 0; // +1 up, -1 down
    QTimer m_repeat;
};
