#pragma once
// Small views shared by the panels.
//  KFFlippedView, KFFlippedImageView, KFFlippedScrollView: views whose origin is the
//    top-left corner (as every Qt widget is); isFlipped() answers true.
//  KFEventMaskView: a transparent view that swallows presses, drags and releases.
//  UndraggedImageView: an image view that never accepts a drop.
//  WHScrollView: a scroll view whose scroll bars do not follow its content.
//  KFView, KFController: a plain view and a plain view controller.
// Each self-painted view paints its layer (see ViewFrame::setBackgroundColor).

#include "KFImageView.h"
#include "KFLayer.h"

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class KFView : public QWidget, public KFLayerHost {
    Q_OBJECT
public:
    explicit KFView(QWidget* parent = nullptr);
    virtual bool isFlipped() const { return false; }

protected:
    void paintEvent(QPaintEvent*) override;
    void layerDidChange() override { update(); }
};

class KFFlippedView : public KFView {
    Q_OBJECT
public:
    using KFView::KFView;
    bool isFlipped() const override { return true; }
};

class KFFlippedImageView : public KFImageView {
    Q_OBJECT
public:
    using KFImageView::KFImageView;
    bool isFlipped() const { return true; }
};

class KFFlippedScrollView : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
    bool isFlipped() const { return true; }
};

class KFEventMaskView : public KFView {
    Q_OBJECT
public:
    explicit KFEventMaskView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class UndraggedImageView : public KFImageView {
    Q_OBJECT
public:
    explicit UndraggedImageView(QWidget* parent = nullptr);
    // Stays closed to drops even when editable.
    void setEditable(bool on) override;
};

class WHScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit WHScrollView(QWidget* parent = nullptr);
    // Moves the content to show the given top-left point of the document.
    void scrollContentTo(const QPoint& p);
    QPoint contentOffset() const;

protected:
    void wheelEvent(QWheelEvent* e) override;
};

class KFController : public QObject {
    Q_OBJECT
public:
    explicit KFController(QObject* parent = nullptr);
    ~KFController() override;
    // The controller's view, made and loaded on first use.
    QWidget* view();

protected:
    virtual QWidget* loadView();
    virtual void viewDidLoad() {}

private:
    QPointer<QWidget> m_view;
};
