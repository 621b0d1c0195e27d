/*
 * Lets a view take over its parent's area and give it back. hideOtherViews hides the visible
 * siblings and remembers them; leaveSlot shows them again, resets the shared manager's show type
 * and detaches the view. leaveFor ends a visit through finish or endVisit, while dismiss goes
 * straight to leaveSlot.
 */
#include "KFEditSlotView.h"

#include "KFEditViewManager.h"

#include <QPainter>

KFEditViewManager& KFEditViewManager::sharedManager()
{
    static KFEditViewManager manager;
    return manager;
}

KFEditSlotView::KFEditSlotView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
}

void KFEditSlotView::hideOtherViews()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    for (QObject* child : host->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Views hidden already are not remembered, so leaveSlot does not show them by mistake.
        if (!w || w == this || w->isWindow() || w->isHidden())
            continue;
        w->hide();
        m_hiddenViews.append(w);
    }
}

void KFEditSlotView::leaveSlot()
{
    for (const QPointer<QWidget>& w : std::as_const(m_hiddenViews)) {
        if (w)
            w->show();
    }
    m_hiddenViews.clear();
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    hide();
    // Without a parent the view is no longer deleted along with the host.
    setParent(nullptr);
}

void KFEditSlotView::leaveFor(const KFTrackMaterialModelPtr& next)
{
    if (!next)
        finish(false);
    else if (!goesOnWith(next))
        endVisit();
}

void KFEditSlotView::dismiss()
{
    leaveSlot();
}

void KFEditSlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(33, 30, 30));
}
