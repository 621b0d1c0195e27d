/*
 * Turns Qt's drag events into delegate calls and answers Qt itself, so the delegate has no say in
 * whether a drag is taken. An accepted drag reports entering and updates, then either an exit or a
 * drop followed by the end.
 */
#include "KFDropDestinationView.h"

#include "LibraryResources.h"
#include "SourceMaterialItem.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace {
// The data pointer belongs to the running drag, so the result is for use during the event, not for
// keeping.
KFDraggingInfo infoOf(QDropEvent* e)
{
    return {e->mimeData(), e->position(), e->source()};
}
} // namespace

KFDropDestinationView::KFDropDestinationView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground, true);
}

bool KFDropDestinationView::acceptsDrag(const QMimeData* data)
{
    // QMimeData::hasText() also answers true for URLs alone; only real text counts here.
    // A tile dragged while its package downloads is taken too: its drop waits for the package.
    return data && (data->hasFormat(QStringLiteral("text/plain"))
                    || data->hasFormat(QStringLiteral("text/plain;charset=utf-8"))
                    || data->hasFormat(PendingTileMimeData::format()));
}

// Looked up afresh for each call because the owner is held weakly; callers must expect null.
KFDropDestinationViewDelegate* KFDropDestinationView::delegate() const
{
    return library::answering<KFDropDestinationViewDelegate>(m_delegate);
}

void KFDropDestinationView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!acceptsDrag(e->mimeData())) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    if (auto* d = delegate())
        d->dropDestinationViewDraggingEntered(this, infoOf(e));
    // Copy is set whatever action was proposed, and accept() keeps it; acceptProposedAction()
    // would put the proposed one back.
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void KFDropDestinationView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!acceptsDrag(e->mimeData())) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    if (auto* d = delegate())
        d->dropDestinationViewDraggingUpdated(this, infoOf(e));
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void KFDropDestinationView::dragLeaveEvent(QDragLeaveEvent* e)
{
    if (auto* d = delegate())
        d->dropDestinationViewDraggingExited(this, KFDraggingInfo{});
    e->accept();
}

// The data are not tested again, as Qt delivers a drop only after the drag was accepted.
void KFDropDestinationView::dropEvent(QDropEvent* e)
{
    const KFDraggingInfo info = infoOf(e);
    // The delegate is fetched again for the end call, since performing the drop may destroy its
    // owner.
    if (auto* d = delegate())
        d->dropDestinationViewPerformDragOperation(this, info);
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // The drop ends the drag session.
    if (auto* d = delegate())
        d->dropDestinationViewDraggingEnded(this, info);
}
