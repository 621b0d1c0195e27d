#pragma once
// The holder of one engine preview view. The engine's view is pinned into it
// edge to edge by a zero-margin layout, so layers laid over the holder paint
// over the picture. Presses go on to the preview canvas; drags stop here.
#include <QRectF>
#include <QWidget>

class QVBoxLayout;

class BaseVideoView : public QWidget {
    Q_OBJECT
public:
    explicit BaseVideoView(QWidget* parent = nullptr);

    // The frame in fractional points; the widget gets it rounded.
    QRectF frameF() const { return m_frame; }
    void setFrameF(const QRectF& frame);

    // Removes every view the holder shows and pins
    // `view` in their place; null leaves the holder empty.
    void hostView(QWidget* view);
    QWidget* hostedView() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QVBoxLayout* m_layout;
    QRectF m_frame;
};
