/*
 * Puts an edit page at the frame it is given and paints it a flat dark grey.
 */
#include "KFEditPage.h"

#include <QPainter>

KFEditPage::KFEditPage(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
}

void KFEditPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(25, 25, 25));
}
