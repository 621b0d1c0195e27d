#pragma once
// The grid of tiles of the library pages: a vertical flow of equal items, laid out
// from the flow figures below, as the document of a scroll area. Its width follows the
// scroll area's viewport; its height is the content's, at least the viewport's.
//
// Items spread over the row: with n columns the gap between them is
// (width − inset left − inset right − n × item width) / (n − 1), 0 for one column.
//
// Only the items in or next to the viewport's part of the grid have a view: a grid of
// a hundred thousand items holds the few dozen views that can be seen, and scrolling
// hands the views that leave the viewport to the items that come into it (outside a
// scroll area, every item has one). A hidden grid makes no views; it lays out its
// items when it is shown.
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QWidget>

class KFCollectionView;

struct KFFlowLayout {
    QSizeF itemSize{80, 84};
    double minimumLineSpacing = 15;
    double minimumInteritemSpacing = 30;
    QMarginsF sectionInset{15, 0, 30, 10};  // left, top, right, bottom
};

class KFCollectionViewDataSource {
public:
    virtual ~KFCollectionViewDataSource() = default;
    virtual int numberOfItemsInCollectionView(KFCollectionView* view) = 0;
    // The view of item `index`: `reused` is a view made by this source earlier that no
    // item holds now or that stood at that place before (null when none); set it up
    // for the item and return it, or return a new view.
    virtual QWidget* collectionViewItemAt(KFCollectionView* view, int index, QWidget* reused) = 0;
};

class KFCollectionView : public QWidget {
    Q_OBJECT
public:
    explicit KFCollectionView(QWidget* parent = nullptr);

    void setDataSource(QObject* owner) { m_dataSource = owner; }
    KFFlowLayout flowLayout() const { return m_layout; }
    void setFlowLayout(const KFFlowLayout& layout);

    // Asks the data source for the number of items and every shown item again.
    void reloadData();
    // Asks it again for those of these items that are shown.
    void reloadItems(const QSet<int>& indexes);
    int numberOfItems() const { return m_count; }
    // The view of the item while it is shown, else null.
    QWidget* itemAt(int index) const;

    // The flow figures of the current width.
    int columns() const;
    double horizontalGap() const;
    QRectF frameForItem(int index) const;
    double contentHeight() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void watchViewport();
    void fitToViewport();
    // Gives every item in view a view, takes them from the items out of view.
    void layoutShown();
    QRect shownArea() const;
    void retire(QWidget* view, qsizetype keep);

    QPointer<QObject> m_dataSource;
    KFFlowLayout m_layout;
    int m_count = 0;
    QMap<int, QPointer<QWidget>> m_shown;  // item index → its view
    QList<QPointer<QWidget>> m_spare;      // views no item holds, hidden
    QPointer<QWidget> m_viewport;
    bool m_laying = false;
};
