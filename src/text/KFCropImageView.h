#pragma once
// KFCropImageView: the box of one picture, colour or video layer of a text
// template over the preview. It shows the layer's picture stretched into the
// layer's rectangle; while selected (`editabled`) it draws a dashed white frame
// with eight blue handles, moves with the mouse and resizes keeping its aspect
// ratio, and reports its rectangle to its delegate on every release.
//
// The box's frame is its clip rectangle grown by 4 on every side (the margin
// holds the frame line and the handles). A box of zero height has no aspect
// ratio: it only moves.

#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class KFCropImageView;
class QMouseEvent;

// Both methods optional.
class KFCropImageViewDelegate {
public:
    virtual ~KFCropImageViewDelegate() = default;
    // Every press while the box has a parent, before the box looks at it.
    virtual void cropImageViewMouseDown(KFCropImageView*, QMouseEvent*) {}
    // Every release of a press on the selected box, with its clip rectangle.
    virtual void cropImageViewClipRectChanged(KFCropImageView*, const QRectF&) {}
};

class KFCropImageView : public QWidget {
    Q_OBJECT
public:
    // Grab codes of a press.
    enum Touch { TouchNone = 0, TouchMove = 1, TouchBottomLeft, TouchLeft, TouchTopLeft, TouchTop, TouchTopRight,
                 TouchRight, TouchBottomRight, TouchBottom };

    explicit KFCropImageView(QWidget* parent = nullptr);

    qint64 viewTag() const { return m_viewTag; }
    void setViewTag(qint64 tag) { m_viewTag = tag; }
    KFCropImageViewDelegate* mDelegate = nullptr;

    // A file that cannot be read leaves the picture empty.
    void setImageFilePath(const QString& path);
    QLabel* imageView() const { return m_imageView; }

    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF& r);
    // The frame in the parent (the clip rectangle grown by 4).
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }

    bool editabled() const { return m_editabled; }
    void setEditabled(bool on);

    unsigned touchPositon() const { return m_touchPositon; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }

private:
    qint64 m_viewTag = 0;
    QString m_imageFilePath;
    QLabel* m_imageView = nullptr;
    QRectF m_clipRect;
    QRectF m_frame;
    bool m_editabled = false;
    unsigned m_touchPositon = TouchNone;
    QPointF m_startPoint;
    QRectF m_originRect;
    bool m_pressed = false;
};
