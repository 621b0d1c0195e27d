/*
 * Turns row models into header widgets, stacked in the same order on a content view whose size is
 * set by hand. Loading a non-empty list replaces all headers and restarts the numbering; adding a
 * row later inserts one header and moves those below it down. The rows must be loaded first, since
 * adding does nothing while there are no headers. A change of the vertical position reaches the
 * delegate through the hidden scroll bar, also when scrollToY() caused it.
 */
#include "KFTrackCategoryView.h"

#include "KFImageNamed.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFTimelineResources.h"
#include "ViewFrame.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
// Shared by a header, its icon and its number field, so the two boxes do not stand out from the
// header.
const QColor kItem(31, 31, 31);
const QColor kScroll(35, 35, 35);
const QColor kNumber(112, 112, 112);
constexpr int kGap = 2;

// Used both for a new header's size and for the running y, so the two cannot drift apart.
int headerHeight(const KFTrackCategoryModel& row)
{
    return row.isWide() ? 73 : 33;
}
} // namespace

// The icon is 24 x 24 and centred; the number starts 2 px to its right and ends 5 px before the
// edge. A header 100 wide puts the icon at x = 38 and the number at 64, 31 wide.
KFTrackCategoryItem::KFTrackCategoryItem(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
    const int x = (frame.width() - 24) / 2;
    const int y = (frame.height() - 24) / 2;
    m_imageView = new KFImageView(this);
    m_imageView->setLayerBackgroundColor(kItem);
    m_imageView->setGeometry(x, y, 24, 24);
    m_numberLable = new KFLabel(this);
    m_numberLable->setBordered(false);
    m_numberLable->setBezeled(false);
    m_numberLable->setEditable(false);
    m_numberLable->setSelectable(false);
    m_numberLable->setDrawsBackground(true);
    m_numberLable->setBackgroundColor(kItem);
    m_numberLable->setTextColor(kNumber);
    const int nx = x + 24 + 2;
    // In a narrow column the space left for the number can go negative; it then gets width 0.
    m_numberLable->setGeometry(nx, y, std::max(0, frame.width() - nx - 5), 24);
}

void KFTrackCategoryItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kItem);
}

KFTrackCategoryView::KFTrackCategoryView(QWidget* parent)
    : QWidget(parent)
{
    kftl::initResources();
    ViewFrame::setBackgroundColor(this, Qt::black);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The content view keeps the size given to it here, which is what makes it taller than the
    // viewport and so scrollable.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = m_scrollView->viewport()->palette();
    pal.setColor(QPalette::Window, kScroll);
    m_scrollView->viewport()->setPalette(pal);
    m_scrollView->viewport()->setAutoFillBackground(true);
    m_contentView = new KFFlippedView;
    ViewFrame::setBackgroundColor(m_contentView, Qt::black);
    // The scroll area takes ownership of the content view, which was made without a parent.
    m_scrollView->setWidget(m_contentView);
    m_bottomLineView = new QWidget(this);
    ViewFrame::setBackgroundColor(m_bottomLineView, kScroll);
    // Bounds changed: the scroll position or the viewport's size moved.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_delegate) {
            const QWidget* vp = m_scrollView->viewport();
            m_delegate->trackCategoryBoundsChanged(
                this, QRectF(m_scrollView->horizontalScrollBar()->value(),
                             m_scrollView->verticalScrollBar()->value(), vp->width(), vp->height()));
        }
    });
}

void KFTrackCategoryView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_scrollView->setGeometry(rect());
    // Covers the lowest 10 px of the column; the content view is made 10 px taller than its rows,
    // so the last header can scroll clear of it.
    m_bottomLineView->setGeometry(0, height() - 10, width(), 10);
    m_bottomLineView->raise();
    m_contentView->resize(width(), m_contentView->height());
}

