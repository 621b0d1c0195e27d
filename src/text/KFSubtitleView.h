#pragma once
// KFSubtitleView: a free-standing view that places one caption, a picture or a
// line of text, inside a crop rectangle laid over a host view. It marks the
// rectangle with four invisible edge views, a white dashed frame and, for a
// picture, blue handles; draws the caption into it with a transparency; hands
// a rendered image of a text caption to its delegate on every draw; and lets
// the user move and resize the rectangle with the mouse (KFSubtitleView+Mouse).
//
// The view's own coordinates grow upward from its bottom-left corner: every
// rectangle and point of its interface is in those units. The edge views are
// the lasting form of the rectangle: every draw reads `cliprect` back from
// them, so operations that only set `cliprect` (the crop types, setclipEDGE,
// ChangeclipEDGE and the constructors) last until the next draw.
//
// No part of the editor creates it; it is offered as a component.

#include "KFCropTmpView.h"
#include "FlippedViews.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class KFSubtitleView;

// Every method is optional: the defaults do nothing.
class KFSubtitleViewDelegate {
public:
    virtual ~KFSubtitleViewDelegate() = default;
    // A press while enabled; rect is the zero rectangle.
    virtual void actionMouseMoveBeginForViewBlock(KFSubtitleView*, const QRectF& /*rect*/) {}
    // After each drag step, with `cliprect` in points.
    virtual void actionMouseMovedForViewBlock(KFSubtitleView*, const QRectF& /*rect*/) {}
    // A release while enabled, with `cliprect` as fractions of the frame.
    virtual void actionMouseMoveEndForViewBlock(KFSubtitleView*, const QRectF& /*rect*/) {}
    // Every draw of a text caption: the label rendered to an image.
    virtual void DreawImage(const QImage& /*image*/) {}
};

class KFSubtitleView : public KFView {
    Q_OBJECT
public:
    enum CaptionType { PictureCaption = 2, TextCaption = 4 };
    // Grab codes of a press.
    enum Grab {
        GrabNone = 0,
        GrabTopLeft = 1,
        GrabTopRight = 2,
        GrabBottomLeft = 3,
        GrabBottomRight = 4,
        GrabLeft = 5,
        GrabRight = 6,
        GrabTop = 7,
        GrabBottom = 8,
        GrabMove = 9,
    };

    // A view of the given frame (in its parent's coordinates), the rectangle
    // covering it.
    explicit KFSubtitleView(const QRectF& frame, QWidget* parent = nullptr);
    // A view over the whole of `host` (added to it), the rectangle a centred
    // square; the reference frame stays zero until setFrameRect.
    KFSubtitleView(QWidget* host, bool freedom);
    ~KFSubtitleView() override;

    KFSubtitleViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(KFSubtitleViewDelegate* d) { m_delegate = d; }

    int scale_Type() const { return m_scaleType; }
    void setScale_Type(int t);
    void setCropType(int t);

    QImage subtitle() const { return m_subtitle; }
    void setSubtitle(const QImage& picture);
    QString subtitleString() const { return m_subtitleString; }
    void setSubtitleString(const QString& s);
    void setSubtitleFont(const QFont& f) { m_subtitleFont = f; }
    // White when never set.
    void setSubtitleColor(const QColor& c) { m_subtitleColor = c; }
    // Transparency in percent.
    void setSubtitleAlph(int percent);
    int type() const { return m_type; }
    void setType(int t);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool freedom() const { return m_freedom; }

    void setFrameRect(const QRectF& r);
    void setVideoSize(const QSizeF& s) { m_videoSize = s; }
    void setClipRect(const QRectF& r);
    void ChangeclipEDGE(float x1, float x2, float y1, float y2);

    QRectF getclipRectFrame() const { return m_cliprect; }
    double getclipRectScale() const;
    QRectF getclipRect() const;
    QRectF getPercentImageClipRect() const;
    QRectF getPercentTextClipRect() const;
    QRectF getCheckClipRect(const QRectF& r) const;
    // Renders a view to an image (QWidget::grab); makes "RootDir" in the
    // user's Videos folder first.
    static QImage viewToImage(QWidget* v);

    // Hides or shows the view, and for either value paints its layer red at
    // half opacity.
    void setHidden(bool hidden);


    // One drag step of the video-aspect mode, with the clamped pointer.
    void mouseMove(const QPointF& p);
    int moveTouchPoint() const { return m_moveTouchPoint; }

    // Conversions between the view's upward coordinates and Qt's.
    QPointF toView(const QPointF& qtPoint) const { return {qtPoint.x(), height() - qtPoint.y()}; }
    QRectF toQt(const QRectF& r) const { return {r.x(), height() - r.y() - r.height(), r.width(), r.height()}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void initView(const QRectF& frame);
    void redisplay();
    // Lays the edge views out around a rectangle (L, B, R, T).
    void layoutEdges(const QRectF& r);
    void layoutEdges(double L, double B, double R, double T) { layoutEdges(QRectF(L, B, R - L, T - B)); }
    // The rectangle the edge views hold now.
    QRectF edgesRect() const;
    bool hasContent() const;
    bool inClipRect(const QPointF& p) const;
    // The mouse steps (KFSubtitleView+Mouse.cpp).
    void press(const QPointF& p);
    void drag(const QPointF& p);
    void hover(const QPointF& p);
    void releaseAt();
    void moveBy(const QPointF& p);
    void freeStep(double px, double py);
    bool aspectStep(double px, double py);

    KFSubtitleViewDelegate* m_delegate = nullptr;
    int m_scaleType = 0;
    QImage m_subtitle;
    QYTextFiledCenter* m_subtitleLb = nullptr;
    QString m_subtitleString;
    QFont m_subtitleFont;
    QColor m_subtitleColor;
    int m_subtitleAlph = 0;
    int m_type = 0;
    bool m_enabled = true;
    float m_orginY = 0;

    QRectF m_cliprect;
    QRectF m_stringRect;
    QRectF m_oFrame;
    QSizeF m_videoSize;
    bool m_freedom = false;
    QString m_textStr;
    KFCropTmpView* m_leftView = nullptr;
    KFCropTmpView* m_topView = nullptr;
    KFCropTmpView* m_rightView = nullptr;
    KFCropTmpView* m_bottomView = nullptr;

    int m_moveTouchPoint = 0;
    QPointF m_touchPoint, m_touchBeginPoint;
    bool m_isTouchPointInClipRect = false;
    float m_left = 0, m_bottom = 0;
    bool m_pressed = false;
};
