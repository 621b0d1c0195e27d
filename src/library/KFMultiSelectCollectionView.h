#pragma once
// The media bin's grid: pressing its background and dragging draws a yellow band, and
// the items the band covers are reported to the delegate (many times in one drag).
// The band math reads the same flow figures the grid lays its tiles out with.
#include "KFCollectionView.h"

#include <QList>
#include <QPointer>
#include <QRectF>

class KFMultiSelectCollectionView;

// Every method is optional.
class KFMultiSelectCollectionViewDelegagte {
public:
    virtual ~KFMultiSelectCollectionViewDelegagte() = default;
    virtual void multiSelectCollectionViewMouseDown(KFMultiSelectCollectionView*) {}
    virtual void multiSelectCollectionViewMouseUp(KFMultiSelectCollectionView*) {}
    // Indexes ascending, never empty.
    virtual void multiSelectCollectionViewMultiSelected(KFMultiSelectCollectionView*, const QList<int>& indexes)
    {
        (void)indexes;
    }
};

class KFMultiSelectCollectionView : public KFCollectionView {
    Q_OBJECT
public:
    explicit KFMultiSelectCollectionView(QWidget* parent = nullptr);

    void setMDelegate(QObject* owner) { m_delegate = owner; }

    // The band (null outside a press on the background).
    QWidget* dragView() const { return m_dragView; }

    // Figures read from the layout each time.
    QRectF clippedRect() const { return QRectF(QPointF(0, 0), QSizeF(size())); }
    int64_t mColumns() const { return columns(); }
    int64_t mNumberOfItems() const { return numberOfItems(); }

    // The band from the press point towards p, kept inside the grid.
    QRectF drawSelectionFrameAtLocation(const QPointF& p);
    // The items the frame covers; a non-empty list also goes to the delegate.
    QList<int> selectedItemsBySelectionFrame(const QRectF& frame);
    // Direction 3 moves past a gap on both axes, 1 horizontally only, 2 vertically only,
    // 0 neither.
    int64_t findIndexForItemAtLocation(const QPointF& p, int direction) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    KFMultiSelectCollectionViewDelegagte* delegate() const;

    QPointer<QObject> m_delegate;
    QWidget* m_dragView = nullptr;
    QPointF m_eventLocation;
    QRectF m_bandFrame;
    bool m_pressed = false;
};