QString KFTrackCategoryView::getTrackType(int64_t type)
{
    switch (type) {
    case 0: return QStringLiteral("视频");
    case 1: return QStringLiteral("画中画");
    case 2: return QStringLiteral("文字");
    case 3: return QStringLiteral("特效/滤镜");
    case 4: return QStringLiteral("叠附");
    case 5: return QStringLiteral("配乐");
    default: return QString();
    }
}

// Counts up per type and never goes back, so a number is not reused until setDataSourceArray()
// clears the map. Type 0 is counted too but shows a blank.
QString KFTrackCategoryView::nextNumber(int64_t type)
{
    const QString key = QString::number(type);
    const int n = m_categoryNameDic.contains(key) ? m_categoryNameDic.value(key).toInt() + 1 : 1;
    m_categoryNameDic.insert(key, QString::number(n));
    return type == 0 ? QStringLiteral(" ") : QString::number(n);
}

KFTrackCategoryItem* KFTrackCategoryView::makeItem(const KFTrackCategoryModelPtr& row, double y,
                                                   const QString& number)
{
    auto* item = new KFTrackCategoryItem(QRect(0, int(y), width(), headerHeight(*row)), m_contentView);
    item->imageView()->setImage(kf::imageNamed(row->imageString()));
    item->numberLable()->setStringValue(number);
    // A child made after its parent was shown stays hidden until it is shown itself.
    item->show();
    return item;
}

void KFTrackCategoryView::setDataSourceArray(const CategoryList& rows)
{
    m_categoryNameDic.clear();
    m_dataSourceArray = rows;
    if (rows.isEmpty())
        return;
    qDeleteAll(m_items);
    m_items.clear();
    int y = 0;
    for (const KFTrackCategoryModelPtr& row : rows) {
        m_items.append(makeItem(row, y, nextNumber(row->trackType())));
        y += headerHeight(*row) + kGap;
    }
    // y already includes the gap after the last row: a wide and a short row give 73 + 2 + 33 + 2 =
    // 110, so the content is 120 tall.
    m_contentView->resize(width(), y + 10);
}

void KFTrackCategoryView::addCategory(const KFTrackCategoryModelPtr& row)
{
    if (!row)
        return;
    int index = int(m_dataSourceArray.size());
    for (int i = 0; i < m_dataSourceArray.size(); ++i) {
        // Strictly greater, so a new row goes after the rows of its own type. With types 0, 2, 2,
        // 5 a row of type 2 gets index 3.
        if (m_dataSourceArray.at(i)->trackType() > row->trackType()) {
            index = i;
            break;
        }
    }
    addCategory(row, index);
}

void KFTrackCategoryView::addCategory(const KFTrackCategoryModelPtr& row, int index)
{
    if (!row || m_items.isEmpty())
        return;
    // Taken after the check above, so a refused row uses up no number.
    const QString number = nextNumber(row->trackType());
    int y = 0;
    if (index >= 0 && index < m_items.size()) {
        y = m_items.at(index)->y();
        m_dataSourceArray.insert(index, row);
    } else {
        // An index outside the list, negative ones included, means the end. QRect::bottom() is the
        // last pixel inside, hence the + 1: a header at y = 75, 33 tall, has bottom 107 and the
        // next starts at 110.
        index = int(m_items.size());
        y = m_items.last()->geometry().bottom() + 1 + kGap;
        m_dataSourceArray.append(row);
    }
    KFTrackCategoryItem* item = makeItem(row, y, number);
    m_items.insert(index, item);
    int next = y + headerHeight(*row) + kGap;
    // Each header below is placed anew from the heights, not shifted by a fixed amount, so tall
    // and short rows may mix.
    for (int i = index + 1; i < m_items.size(); ++i) {
        m_items.at(i)->move(0, next);
        next += m_items.at(i)->height() + kGap;
    }
    m_contentView->resize(width(), next + 10);
}

void KFTrackCategoryView::scrollToY(int y)
{
    // The scroll bar clamps y to its range and signals only a real change, so setting the current
    // position again reports nothing.
    m_scrollView->verticalScrollBar()->setValue(y);
}
