/*
 * Lays category titles out as wrapping rows of text buttons inside a scroll area, and sets the
 * bar's own height from the number of rows, up to a limit. New titles and width changes both lead
 * to setupViewWithFrame, which rebuilds the buttons, resizes the bar and reports a changed height
 * to the delegate. Clicks move the highlight and pass on the button's index, which is kept so that
 * a rebuild can highlight it again.
 */
#include "SourceToolView.h"

#include "CustomBtn.h"
#include "KFScroller.h"
#include "LibraryResources.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

using library::grey;

SourceToolView::SourceToolView(QWidget* parent)
    : QWidget(parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    // The rows widget is sized by hand in setupViewWithFrame, so it can grow taller than the
    // viewport and scroll.
    m_scroll->setWidgetResizable(false);
    QPalette dark = m_scroll->palette();
    dark.setColor(QPalette::Window, grey(25));
    m_scroll->setPalette(dark);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_rows = new QWidget;
    m_rows->setPalette(dark);
    m_rows->setAutoFillBackground(true);
    m_scroll->setWidget(m_rows);
    m_scroll->setGeometry(rect());
}

QList<CustomBtn*> SourceToolView::buttons() const
{
    // Children come back in creation order, so a button's position in this list equals its tag;
    // buttonAction relies on that.
    return m_rows->findChildren<CustomBtn*>(QString(), Qt::FindDirectChildrenOnly);
}

void SourceToolView::setDataSource(const QStringList& titles)
{
    m_titles = titles;
    setupViewWithFrame(geometry(), titles);
}

void SourceToolView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only a new width changes the wrapping. m_laying keeps the bar's own resize in
    // setupViewWithFrame from starting another layout.
    if (!m_laying && e->size().width() != e->oldSize().width())
        setupViewWithFrame(geometry(), m_titles);
    else if (!m_laying)
        m_scroll->setGeometry(rect());
}

void SourceToolView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

int SourceToolView::placeButtons(const QStringList& titles, int width)
{
    for (CustomBtn* b : buttons())
        delete b;
    QFont font = this->font();
    font.setPixelSize(13);
    const QFontMetricsF fm(font);
    double x = 0;
    double y = 0;
    for (int i = 0; i < titles.size(); ++i) {
        const double w = titles[i].isEmpty() ? 0 : fm.boundingRect(titles[i]).width();
        // A title moves to the next row when its width plus the 35-pixel spacing reaches the edge:
        // in a 300-pixel bar with x at 200, a 65-pixel title wraps and a 64-pixel one stays.
        if (x + w + 35 >= width) {
            x = 0;
            y += kRowHeight;
        }
        auto* b = new CustomBtn(m_rows);
        b->setGeometry(QRectF(x, y, w + 4, kRowHeight).toAlignedRect());
        b->setTitle(titles[i]);
        b->setTitleColor(grey(197));
        b->setBackgroundColor(grey(25));
        b->setTextAlignment(1);
        b->setTitleFont(font);
        b->setTag(i);
        b->action = [this](CustomBtn* btn) { buttonAction(btn); };
        if (i == m_selectedIndex)
            b->setIsHighlighted(true);
        b->show();
        x += w + 35;
    }
    return int(y + kRowHeight);
}

void SourceToolView::setupViewWithFrame(const QRect& frame, const QStringList& titles)
{
    const int W = frame.width();
    const int oldHeight = frame.height();  // `frame` may be this bar's own geometry
    // With no width yet there is nothing to wrap against; the later resize to a real width does
    // the layout.
    if (titles.isEmpty() || W == 0)
        return;
    // The place the user scrolled to stays while titles change (counts arriving).
    const int scrolled = m_scroll->verticalScrollBar()->value();
    int rowsHeight = placeButtons(titles, W);
    const int most = kMostRows * kRowHeight;
    int rowsWidth = W;
    if (rowsHeight > most) {
        // The scroll bar takes its width from the rows.
        rowsWidth = std::max(1, W - int(KFScroller::lineWidth()));
        // The narrower second pass can only keep or add rows, so the bar's height stays at the
        // limit.
        rowsHeight = placeButtons(titles, rowsWidth);
    }
    const int h = std::min(rowsHeight, most);
    m_laying = true;
    m_rows->resize(rowsWidth, rowsHeight);
    if (h != height())
        resize(width(), h);
    m_scroll->setGeometry(0, 0, W, h);
    m_laying = false;
    // Set after the new sizes are in place, because the scroll bar clamps the value to its current
    // range.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Compared with the height saved at the start, since resize() may already have changed frame.
    if (h != oldHeight) {
        if (auto* d = library::answering<SourceToolViewDelegate>(m_delegate))
            d->sourceToolViewRefreshFrame(this, geometry());
    }
}

void SourceToolView::buttonAction(CustomBtn* button)
{
    // Stored before the delegate is called, so a rebuild that it triggers highlights the new
    // choice. Clicking the current button again is reported as well.
    m_selectedIndex = button->tag();
    const QList<CustomBtn*> all = buttons();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setIsHighlighted(i == button->tag());
    if (auto* d = library::answering<SourceToolViewDelegate>(m_delegate))
        d->sourceToolViewSelectedAtIndex(this, button->tag());
}
