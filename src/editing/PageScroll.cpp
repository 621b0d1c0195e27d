/*
 * Assembles a grey vertical scroll area and its content view and returns both pointers for the
 * page to fill. Qt's parent ownership covers the pieces: the page owns the scroll area, which
 * takes over the scroller and the content.
 */
#include "PageScroll.h"

#include "FlippedViews.h"
#include "KFScroller.h"

#include <QPalette>
#include <QScrollArea>

namespace editing {

PageScroll makePageScroll(QWidget* page, int width, int height)
{
    const QColor grey(25, 25, 25);
    PageScroll p;
    p.scroll = new QScrollArea(page);
    p.scroll->setFrameShape(QFrame::NoFrame);
    p.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.scroll->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    // The viewport paints its own grey, so the areas the content does not cover match it.
    p.scroll->viewport()->setAutoFillBackground(true);
    QPalette pal = p.scroll->viewport()->palette();
    pal.setColor(QPalette::Window, grey);
    p.scroll->viewport()->setPalette(pal);
    p.content = new KFFlippedView;
    p.content->setLayerBackgroundColor(grey);
    if (height >= 0)
        p.content->resize(width, height);
    p.scroll->setWidget(p.content);
    return p;
}

} // namespace editing
