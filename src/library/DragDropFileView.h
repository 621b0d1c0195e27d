#pragma once
// DragDropFileView: the area under the media bin's grid that takes files and folders
// dragged from a file manager and hands their paths, in order, to its delegate. Only
// local file URLs count; other URLs are left out.
//
// DragDropFileVideoView: a scroll area that tells its delegate the files of a drag
// entering it; it performs no drop.
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include "KFDropDestinationView.h"

class DragDropFileView;

// Every method is optional.
class DragDropViewDelegate {
public:
    virtual ~DragDropViewDelegate() = default;
    virtual void dragDropViewDraggingEntered(DragDropFileView*, const KFDraggingInfo&) {}
    virtual void dragDropViewDraggingUpdateWithFileList(DragDropFileView*, const QPointF& location,
                                                        const QStringList& files) { (void)location; (void)files; }
    virtual void dragDropViewDraggingUpdate(DragDropFileView*, const KFDraggingInfo&) {}
    virtual void dragDropViewDraggingExited(DragDropFileView*, const KFDraggingInfo&) {}
    virtual void dragDropViewDidReceiveList(DragDropFileView*, const QStringList& files) { (void)files; }
    virtual void dragDropViewPerformDrag(DragDropFileView*, const KFDraggingInfo&) {}
};

namespace library {
// The local file paths of a drag's URLs, in order; other URLs are left out.
QStringList localFilesOf(const QMimeData* data);
}

class DragDropFileView : public QWidget {
    Q_OBJECT
public:
    explicit DragDropFileView(QWidget* parent = nullptr);
    void setDropDelegate(QObject* owner) { m_delegate = owner; }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    DragDropViewDelegate* delegate() const;
    QPointer<QObject> m_delegate;
};

class DragDropFileVideoViewDelegate {
public:
    virtual ~DragDropFileVideoViewDelegate() = default;
    virtual void enteredDragDorpViewFileList(const QStringList& files) = 0;
};

class DragDropFileVideoView : public QScrollArea {
    Q_OBJECT
public:
    explicit DragDropFileVideoView(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;

private:
    QPointer<QObject> m_delegate;
};
