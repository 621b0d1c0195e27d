#pragma once
// The drop target the timeline lays over its canvas. It takes drags whose data hold
// plain text (the library's drag item: the JSON of one timeline item) or a tile whose
// package is still downloading as a copy and
// hands every drag event to its delegate; any other drag is refused unseen.
#include <QMimeData>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class KFDropDestinationView;

// What the delegate learns of a drag. `pasteboard` is null for a drag that left.
struct KFDraggingInfo {
    const QMimeData* pasteboard = nullptr;
    QPointF location;          // in the drop target's coordinates
    QObject* source = nullptr; // the dragging source inside this program, if any
};

// Every method is optional.
class KFDropDestinationViewDelegate {
public:
    virtual ~KFDropDestinationViewDelegate() = default;
    virtual void dropDestinationViewDraggingEntered(KFDropDestinationView*, const KFDraggingInfo&) {}
    virtual void dropDestinationViewDraggingExited(KFDropDestinationView*, const KFDraggingInfo&) {}
    virtual void dropDestinationViewDraggingUpdated(KFDropDestinationView*, const KFDraggingInfo&) {}
    virtual void dropDestinationViewPerformDragOperation(KFDropDestinationView*, const KFDraggingInfo&) {}
    virtual void dropDestinationViewDraggingEnded(KFDropDestinationView*, const KFDraggingInfo&) {}
};

class KFDropDestinationView : public QWidget {
    Q_OBJECT
public:
    explicit KFDropDestinationView(QWidget* parent = nullptr);

    // The receiver of the drag events (weak).
    void setDropDelegate(QObject* owner) { m_delegate = owner; }

    // Whether a drag with these data is taken: it holds plain text or a downloading tile.
    static bool acceptsDrag(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    KFDropDestinationViewDelegate* delegate() const;
    QPointer<QObject> m_delegate;
};
