#pragma once
// Slider cells: how a slider draws its bar and knob.
//  KFSliderCell      the plain platform-like look (grey bar, blue fill, white knob).
//  VideoSliderCell   flat: 3-thick bar 0x525252, fill and 12x12 knob 0x167eff;
//                    the knob only while the slider is highlighted.
//  RulerSliderCell   the same drawing, grey: fill and 10x10 knob 0x9d9d9d.
//  LADSliderCell     vertical flat bar, knob always drawn.
//  RSSliderCells     vertical, a fixed 110-point bar, light grey with a green fill.
// The fraction used for drawing is (value - min) / (max - min), 0 when max == min.

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;
class KFSliderControl;

class KFSliderCell {
public:
    KFSliderCell();
    virtual ~KFSliderCell() = default;

    QColor sliderProgressColor, sliderBackgroundColor, sliderKnobColor;
    double sliderHeight = 4;     // bar thickness
    double sliderBarRadius = 2;
    double sliderKnobWidth = 16, sliderKnobHeight = 16;
    // The vertical cells call the thickness "weight".
    double sliderWeight() const { return sliderHeight; }

    // The filled part as computed by the last bar drawing.
    QRectF leftBarRect() const { return m_leftBarRect; }

    virtual void drawBarInside(QPainter& p, const QRectF& rect, bool flipped);
    virtual void drawKnob(QPainter& p, const QRectF& knobRect);
    // The knob's size as the slider lays it out.
    virtual QSizeF knobSize() const { return {sliderKnobWidth, sliderKnobHeight}; }
    virtual double barThickness() const { return sliderHeight; }
    virtual bool isVertical() const { return false; }

    void setControlView(KFSliderControl* c) { m_control = c; }

protected:
    double fraction() const;
    KFSliderControl* m_control = nullptr;
    QRectF m_leftBarRect;
};

class VideoSliderCell : public KFSliderCell {
public:
    VideoSliderCell();
    void drawBarInside(QPainter& p, const QRectF& rect, bool flipped) override;
    void drawKnob(QPainter& p, const QRectF& knobRect) override;
    // Where drawKnob() puts the knob now (from leftBarRect).
    QRectF knobDrawRect() const;
};

class RulerSliderCell : public VideoSliderCell {
public:
    RulerSliderCell();
};

class LADSliderCell : public KFSliderCell {
public:
    LADSliderCell();
    void drawBarInside(QPainter& p, const QRectF& rect, bool flipped) override;
    void drawKnob(QPainter& p, const QRectF& knobRect) override;
    bool isVertical() const override { return true; }
    QRectF currentKnobRect;
};

class RSSliderCells : public KFSliderCell {
public:
    void drawBarInside(QPainter& p, const QRectF& rect, bool flipped) override;
    bool isVertical() const override { return true; }
};
