#pragma once
// The grid of tiles of the library pages: a vertical flow of equal items, laid out
// from the flow figures below, as the document of a scroll area. Its width follows the
// scroll area's viewport; its height is the content's, at least the viewport's.
//
// Items spread over the row: with n columns the gap between them is
// (width − inset left − inset right − n × item width) / (n − 1), 0 for one column.
#include <QList>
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
    // The view of item `index`: `reused` is the view that stood at that place before
    // (null when none); set it up and return it, or return a new view.
    virtual QWidget* collectionViewItemAt(KFCollectionView* view, int index, QWidget* reused) = 0;
};

class KFCollectionView : public QWidget {
    Q_OBJECT
public:
    explicit KFCollectionView(QWidget* parent = nullptr);

    void setDataSource(QObject* owner) { m_dataSource = owner; }
    KFFlowLayout flowLayout() const { return m_layout; }
    void setFlowLayout(const KFFlowLayout& layout);

    // Asks the data source for every item again.
    void reloadData();
    // Asks it again for these items only.
    void reloadItems(const QSet<int>& indexes);
    int numberOfItems() const { return int(m_items.size()); }
    QWidget* itemAt(int index) const;
    QList<QWidget*> items() const { return m_items; }

    // The flow figures of the current width.
    int columns() const;
    double horizontalGap() const;
    QRectF frameForItem(int index) const;
    double contentHeight() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void watchViewport();
    void fitToViewport();
    void placeItems();

    QPointer<QObject> m_dataSource;
    KFFlowLayout m_layout;
    QList<QWidget*> m_items;
    QPointer<QWidget> m_viewport;
};
