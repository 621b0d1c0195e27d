#pragma once
// KFTextField: the box of one free caption over the preview, a child of the
// caption layer (KFTextBgView). While its caption is edited the box is shown
// and draws the caption itself (text with its style, or its picture), the
// edited box with an orange dashed frame and eight handles, turned by the
// caption's angle; the engine caption is hidden meanwhile. When editing ends
// the box draws itself into a PNG, hides, and the engine shows that picture
// (or the caption's own picture) at the box's place.
//
// Frames are kept in full precision in the layer's coordinates, y growing
// upward from its bottom-left corner; the widget geometry is derived from
// them. The box never moves itself: it reports presses, drags and releases
// as "MouseDownNotification", "MouseDraggedNotification" and
// "MouseUpNotification" (the box under "obj", the pointer's global position
// under "globalPosition") and the layer moves it.
//
// The header is not named after the class: the shared controls already have
// a KFTextField.h (the text field base), and both folders are on the include
// path.

#include "SubtitleParam.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class KFTextField : public QWidget {
    Q_OBJECT
public:
    explicit KFTextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~KFTextField() override;

    // The caption's current parameters, the copy taken when the box became
    // the edited one, and the parameters at the start of the current edit.
    const SubtitleParamPtr& param() const { return m_param; }
    void setParam(const SubtitleParamPtr& p) { m_param = p; }
    void setOldparam(const SubtitleParamPtr& p) { m_oldparam = p; }
    const SubtitleParamPtr& orignparam() const { return m_orignparam; }
    void setOrignparam(const SubtitleParamPtr& p) { m_orignparam = p; }

    bool isVisable() const { return m_isVisable; }
    // Editing face (true: shown, engine caption hidden) or engine face.
    void setIsVisable(bool v);
    void setIsShowContent(bool on);
    bool isShowBorder() const { return m_isShowBorder; }
    void setIsShowBorder(bool on);
    void setIsNeed(bool on) { m_isNeed = on; }
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& c) { m_shadowColor = c; }
    QColor bordColor() const { return m_bordColor; }
    float angle() const { return m_angle; }
    void setAngle(float a) { m_angle = a; }
    int alignmentType() const { return m_alignmentType; }

    // The caption text the box draws.
    QString contentText() const { return m_contentText; }
    void setContentText(const QString& s) { m_contentText = s; }

    // The frame in the layer's y-upward coordinates, and the box in its own
    // coordinates (origin 0, 0 and the frame's size).
    QRectF frame() const { return m_frame; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    void setFrame(const QRectF& frame);
    // Degrees the box is drawn turned clockwise: the caption's angle (plus 90
    // for vertical text) while the frame shows, else 0.
    double turnDegrees() const;

    // Lays the box out again from param for `text` (keeping its centre) and
    // redraws; a hidden box without an engine caption takes a snapshot.
    void changeAction(const QString& text);
    void changeAndDisplay(const QString& text);
    // Ends editing; `changed` makes a new picture and a new engine caption,
    // otherwise the existing caption is moved to the record's place and shown.
    void disEdit(bool changed);
    // Draws the box into a new PNG, writes its place into param (from the
    // frame and the layer's size) and moves the engine caption; hides the box.
    void saveResultImage();
    void saveImage(const QImage& image);
    // Creates the record's engine caption afresh on the shared preview composition.
    static void addToVirualVideo(SubtitleParam& p);
    // Cancel and undo: the box takes `p` (keeping the live engine caption
    // handle), lays out again and ends editing with a new picture.
    void restoreParam(const SubtitleParamPtr& p);

    // The box's drawing of its bounds, at one pixel per point; editing marks
    // (frame and handles) only when asked.
    QImage renderImage(bool withMarks) const;
    // The place of a frame in fractions of a layer, measured from its top left.
    static SLIDE_RECT edgesFor(const QRectF& frame, const QSizeF& layer);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void placeWidget();
    void post(const QString& name, const QPointF& globalPos);
    void drawContent(QPainter& p, const QSizeF& size, bool withMarks) const;
    void drawText(QPainter& p, const QSizeF& size) const;
    QSizeF layerSize() const;

    SubtitleParamPtr m_param;
    SubtitleParamPtr m_oldparam;
    SubtitleParamPtr m_orignparam;
    bool m_isVisable = false;
    bool m_isShowContent = false;
    bool m_isShowBorder = false;
    bool m_isNeed = false;
    QColor m_shadowColor = Qt::red;
    QColor m_bordColor;
    float m_angle = 0;
    int m_alignmentType = 0;
    QString m_contentText;
    QRectF m_frame;
    QPointF m_downPoint;
};
