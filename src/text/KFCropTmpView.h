#pragma once
// Two small views of the free-standing caption view (KFSubtitleView):
//  QYTextFiledCenter: the label that shows a caption's text. It draws its text
//    in its bounds with its font and colour only: never a background, a border
//    or a selection, whatever it was given.
//  KFCropTmpView: a plain view filled with one colour (none by default); the
//    caption view lays four of them out as the bands around its crop
//    rectangle. The colour fills the view's own layer (a colour of opacity 0
//    makes it clear, leaving what lies behind it showing); a new colour shows
//    at the next redraw its owner asks for.

#include <QColor>
#include <QLabel>
#include <QMutex>
#include <QRectF>
#include <QWidget>

class QPaintDevice;

class QYTextFiledCenter : public QLabel {
    Q_OBJECT
public:
    explicit QYTextFiledCenter(QWidget* parent = nullptr);

    // The device of the last draw.
    QPaintDevice* context() const { return m_context; }
    // Kept for the owner; drawing does not use it.
    void setOringeY(double y) { m_oringeY = y; }

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& c);
    // The background colour and its switch are kept but never drawn.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c) { m_backgroundColor = c; }
    void setDrawsBackground(bool on) { m_drawsBackground = on; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPaintDevice* m_context = nullptr;
    double m_oringeY = 0;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor;
    bool m_drawsBackground = false;
};

class KFCropTmpView : public QWidget {
    Q_OBJECT
public:
    explicit KFCropTmpView(QWidget* parent = nullptr);

    QColor backgroundColor() const;
    // Does not redraw by itself.
    void setBackgroundColor(const QColor& c);

    // The frame in the owner's coordinates with y growing upward, kept in
    // full precision (the widget's own geometry is whole pixels). Widths and
    // heights may be negative while the owner's rectangle reaches off it.
    QRectF frameRect() const { return m_frame; }
    void setFrameRect(const QRectF& r);
    // Places the widget for an owner of the given height.
    void applyFrame(double ownerHeight);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    mutable QMutex m_colorLock;
    QColor m_backgroundColor;
    QRectF m_frame;
};
