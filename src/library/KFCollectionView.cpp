#include "KFCollectionView.h"

#include "LibraryResources.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

KFCollectionView::KFCollectionView(QWidget* parent)
    : QWidget(parent)
{
    watchViewport();
}

void KFCollectionView::setFlowLayout(const KFFlowLayout& layout)
{
    m_layout = layout;
    fitToViewport();
    placeItems();
}

QWidget* KFCollectionView::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

void KFCollectionView::reloadData()
{
    auto* source = library::answering<KFCollectionViewDataSource>(m_dataSource);
    const int n = source ? std::max(0, source->numberOfItemsInCollectionView(this)) : 0;
    QList<QWidget*> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i) {
        QWidget* reused = i < m_items.size() ? m_items[i] : nullptr;
        QWidget* view = source->collectionViewItemAt(this, i, reused);
        if (reused && view != reused)
            reused->deleteLater();
        if (view) {
            if (view->parentWidget() != this)
                view->setParent(this);
            view->show();
        }
        items.append(view);
    }
    for (int i = n; i < m_items.size(); ++i) {
        if (m_items[i])
            m_items[i]->deleteLater();
    }
    m_items = items;
    fitToViewport();
    placeItems();
}

void KFCollectionView::reloadItems(const QSet<int>& indexes)
{
    auto* source = library::answering<KFCollectionViewDataSource>(m_dataSource);
    if (!source)
        return;
    for (int i : indexes) {
        if (i < 0 || i >= m_items.size())
            continue;
        QWidget* reused = m_items[i];
        QWidget* view = source->collectionViewItemAt(this, i, reused);
        if (view != reused) {
            if (reused)
                reused->deleteLater();
            if (view) {
                view->setParent(this);
                view->show();
            }
            m_items[i] = view;
        }
    }
    placeItems();
}

int KFCollectionView::columns() const
{
    const double w = m_layout.itemSize.width();
    const double room = width() - m_layout.sectionInset.left() - m_layout.sectionInset.right() - w;
    const double step = w + m_layout.minimumInteritemSpacing;
    if (step > room)
        return 1;
    return int(std::floor(float(room) / float(step))) + 1;
}

double KFCollectionView::horizontalGap() const
{
    const int n = columns();
    if (n <= 1)
        return 0;  // one column: no gap (the formula would divide by zero)
    return (width() - m_layout.sectionInset.left() - m_layout.sectionInset.right()
            - n * m_layout.itemSize.width()) / (n - 1);
}

QRectF KFCollectionView::frameForItem(int index) const
{
    const int n = columns();
    const int row = index / n;
    const int col = index % n;
    const double x = m_layout.sectionInset.left() + col * (m_layout.itemSize.width() + horizontalGap());
    const double y = m_layout.sectionInset.top() + row * (m_layout.itemSize.height() + m_layout.minimumLineSpacing);
    return {QPointF(x, y), m_layout.itemSize};
}

double KFCollectionView::contentHeight() const
{
    const int count = int(m_items.size());
    const int rows = count == 0 ? 0 : (count + columns() - 1) / columns();
    double h = m_layout.sectionInset.top() + m_layout.sectionInset.bottom();
    if (rows > 0)
        h += rows * m_layout.itemSize.height() + (rows - 1) * m_layout.minimumLineSpacing;
    return h;
}

void KFCollectionView::placeItems()
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i])
            m_items[i]->setGeometry(frameForItem(i).toRect());
    }
}

void KFCollectionView::watchViewport()
{
    QWidget* vp = parentWidget();
    if (vp == m_viewport)
        return;
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = vp;
    if (vp)
        vp->installEventFilter(this);
    fitToViewport();
}

void KFCollectionView::fitToViewport()
{
    if (!m_viewport)
        return;
    const int w = m_viewport->width();
    // The height follows the width through the column count; set the width first.
    if (width() != w)
        resize(w, height());
    const int h = std::max(m_viewport->height(), int(std::ceil(contentHeight())));
    if (size() != QSize(w, h))
        resize(w, h);
}

bool KFCollectionView::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_viewport && e->type() == QEvent::Resize)
        fitToViewport();
    return QWidget::eventFilter(o, e);
}

void KFCollectionView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeItems();
}

void KFCollectionView::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange)
        watchViewport();
}

void KFCollectionView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), library::grey(25));
}
