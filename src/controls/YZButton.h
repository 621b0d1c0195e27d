#pragma once
// YZButton: the image tool button of the editing toolbar, the edit pages and the
// timeline. Shows defaultImage, and selectedImage while the pointer is inside;
// shows an explanation label (explainString) 5 points under itself while hovered;
// customEnabel dims it to alpha 0.4 but clicks still arrive (owners test the flag).
// No pressed look. A click emits clicked().
//
// YZMouseDownButton: after a click it shows its default image again, even with
// the pointer still over it.

#include "KFLayer.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>

class KFLabel;
class YZButton;

class YZButtonDelegate {
public:
    virtual ~YZButtonDelegate() = default;
    virtual void buttonMouseEnter(YZButton* button) { (void)button; }
    virtual void buttonMouseExited(YZButton* button) { (void)button; }
};

class YZButton : public QPushButton, public KFLayerHost {
    Q_OBJECT
public:
    explicit YZButton(QWidget* parent = nullptr);

    QImage defaultImage() const { return m_defaultImage; }
    void setDefaultImage(const QImage& img) { m_defaultImage = img; } // shows at updateImage()
    QImage selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const QImage& img) { m_selectedImage = img; }
    // The image shown now.
    QImage image() const { return m_image; }
    void setImage(const QImage& img);

    bool mouseIn() const { return m_mouseIn; }
    void setMouseIn(bool in) { m_mouseIn = in; }
    QString explainString() const { return m_explain; }
    void setExplainString(const QString& s) { m_explain = s; }
    // The explanation label, made on first use.
    KFLabel* warningLabel();
    bool customEnabel() const { return m_customEnabel; }
    void setCustomEnabel(bool on);
    double alphaValue() const { return m_alpha; }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    YZButtonDelegate* mDelegate = nullptr;

    void updateImage();
    // Swaps both images by name (e.g. play / pause), then updateImage().
    void changeImage(const QString& defaultName, const QString& moveName);
    // Places the explanation label under the button; shows or hides it when the
    // text is not empty and the button sits in a window. (The first argument is unused.)
    void warningLabelHiddenOrShow(YZButton* button, const QString& text, bool hide);
    // Size of one line of text in the system font of that size (height at most 20).
    static QSizeF measureSinglelineStringSize(const QString& text, int fontSize);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void layerDidChange() override { update(); }
    virtual void mouseEntered();
    virtual void mouseExited();

private:
    QImage m_defaultImage, m_selectedImage, m_image;
    bool m_mouseIn = false;
    QString m_explain;
    QPointer<KFLabel> m_warningLabel;
    bool m_customEnabel = true;
    double m_alpha = 1.0;
    int m_tag = 0;
};

class YZMouseDownButton : public YZButton {
    Q_OBJECT
public:
    using YZButton::YZButton;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
