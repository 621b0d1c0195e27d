/*
 * Turns Qt drag events into delegate calls that carry local file paths. Enter, move and drop each
 * filter the mime data again through localFilesOf() and refuse a drag that yields no path, so the
 * delegate hears of those stages only with at least one file. The weakly held owner is looked up
 * anew for each event, and a drag is accepted even when no delegate answers.
 */
#include "DragDropFileView.h"

#include "LibraryResources.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace library {
// Folders pass as well as files; null data or data without URLs gives an empty list.
QStringList localFilesOf(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}
} // namespace library

namespace {
KFDraggingInfo infoOf(QDropEvent* e)
{
    return {e->mimeData(), e->position(), e->source()};
}
} // namespace

DragDropFileView::DragDropFileView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

DragDropViewDelegate* DragDropFileView::delegate() const
{
    return library::answering<DragDropViewDelegate>(m_delegate);
}

void DragDropFileView::dragEnterEvent(QDragEnterEvent* e)
{
    if (library::localFilesOf(e->mimeData()).isEmpty()) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    if (auto* d = delegate())
        d->dragDropViewDraggingEntered(this, infoOf(e));
    // Sets copy instead of taking the source's proposed action: a drop reported as a move may lead
    // the source to remove its files.
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void DragDropFileView::dragMoveEvent(QDragMoveEvent* e)
{
    const QStringList files = library::localFilesOf(e->mimeData());
    if (files.isEmpty()) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    if (auto* d = delegate()) {
        // This location is in window coordinates, while infoOf() carries the position within this
        // view.
        d->dragDropViewDraggingUpdateWithFileList(this, mapTo(window(), e->position().toPoint()), files);
        d->dragDropViewDraggingUpdate(this, infoOf(e));
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void DragDropFileView::dragLeaveEvent(QDragLeaveEvent* e)
{
    if (auto* d = delegate())
        d->dragDropViewDraggingExited(this, KFDraggingInfo{});
    e->accept();
}

void DragDropFileView::dropEvent(QDropEvent* e)
{
    const QStringList files = library::localFilesOf(e->mimeData());
    if (files.isEmpty()) {
        e->ignore();
        return;
    }
    if (auto* d = delegate()) {
        // The paths are delivered before the raw drag info; both calls are made for each accepted
        // drop.
        d->dragDropViewDidReceiveList(this, files);
        d->dragDropViewPerformDrag(this, infoOf(e));
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

DragDropFileVideoView::DragDropFileVideoView(QWidget* parent)
    : QScrollArea(parent)
{
    setAcceptDrops(true);
}

void DragDropFileVideoView::dragEnterEvent(QDragEnterEvent* e)
{
    const QStringList files = library::localFilesOf(e->mimeData());
    if (files.isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (auto* d = library::answering<DragDropFileVideoViewDelegate>(m_delegate))
        d->enteredDragDorpViewFileList(files);
}
