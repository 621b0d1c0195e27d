#pragma once
// Smaller button classes:
//  KFToolButton: a plain button with the customEnabel look (alpha 1.0 or 0.4).
//  BaseButton:   blue RGB(59,124,247) while the pointer is inside, white after.
//  CLImageView:  an image view whose press runs its action.
//  BackButton:   reports drags from where it was pressed to its delegate.

#include "KFImageView.h"
#include "KFLayer.h"

#include <QPointF>
#include <QPushButton>
#include <QVariantMap>

#include <functional>

class KFToolButton : public QPushButton, public KFLayerHost {
    Q_OBJECT
public:
    explicit KFToolButton(QWidget* parent = nullptr);
    bool customEnabel() const { return m_customEnabel; }
    void setCustomEnabel(bool on);
    double alphaValue() const { return m_alpha; }
    QImage image() const { return m_image; }
    void setImage(const QImage& img) { m_image = img; update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void layerDidChange() override { update(); }

private:
    bool m_customEnabel = true;
    double m_alpha = 1.0;
    QImage m_image;
};

class BaseButton : public QPushButton, public KFLayerHost {
    Q_OBJECT
public:
    explicit BaseButton(QWidget* parent = nullptr);
    bool mouseIn() const { return m_mouseIn; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void layerDidChange() override { update(); }

private:
    bool m_mouseIn = false;
};

class CLImageView : public KFImageView {
    Q_OBJECT
public:
    using KFImageView::KFImageView;
    // The target's action; a press with none set is dropped.
    std::function<void(CLImageView*)> action;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class BackButton;
class BackButtonDelegate {
public:
    virtual ~BackButtonDelegate() = default;
    virtual void goBackParams(const QVariantMap& params) { (void)params; }
};

class BackButton : public QPushButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget* parent = nullptr);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c) { m_backgroundColor = c; update(); }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    BackButtonDelegate* backButtonDelegate = nullptr;

    // "{x, y}", the point text used in the reports.
    static QString stringFromPoint(const QPointF& p);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPointF toParentUp(const QPointF& local) const;
    QColor m_backgroundColor;
    QPointF m_origin;
    int m_tag = 0;
};
