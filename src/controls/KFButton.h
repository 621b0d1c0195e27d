#pragma once
// KFButton: the text button of dialogs and panels, with four looks (normal, hover,
// highlight = pressed, selected). Each look has a corner radius, border width and
// colour, title colour, background colour and optional image. The per-look setters
// only store the value; it shows at the next state change, at setHasBorder(),
// setCanSelected(), or when the button is put into a parent / first polished.
//
// Pointer events (only while the button's window is active for enter/leave):
//   enter -> hover = true, state 1 unless selected
//   leave -> hover = false, state 0 unless selected
//   press -> mouseUp = false, state 2 unless selected, only when enabled
//   release -> mouseUp = true, state 0 unless selected, only when enabled
// A click emits clicked() as any QPushButton (the target/action of the button).
//
// KFButton::checkBox() makes the check-box variant: a square box left of the
// title, ticked state 1, unticked 0; it keeps the same four looks for its title.

#include "KFLayer.h"

#include <QColor>
#include <QImage>
#include <QPushButton>

enum KFButtonState : unsigned {
    KFButtonStateNormal = 0,
    KFButtonStateHover = 1,
    KFButtonStateHighlight = 2,
    KFButtonStateSelected = 3,
};

class KFButton : public QPushButton, public KFLayerHost {
    Q_OBJECT
public:
    explicit KFButton(QWidget* parent = nullptr);
    explicit KFButton(const QString& title, QWidget* parent = nullptr);
    // The check-box form (title left of nothing: box, then title).
    static KFButton* checkBox(const QString& title, QWidget* parent = nullptr);

    void setHasBorder(bool on);

    KFButtonState buttonState() const { return m_buttonState; }
    void setButtonState(KFButtonState state);
    void setButtonState(unsigned state) { setButtonState(static_cast<KFButtonState>(state)); }

    bool selected() const { return m_selected; }
    void setSelected(bool on) { m_selected = on; } // stores only
    bool hover() const { return m_hover; }
    bool mouseUp() const { return m_mouseUp; }

#define KF_STATE_PROP(Type, getter, setter) \
    Type getter() const { return m_##getter; } \
    void setter(const Type& v) { m_##getter = v; }
    KF_STATE_PROP(double, cornerNormalRadius, setCornerNormalRadius)
    KF_STATE_PROP(double, cornerHoverRadius, setCornerHoverRadius)
    KF_STATE_PROP(double, cornerHighlightRadius, setCornerHighlightRadius)
    KF_STATE_PROP(double, cornerSelectedRadius, setCornerSelectedRadius)
    KF_STATE_PROP(double, borderNormalWidth, setBorderNormalWidth)
    KF_STATE_PROP(double, borderHoverWidth, setBorderHoverWidth)
    KF_STATE_PROP(double, borderHighlightWidth, setBorderHighlightWidth)
    KF_STATE_PROP(double, borderSelectedWidth, setBorderSelectedWidth)
    KF_STATE_PROP(QColor, borderNormalColor, setBorderNormalColor)
    KF_STATE_PROP(QColor, borderHoverColor, setBorderHoverColor)
    KF_STATE_PROP(QColor, borderHighlightColor, setBorderHighlightColor)
    KF_STATE_PROP(QColor, borderSelectedColor, setBorderSelectedColor)
    KF_STATE_PROP(QColor, normalColor, setNormalColor)
    KF_STATE_PROP(QColor, hoverColor, setHoverColor)
    KF_STATE_PROP(QColor, highlightColor, setHighlightColor)
    KF_STATE_PROP(QColor, selectedColor, setSelectedColor)
    KF_STATE_PROP(QImage, normalImage, setNormalImage)
    KF_STATE_PROP(QImage, hoverImage, setHoverImage)
    KF_STATE_PROP(QImage, highlightImage, setHighlightImage)
    KF_STATE_PROP(QImage, selectedImage, setSelectedImage)
    KF_STATE_PROP(QColor, backgroundNormalColor, setBackgroundNormalColor)
    KF_STATE_PROP(QColor, backgroundHoverColor, setBackgroundHoverColor)
    KF_STATE_PROP(QColor, backgroundHighlightColor, setBackgroundHighlightColor)
    KF_STATE_PROP(QColor, backgroundSelectedColor, setBackgroundSelectedColor)
#undef KF_STATE_PROP

    // The image last applied by a state change (kept when a later look has none).
    QImage defaultImage() const { return m_defaultImage; }
    // The image the button shows now.
    QImage image() const { return m_image; }
    void setImage(const QImage& img);

    // Title text; setting it (or the font) colours the title with normalColor.
    QString title() const { return text(); }
    void setTitle(const QString& title);
    void setText(const QString& title) { setTitle(title); }
    // Colours the title when it is not empty (an empty title is left alone).
    void setFontColor(const QColor& c);
    // The colour the title is drawn in now.
    QColor titleColor() const { return m_titleColor; }

    // Title alignment: Qt::AlignLeft, Qt::AlignHCenter (default) or Qt::AlignRight.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);

    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // 1 when a check box is ticked, else 0 (plain buttons: 0).
    int state() const { return (m_checkBox && isChecked()) ? 1 : 0; }
    void setState(int s) { if (m_checkBox) setChecked(s != 0); }

    // Lets the keyboard reach the button: it takes focus by Tab and clicks,
    // Enter and Space press it, and a ring shows while it has focus. Off by
    // default (panel buttons leave the focus where it is).
    void setKeyboardFocusable(bool on);
    // The focus ring, for subclasses that paint themselves.
    void paintFocusRing(QPainter& p, const QRectF& bounds) const;

    // Applies the look of a state (see the class comment); public for owners.
    void updateButtonApperaceWithState(KFButtonState state);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void layerDidChange() override { update(); }

private:
    void commonInitialize();
    void enterButton();
    void leaveButton();

    bool m_canSelected = false;
    bool m_hasBorder = false;
    KFButtonState m_buttonState = KFButtonStateNormal;
    bool m_selected = false;
    bool m_hover = false;
    bool m_mouseUp = false;
    bool m_checkBox = false;
    bool m_keyboardFocusable = false;
    int m_tag = 0;
    Qt::Alignment m_alignment = Qt::AlignHCenter;

    double m_cornerNormalRadius = 0, m_cornerHoverRadius = 0, m_cornerHighlightRadius = 0,
           m_cornerSelectedRadius = 0;
    double m_borderNormalWidth = 0, m_borderHoverWidth = 0, m_borderHighlightWidth = 0,
           m_borderSelectedWidth = 0;
    QColor m_borderNormalColor, m_borderHoverColor, m_borderHighlightColor, m_borderSelectedColor;
    QColor m_normalColor, m_hoverColor, m_highlightColor, m_selectedColor;
    QImage m_normalImage, m_hoverImage, m_highlightImage, m_selectedImage;
    QColor m_backgroundNormalColor, m_backgroundHoverColor, m_backgroundHighlightColor,
        m_backgroundSelectedColor;
    QImage m_defaultImage;
    QImage m_image;
    QColor m_titleColor = Qt::black;
};
