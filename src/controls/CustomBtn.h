#pragma once
// CustomBtn: a self-drawn text control of the library's tool bar and the archive
// dialog. Pressed look (selected* values, each falling back to its plain twin),
// rounded chosen corners, underline / strike-through styles, a link look
// (setIsHighlighted) and an optional pointing-hand cursor. A press inside and a
// release inside run `action` with the control; a release outside sends nothing.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class CustomBtn : public QWidget {
    Q_OBJECT
public:
    enum Corner : int64_t { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, AllCorners = -1 };

    explicit CustomBtn(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& t);
    void setSelectedTitle(const QString& t);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& c);
    // Unset fonts fall back (the plain one to the system font of size 17).
    void setTitleFont(const QFont& f);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c);
    void setSelectedBackgroundColor(const QColor& c);

    bool mouseDown() const { return m_mouseDown; }
    void setMouseDown(bool on);
    bool isHighlighted() const { return m_isHighlighted; }
    void setIsHighlighted(bool on);
    void setIsHandCursor(bool on) { m_isHandCursor = on; }
    double radius() const { return m_radius; }
    void setRadius(double r);
    void setRectCorners(int64_t mask);
    // 0 left, 1 centred, any other value right.
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int a);
    // 0 none, 1 underline, 2 double underline, 3 strike-through, 4 double strike-through.
    int textUnderLineStyle() const { return m_underline; }
    void setTextUnderLineStyle(int s);
    int64_t tag() const { return m_tag; }
    void setTag(int64_t t) { m_tag = t; }

    // What a click sends (the target and action); none: the click is dropped.
    std::function<void(CustomBtn*)> action;

    // The filled background shape for a rectangle (exposed for the owners' tests).
    QPainterPath backgroundPath(const QRectF& r) const;
    // Redraws, but only while the control has a parent.
    void setNeedsDisplay();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_title, m_selectedTitle;
    QColor m_titleColor, m_selectedTitleColor;
    std::optional<QFont> m_font, m_selectedFont;
    QColor m_backgroundColor, m_selectedBackgroundColor;
    QImage m_backgroundImage, m_selectedBackgroundImage;
    bool m_mouseDown = false;
    bool m_isHighlighted = false;
    bool m_isHandCursor = false;
    double m_radius = 0;
    int64_t m_rectCorners = 0;
    int m_textAlignment = 0;
    int m_underline = 0;
    int64_t m_tag = 0;
};
