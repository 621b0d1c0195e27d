/*
 * Leaves the widget's background unpainted, so whatever lies behind shows through.
 */
#include "KFTextBgView.h"

KFTextBgView::KFTextBgView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

KFTextBgView::~KFTextBgView() = default;
