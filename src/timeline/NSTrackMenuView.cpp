/*
 * Builds a pop-up menu out of child widgets and reports the chosen entry. setDataSource turns the
 * entries into rows and separator lines and fixes the menu's size, which showMenuInView then needs
 * to place it. Rows keep no choice of their own: they pass presses and pointer entry to the menu,
 * which moves the highlight, tells its delegate and hides. The mouse watch exists from showing to
 * hiding, and a press outside the box ends both.
 */
#include "NSTrackMenuView.h"

#include "FlippedViews.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "KFTimelineResources.h"
#include "LocalMouseMonitor.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

// ---- row ------------------------------------------------------------------------------------------

KFTrackMenuItem::KFTrackMenuItem(QWidget* parent)
    : QWidget(parent)
{
    kftl::initResources();
    m_imageView = new QLabel(this);
    m_imageView->setGeometry(5, 5, 24, 24);
    m_imageView->setScaledContents(true);
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel = KFLabel::labelWithString(QStringLiteral("Reelwright视频剪辑软件"), this);
    m_titleLabel->setAlignment(Qt::AlignLeft);
    m_titleLabel->setMaximumNumberOfLines(1);
    m_titleLabel->setFont(kf::systemFont(13));
    m_titleLabel->setTextColor(QColor(218, 218, 218));
    // The row takes the press, wherever it lands.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KFTrackMenuItem::setIsSelected(bool b)
{
    m_isSelected = b;
    update();
}

void KFTrackMenuItem::setMenuModel(const KFTrackMenuModelPtr& m)
{
    m_menuModel = m;
    // A null model is stored, but the row keeps its last picture and title.
    if (!m)
        return;
    m_imageView->setPixmap(QPixmap::fromImage(kf::imageNamed(m->imageString)));
    m_titleLabel->setStringValue(m->titleString);
}

void KFTrackMenuItem::resizeEvent(QResizeEvent*)
{
    // The title fills what the picture on the left and a 15 px right margin leave: a 170 px row
    // gives it 121 px. The floor of 0 covers rows narrower than 49 px.
    m_titleLabel->setGeometry(34, 5, std::max(0, width() - 34 - 15), 24);
}

void KFTrackMenuItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_isSelected ? QColor(55, 55, 55) : QColor(82, 82, 82));
}

void KFTrackMenuItem::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // The delegate may rebuild the menu during the call, which deletes this row; the guard keeps
    // the lines after it off a deleted object.
    QPointer<KFTrackMenuItem> self(this);
    if (mDelegate)
        mDelegate->trackMenuItemMouseDown(this, e);
    if (self)
        setIsSelected(false);
}

void KFTrackMenuItem::enterEvent(QEnterEvent*)
{
    // The row doesn't highlight itself: the menu does it, so that it can clear the other rows
    // first.
    if (mDelegate)
        mDelegate->trackMenuItemMouseEntered(this);
}

void KFTrackMenuItem::leaveEvent(QEvent*)
{
    setIsSelected(false);
}

// ---- menu ----------------------------------------------------------------------------------------

NSTrackMenuView::NSTrackMenuView(QWidget* parent)
    : QWidget(parent)
{
    setGeometry(0, 0, kWidth, 40);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setGeometry(0, 0, kWidth, 40);
    m_contentView = new KFFlippedView;
    m_contentView->setLayerBorderWidth(1);
    m_contentView->setLayerBorderColor(QColor(160, 160, 160));
    m_contentView->setLayerBackgroundColor(QColor(82, 82, 82));
    m_scrollView->setWidget(m_contentView);
    // The content keeps the height setDataSource gives it, so a taller content scrolls instead of
    // being squeezed into the view.
    m_scrollView->setWidgetResizable(false);
}

NSTrackMenuView::~NSTrackMenuView() = default;

