#include "SourceToolView.h"

#include "CustomBtn.h"
#include "LibraryResources.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

using library::grey;

SourceToolView::SourceToolView(QWidget* parent)
    : QWidget(parent)
{
}

QList<CustomBtn*> SourceToolView::buttons() const
{
    return findChildren<CustomBtn*>(QString(), Qt::FindDirectChildrenOnly);
}

void SourceToolView::setDataSource(const QStringList& titles)
{
    m_titles = titles;
    setupViewWithFrame(geometry(), titles);
}

void SourceToolView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!m_laying && e->size().width() != e->oldSize().width())
        setupViewWithFrame(geometry(), m_titles);
}

void SourceToolView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

void SourceToolView::setupViewWithFrame(const QRect& frame, const QStringList& titles)
{
    const int W = frame.width();
    if (titles.isEmpty() || W == 0)
        return;
    for (CustomBtn* b : buttons())
        delete b;
    QFont font = this->font();
    font.setPixelSize(13);
    const QFontMetricsF fm(font);
    double x = 0;
    double y = 0;
    for (int i = 0; i < titles.size(); ++i) {
        const double w = titles[i].isEmpty() ? 0 : fm.boundingRect(titles[i]).width();
        if (x + w + 35 >= W) {
            x = 0;
            y += 30;
        }
        auto* b = new CustomBtn(this);
        b->setGeometry(QRectF(x, y, w + 4, 30).toAlignedRect());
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
    const int h = int(y + 30);
    if (h != height()) {
        m_laying = true;
        resize(width(), h);
        m_laying = false;
        if (auto* d = library::answering<SourceToolViewDelegate>(m_delegate))
            d->sourceToolViewRefreshFrame(this, geometry());
    }
}

void SourceToolView::buttonAction(CustomBtn* button)
{
    m_selectedIndex = button->tag();
    const QList<CustomBtn*> all = buttons();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setIsHighlighted(i == button->tag());
    if (auto* d = library::answering<SourceToolViewDelegate>(m_delegate))
        d->sourceToolViewSelectedAtIndex(this, button->tag());
}
