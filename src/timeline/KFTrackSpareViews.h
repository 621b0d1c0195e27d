#pragma once
// Small timeline views kept in the class set that no other view creates:
// a plain seek view, a selectable transition box and video track box with a
// border and an outside-click watch, and a trim handle that limits its own
// drag by the clip's length.
#include <QPointF>
#include <QString>
#include <QWidget>

class LocalMouseMonitor;
class QMenu;

class KFTrackSeekView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// The border both selectable boxes draw: 2 px, light when selected.
class KFSelectableBorderView : public QWidget {
    Q_OBJECT
public:
    explicit KFSelectableBorderView(QWidget* parent = nullptr);
    void initBorder();
    void hiddenBorder();
    // Watches presses: inside keeps the border, outside deselects and stops watching.
    void initMonitor();
    LocalMouseMonitor* eventMonitor() const { return m_monitor; }
    QColor borderColor() const { return m_borderColor; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool m_isSelect = false;

private:
    QColor m_borderColor;
    LocalMouseMonitor* m_monitor = nullptr;
};

class BaseTransitionView;
class BaseTransitionViewDelegate {
public:
    virtual ~BaseTransitionViewDelegate() = default;
    virtual void removeOfView(BaseTransitionView*) {}
};

class BaseTransitionView : public KFSelectableBorderView {
    Q_OBJECT
public:
    using KFSelectableBorderView::KFSelectableBorderView;
    BaseTransitionViewDelegate* transitionDelegate = nullptr;
    int selfTag = 0;
    QPointF pointDown;
    // The one-entry context menu ("删除") a right press on a selected box shows.
    QMenu* makeContextMenu();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class BaseVideoTrackView : public KFSelectableBorderView {
    Q_OBJECT
public:
    using KFSelectableBorderView::KFSelectableBorderView;
};

class BaseCutTrackViewDelegate {
public:
    virtual ~BaseCutTrackViewDelegate() = default;
    virtual void getCutViewMoveValue(double, int) {}
    virtual void getFinishViewMoveValue(double, int) {}
};

class BaseCutTrackView : public QWidget {
    Q_OBJECT
public:
    enum ImageViewType { Left = 0, Right = 1 };
    BaseCutTrackView(const QRect& frame, int imageViewType, int imageState, QWidget* parent = nullptr);

    BaseCutTrackViewDelegate* cutTrackDelegate = nullptr;
    QString trackType;  // the file's extension, ".mp4"
    double originTime = 0, originX = 0, originMAXX = 0, width = 0;


    // The handle's x limited by the clip's length for media files; a missing
    // or zero "rulerStep" gives no limit.
    double limitedX(double x) const;
    // Bounds grown to at least 44 × 44, centred.
    QRect hitRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void moveBy(QMouseEvent* e, bool finish);
    int m_type;
    int m_state;
    QPointF m_pressInSuper;
    double m_pressX = 0;
    double m_moveDistance = 0;
};