void NSTrackMenuView::setDataSource(const QList<KFTrackMenuModelPtr>& entries)
{
    m_dataSource = entries;
    // An empty list is stored, but the rows and the size stay as they were.
    if (entries.isEmpty())
        return;
    qDeleteAll(m_items);
    m_items.clear();
    qDeleteAll(m_separators);
    m_separators.clear();
    const int w = width();
    int y = 3;
    for (int i = 0; i < entries.size(); ++i) {
        const KFTrackMenuModelPtr& m = entries.at(i);
        // A null entry is drawn as a separator too.
        if (m && m->menuType != KFTrackMenuTypeSeparator) {
            auto* item = new KFTrackMenuItem(m_contentView);
            item->setGeometry(3, y, w - 6, KFTrackMenuItem::kHeight);
            item->mDelegate = this;
            // The tag is the place in `entries`, separators counted, so the index reported later
            // fits dataSource().
            item->viewTag = i;
            item->setMenuModel(m);
            // Children added to a parent that is already visible stay hidden until shown.
            item->show();
            m_items.append(item);
            y += KFTrackMenuItem::kHeight;
        } else {
            // A separator takes 7 px: 3 above, the 1 px line and 3 below.
            y += 3;
            auto* line = new QWidget(m_contentView);
            line->setGeometry(8, y, w - 16, 1);
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, QColor(55, 55, 55));
            line->setPalette(pal);
            line->show();
            m_separators.append(line);
            y += 4;
        }
    }
    y += 3;
    m_contentView->resize(w, y);
    // Row, separator, row comes to y = 81 and is shown whole. Seven rows come to 244, so the box
    // is cut to 204, the height of six rows, and scrolls.
    const int visible = y < 238 ? y : 204;
    m_scrollView->setGeometry(0, 0, w, visible);
    resize(w, visible);
}

void NSTrackMenuView::showMenuInView(QWidget* view, const QPointF& point)
{
    if (!view)
        return;
    const int h = height();
    // With a height of 81, a point at y = 200 puts the top at 119 and the bottom edge on the
    // point; at y = 60 there is no room above, so the top goes to 60.
    const QPoint origin = point.y() > h ? QPoint(int(point.x()), int(point.y()) - h)
                                        : QPoint(int(point.x()), int(point.y()));
    // setParent hides the widget and resets its position, so move and show have to come after it.
    if (parentWidget() != view)
        setParent(view);
    move(origin);
    show();
    raise();
    if (!m_eventMonitor)
        m_eventMonitor = new LocalMouseMonitor(this, [this](QMouseEvent* e, bool) { outsideClick(e); });
}

void NSTrackMenuView::showMenuInView(QWidget* view)
{
    showMenuInView(view, pos());
}

void NSTrackMenuView::hiddenMenuView()
{
    // Dropping the watch here lets the next showMenuInView start a new one.
    delete m_eventMonitor;
    m_eventMonitor = nullptr;
    hide();
}

void NSTrackMenuView::outsideClick(QMouseEvent* e)
{
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    if (!box.contains(e->globalPosition().toPoint()))
        hiddenMenuView();
}

void NSTrackMenuView::trackMenuItemMouseDown(KFTrackMenuItem* item, QMouseEvent*)
{
    // Index and model are taken before the delegate is called, since it may delete the row; the
    // shared pointer keeps the entry alive for the second call.
    const int index = item->viewTag;
    const KFTrackMenuModelPtr model = item->menuModel();
    QPointer<NSTrackMenuView> self(this);
    if (mDelegate)
        mDelegate->trackMenuViewSelectedAtIndex(this, index);
    // The first call may have deleted the menu or cleared its delegate, so both are checked again.
    if (self && mDelegate)
        mDelegate->trackMenuViewSelectedWithModel(this, model);
    if (self)
        hiddenMenuView();
}

void NSTrackMenuView::trackMenuItemMouseEntered(KFTrackMenuItem* item)
{
    // Clearing all rows first leaves at most one highlighted, even if a row missed its leave
    // event.
    for (KFTrackMenuItem* i : std::as_const(m_items))
        i->setIsSelected(false);
    item->setIsSelected(true);
}
