#pragma once
// KFCropTextView: the box of one text layer of a text template over the
// preview. It shows the layer's text in a rich-text editor (typing included),
// and while editable draws a dashed border with eight grips, moves with the
// mouse and resizes a text layer by changing its font size, so that the text
// always fills the box. The box keeps inside the picture (its parent), as the
// layer's caption is drawn (KFSubtitleTemplate::keepInPicture): grown past an
// edge it comes back inside, and a text taller than the picture is shown
// smaller. (A drag may still leave its place partly outside; its caption is then
// drawn inside all the same, and so are the box and its text while it draws the
// caption.) A turned layer is shown turned about the box's centre.
//
// The box's frame is where its clip rectangle is shown, grown by 4 on every side. Coordinates
// are its parent's (the overlay), y growing downward.

#include "KFRichTextView.h"
#include "KFSubtitleModels.h"

#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class KFCropTextView;
class QMouseEvent;

// Every method optional.
class KFCropTextViewDelegate {
public:
    virtual ~KFCropTextViewDelegate() = default;
    virtual void cropTextViewClipRectChanged(KFCropTextView*, const QRectF&) {}
    virtual void cropTextViewContentTextChanged(KFCropTextView*, const QString&) {}
    virtual void cropTextViewFontChanged(KFCropTextView*, const QFont&) {}
    virtual void cropTextViewMouseDown(KFCropTextView*, QMouseEvent*) {}
};

class KFCropTextView : public QWidget, public KFRichTextViewDelegate {
    Q_OBJECT
public:
    // Grips of a press.
    enum Touch { TouchNone = 0, TouchMove = 1, TouchBottomLeft, TouchLeft, TouchTopLeft, TouchTop, TouchTopRight,
                 TouchRight, TouchBottomRight, TouchBottom };
    // Text boxes are never asked for a height below this.
    static constexpr double kMinTextHeight = 16;

    explicit KFCropTextView(QWidget* parent = nullptr);
    ~KFCropTextView() override;

    unsigned touchPositon() const { return m_touchPositon; }
    void setTouchPositon(unsigned t) { m_touchPositon = t; }
    qint64 viewTag() const { return m_viewTag; }
    void setViewTag(qint64 tag) { m_viewTag = tag; }
    KFCropTextViewDelegate* mDelegate = nullptr;

    void setImageFilePath(const QString& path);
    QLabel* imageView();
    KFRichTextView* richTextView() const { return m_richTextView; }

    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF& r);
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);

    KFSubtitleTextModel* textModel() const { return m_textModel.get(); }
    void setTextModel(const KFSubtitleTextModelPtr& layer);
    // Points drawn in the box per point of the layer's own font size (1 at
    // first): the box shows the layer at the size of its place on the preview,
    // while the layer keeps the size it was given.
    double fontScale() const { return m_fontScale; }
    void setFontScale(double scale) { m_fontScale = scale > 0 ? scale : 1.0; }
    // On: the box lies on the picture (its parent) and its editor draws the
    // caption's layout for the box, as the caption's pictures draw it.
    void setDrawsCaption(bool on);
    bool editabled() const { return m_editabled; }
    void setEditabled(bool on);
    bool isNotSendDelegate() const { return m_isNotSendDelegate; }
    void setIsNotSendDelegate(bool on) { m_isNotSendDelegate = on; }

    QString contentText() const { return m_contentText; }
    void setContentText(const QString& s);
    QFont font() const { return m_font; }
    void setFont(const QFont& f);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& c);
    void setIsBold(bool on);
    void setIsItalic(bool on);
    void setIsUnderLine(bool on);
    unsigned textAlignment() const { return m_textAlignment; }
    void setTextAlignment(unsigned a);
    qint64 borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qint64 w);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& c);
    void setHasShadow(bool on);
    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF& s);
    void setShadowBlurRadius(double r);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& c);
    double textAlpha() const { return m_textAlpha; }
    void setTextAlpha(double a);
    double angle() const { return m_angle; }
    void setAngle(double degrees);
    double heightPercentage() const;

    // The font of a text layer at a size, as the box and the caption
    // pictures use it (a size in points of 72 per inch: one unit each).
    static QFont layerFont(const QString& family, double size);

    // Text editor reports.
    void richTextViewContentTextChanged(KFRichTextView*, const QString& text) override;
    void richTextViewFontChanged(KFRichTextView*, const QFont& font) override;
    void richTextViewFrameChanged(KFRichTextView*, const QRect& frame) override;
    void richTextViewEndEdit(KFRichTextView*) override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Places the widget: its frame, or the bounds of the turned frame.
    void applyGeometry();
    // Where a clip rectangle is shown: while the box draws the caption, where
    // the caption is drawn (KFSubtitleTemplate::keepInPicture); else as it is.
    QRectF shownRect(const QRectF& r) const;
    // The largest size of the shown text (now `shown`, `over` times too large for
    // the picture) at which its box is no taller than `height`.
    double sizeToFit(double shown, double over, double height) const;
    // A point of the widget in the unturned frame's own coordinates.
    QPointF toFrame(const QPointF& widgetPoint) const;

    unsigned m_touchPositon = TouchNone;
    QPointF m_startPoint;
    QRectF m_originRect;
    qint64 m_viewTag = 0;
    QString m_imageFilePath;
    QLabel* m_imageView = nullptr;
    KFRichTextView* m_richTextView = nullptr;
    QRectF m_clipRect;
    QRectF m_frame;
    KFSubtitleTextModelPtr m_textModel;
    bool m_editabled = false;
    bool m_isNotSendDelegate = false;
    bool m_drawsCaption = false;
    QSizeF m_textSize;  // the text's size the box was last fitted to
    double m_fontScale = 1;
    bool m_pressed = false;
    int m_clickCount = 0;

    QString m_contentText;
    QFont m_font;
    QColor m_fontColor;
    bool m_isBold = false;
    bool m_isItalic = false;
    bool m_isUnderLine = false;
    unsigned m_textAlignment = 0;
    qint64 m_borderWidth = 0;
    QColor m_borderColor;
    bool m_hasShadow = false;
    QSizeF m_shadowOffset;
    double m_shadowBlurRadius = 0;
    QColor m_shadowColor;
    double m_textAlpha = 1;
    double m_angle = 0;
};
