// Library items dragged onto the canvas: the row kind an item belongs on,
// the drop shadow (a gap opened on the main track, a box on the other rows,
// a one-second mark at a main-track clip's end for a transition) and the
// drop itself, which goes through the canvas's add operations.
#include "KFMaterialType.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "SourceMaterialItem.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// How near (points) a drop must be to the last one on the main track to count as at its place.
constexpr double kSameDropPlace = 4;

// Dark blue with a light 2 pt border, drawn at the opacity it is given.
class DropShadowView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(property("opacity").toDouble());
        p.fillRect(rect(), QColor(30, 60, 90));
        p.setPen(QPen(QColor(255, 237, 209), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

void KFTrackContent::setUpDrop()
{
    m_dropDestinationView = new KFDropDestinationView(this);
    m_dropDestinationView->setDropDelegate(this);
    // The target takes no presses: the canvas below keeps its gestures, and
    // hands it the drags it receives itself.
    m_dropDestinationView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropDestinationView->setAcceptDrops(false);
    setAcceptDrops(true);
    m_dragDropShadowView = new DropShadowView(m_contentView);
    m_dragDropShadowView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragDropShadowView->setProperty("opacity", 0.4);
    m_dragDropShadowView->hide();
}

// The drop target lies over the whole canvas at its origin, so the events'
// positions hold for it unchanged. Its handler is called straight: sent
// through the application, an event it ignores would climb back to the canvas.
static void forward(QObject* target, QEvent* e)
{
    target->event(e);
}

void KFTrackContent::dragEnterEvent(QDragEnterEvent* e)
{
    forward(m_dropDestinationView, e);
}

void KFTrackContent::dragMoveEvent(QDragMoveEvent* e)
{
    forward(m_dropDestinationView, e);
}

void KFTrackContent::dragLeaveEvent(QDragLeaveEvent* e)
{
    forward(m_dropDestinationView, e);
}

void KFTrackContent::dropEvent(QDropEvent* e)
{
    forward(m_dropDestinationView, e);
}

int KFTrackContent::convertMaterialType(const KFTrackMaterialModel& item, int64_t t)
{
    const uint64_t m = item.materialType();
    if (t < 0 || t > 5)
        t = 0;
    switch (m) {
    case KFMaterialTypeVideo:
        return t == 1 ? 1 : t == 5 ? (item.hasAudioTrack() ? 5 : 0) : 0;
    case KFMaterialTypeImage:
    case KFMaterialTypeSticker:
        return t == 1 ? 1 : 0;
    case KFMaterialTypeText:
        return t == 2 ? 2 : 0;
    case KFMaterialTypePIPVideo:
        if (t == 0)
            return item.hasAudioTrack() || item.isVideo() ? 0 : 1;
        if (t == 5)
            return item.hasAudioTrack() ? 5 : 1;
        return 1;
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
        return t == 0 ? 0 : 1;
    case KFMaterialTypeTextTemplate:
        return t == 0 ? (item.hasTextVideo() ? 0 : 2) : 2;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
        return 3;
    case KFMaterialTypeTransition:
        return 6;
    case KFMaterialTypeOverlay:
        return 4;
    case KFMaterialTypeAudio:
        if (t == 0)
            return item.isVideo() ? 0 : 5;
        if (t == 1)
            return item.isVideo() ? 1 : 5;
        return 5;
    default:
        return 0;
    }
}

void KFTrackContent::autoAddTrackWithTrackType(int kind)
{
    if (kind == 6)
        return;
    for (const KFTrackCategoryModelPtr& row : std::as_const(m_dataSourceArray))
        if (row->trackType() == kind)
            return;
    auto row = KFTrackCategoryModel::create(kind);
    addContent(row);
    if (m_delegate)
        m_delegate->trackContentAddContent(this, row);
}

void KFTrackContent::setShadowFrame(const QRectF& f)
{
    m_dragDropShadowFrame = f;
    m_dragDropShadowView->setGeometry(kftl::displayRect(f));
    m_dragDropShadowView->raise();
}

void KFTrackContent::removeShadow()
{
    m_dragDropShadowView->hide();
}

void KFTrackContent::dropDestinationViewDraggingEntered(KFDropDestinationView*, const KFDraggingInfo& info)
{
    m_dragDropModel = nullptr;
    m_dragDropRefused = nullptr;
    m_dragDropTransitionTarget = nullptr;
    if (info.pasteboard)
        m_dragDropModel = KFTrackMaterialModel::fromJsonString(info.pasteboard->text());
    if (!m_dragDropModel)
        return;
    // No row, shadow or gap for an item that cannot be added.
    if (isUnreadableMedia(*m_dragDropModel)) {
        m_dragDropRefused = std::exchange(m_dragDropModel, nullptr);
        return;
    }
    autoAddTrackWithTrackType(convertMaterialType(*m_dragDropModel, KFTrackTypeMain));
    setShadowFrame(QRectF(0, 0, m_dragDropModel->mediaTotalTime() * m_secondWidth, kTallRow));
    refreshMainTrackMaterialArray();
    m_dropInsertIndex = int(m_mainTrackMaterialArray.size());
}

void KFTrackContent::dropDestinationViewDraggingUpdated(KFDropDestinationView*, const KFDraggingInfo& info)
{
    m_lastDragLocation = info.location;
    if (!m_dragDropModel)
        return;
    updateDragDropShadowViewWithPoint(info.location);
    m_dragDropShadowView->show();
}

void KFTrackContent::updateDragDropShadowViewWithPoint(const QPointF& p)
{
    if (!m_dragDropModel || m_dataSourceArray.isEmpty())
        return;
    const double y = p.y() + m_scrollOffsetY;
    int r = int(m_dataSourceArray.size()) - 1;
    for (int i = 0; i < m_dataSourceArray.size(); ++i) {
        const double top = rowY(i);
        if (top - kRowGap <= y && y <= top + rowHeight(*m_dataSourceArray.at(i))) {
            r = i;
            break;
        }
    }
    const int64_t t = m_dataSourceArray.at(r)->trackType();
    const int k = convertMaterialType(*m_dragDropModel, t);

    // The item takes the variant of the row kind it is over.
    const uint64_t m = m_dragDropModel->materialType();
    uint64_t to = m;
    if (t == 0 && k == 0)
        to = m == 4 ? 0 : m == 5 ? 1 : m == 6 ? 2 : m == 7 ? 3 : m == 12 ? 0 : m;
    else if (t == 1 && k == 1)
        to = m == 0 ? 4 : m == 1 ? 5 : m == 2 ? 6 : m == 12 ? 4 : m;
    else if (t == 2 && k == 2)
        to = m == 3 ? 7 : m;
    else if (t == 5 && k == 5)
        to = m == 0 || m == 4 ? 12 : m;
    if (to != m)
        m_dragDropModel->setMaterialType(to);

    m_dragDropShadowView->setProperty("opacity", 0.4);
    if (k == 0) {
        m_isMainTrackViewChanged = true;
        dragViewInMainTrack(p);
    } else if (k == 6) {
        m_dragDropShadowView->setProperty("opacity", 1.0);
        dragTransitionInMainTrack(p);
    } else {
        resetMainTrackMaterialView();
        int target = r;
        if (t < k) {
            for (int i = 0; i < m_dataSourceArray.size(); ++i)
                if (m_dataSourceArray.at(i)->trackType() == k) {
                    target = i;
                    break;
                }
        } else if (t > k) {
            for (int i = int(m_dataSourceArray.size()) - 1; i >= 0; --i)
                if (m_dataSourceArray.at(i)->trackType() == k) {
                    target = i;
                    break;
                }
        }
        dragViewInCommonTrack(p, target);
    }
    m_dragDropShadowView->update();
}

void KFTrackContent::dragViewInMainTrack(const QPointF& p)
{
    const double x = p.x() + m_scrollOffsetX;
    const double ws = m_dragDropShadowFrame.width();
    m_dragDropTrackIndex = 0;
    const ViewList& views = m_mainTrackMaterialArray;
    // Items dropped one after another at one place keep the order they were dropped
    // in: at the place of the last drop, the gap opens after the item dropped there
    // while it stays where it was dropped (found by its item: the views may have been
    // made again since).
    int afterLast = -1;
    if (const KFTrackMaterialModelPtr last = m_lastMainDrop.lock();
        last && std::abs(x - m_lastMainDropX) <= kSameDropPlace && last->mediaOriginTime() == m_lastMainDropStart) {
        for (int i = 0; i < views.size(); ++i)
            if (views.at(i)->materialModel() == last) {
                afterLast = i;
                break;
            }
    }
    if (afterLast >= 0) {
        m_dropInsertIndex = afterLast + 1;
    } else {
        double limit = 0;
        bool held = false;
        for (int i = 0; i < views.size(); ++i) {
            const QRectF f = views.at(i)->frame();
            if (f.x() <= x && x < f.right()) {
                m_dropInsertIndex = m_dropInsertIndex == i ? i + 1 : i;
                limit = f.x() + ws;
                held = true;
                break;
            }
        }
        if (!held)
            limit = views.isEmpty() ? 0 : views.last()->frame().x() + ws;
        if (x >= limit)
            m_dropInsertIndex = int(views.size());
        else if (!held)
            return;
    }
    m_dropInsertIndex = std::clamp(m_dropInsertIndex, 0, int(views.size()));

    double X = 0;
    for (int i = 0; i < views.size(); ++i) {
        KFTrackMaterialView* v = views.at(i);
        const QRectF f = v->frame();
        if (i == m_dropInsertIndex) {
            setShadowFrame(QRectF(X, f.y(), ws, f.height()));
            X += ws;
        }
        v->setFrame(QRectF(X, f.y(), f.width(), f.height()));
        X += f.width();
    }
    if (m_dropInsertIndex >= views.size()) {
        const QRectF row = views.isEmpty() ? QRectF(0, rowY(0), 0, rowHeight(*m_dataSourceArray.at(0)))
                                           : views.last()->frame();
        setShadowFrame(QRectF(X, row.y(), ws, row.height()));
    }
}

void KFTrackContent::dragTransitionInMainTrack(const QPointF& p)
{
    const double x = p.x() + m_scrollOffsetX;
    // A transition goes on a clip's end: the cut nearest the pointer (of two as near,
    // the later), wherever on the clips around it the pointer is.
    KFTrackMaterialView* target = nullptr;
    double nearest = 0;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray)) {
        const double d = std::abs(v->frame().right() - x);
        if (!target || d <= nearest) {
            target = v;
            nearest = d;
        }
    }
    m_dragDropTransitionTarget = target;
    if (!target)
        return;
    const QRectF f = target->frame();
    setShadowFrame(QRectF(f.right() - m_secondWidth - 2, f.y() + (f.height() - 30) / 2, m_secondWidth, 30));
}

void KFTrackContent::dragViewInCommonTrack(const QPointF& p, int r)
{
    const double x = p.x() + m_scrollOffsetX;
    const double ws = m_dragDropShadowFrame.width();
    m_dragDropTrackIndex = r;
    for (KFTrackMaterialView* c : m_materialViewDic.value(QString::number(r))) {
        const QRectF f = c->frame();
        if (f.x() <= x + ws && x <= f.right()) {
            putViewInTheBack(r);
            return;
        }
    }
    setShadowFrame(QRectF(x, rowY(r), ws, rowHeight(*m_dataSourceArray.at(r))));
}

void KFTrackContent::putViewInTheBack(int r)
{
    double end = 0;
    for (KFTrackMaterialView* c : m_materialViewDic.value(QString::number(r)))
        end = std::max(end, c->frame().right());
    setShadowFrame(QRectF(end, rowY(r), m_dragDropShadowFrame.width(), rowHeight(*m_dataSourceArray.at(r))));
}

void KFTrackContent::dropDestinationViewDraggingExited(KFDropDestinationView*, const KFDraggingInfo&)
{
    // Leave events carry no position: the last update's stands for it.
    const QPointF p = m_lastDragLocation;
    if (m_dragDropModel && p.x() <= 0)
        updateDragDropShadowViewWithPoint(QPointF(0, p.y()));
    else
        removeShadow();
    resetMainTrackMaterialView();
}

void KFTrackContent::dropDestinationViewPerformDragOperation(KFDropDestinationView*, const KFDraggingInfo& info)
{
    m_lastDragLocation = info.location;
    const double dropX = info.location.x() + m_scrollOffsetX;
    // A tile whose package is still downloading: the drop waits for it.
    if (SourceMaterialItem* tile = PendingTileMimeData::tileOf(info.pasteboard); tile && !m_dragDropModel) {
        removeShadow();
        keepDropUntilDownloaded(tile, info.location);
        return;
    }
    // A drag without an item record changes nothing: no playhead move, no
    // new length from a shadow left by an earlier drag.
    if (!m_dragDropModel) {
        removeShadow();
        if (const KFTrackMaterialModelPtr refused = std::exchange(m_dragDropRefused, nullptr))
            showUnreadableMedia(*refused);
        return;
    }
    const QRectF shadow = m_dragDropShadowFrame;
    refreshMaxSeekTime(shadow.right());
    refreshSeekTime(shadow.x());
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
    removeShadow();

    KFTrackMaterialModelPtr item = m_dragDropModel;
    if (item->thumImage().width() == 0 && !item->cover().isEmpty())
        item->setThumImage(QImage(item->cover()));

    if (item->materialType() == KFMaterialTypeTransition) {
        for (KFTrackMaterialView* v : allMaterialViews())
            v->setSelected(0);
        // The clip the shadow marked, also one shorter than the shadow
        // (whose start then lies before the clip).
        if (KFTrackMaterialView* target = m_dragDropTransitionTarget) {
            addTransitionMaterialView(item, target);
            if (m_delegate)
                m_delegate->trackContentClickedOnTransition(this, m_currentDragView);
            scrollContentView(m_seekTime);
        }
        m_dragDropModel = nullptr;
        return;
    }
    const int r = m_dragDropTrackIndex;
    if (r == 0) {
        // Into the gap the shadow opened, at the shadow's place.
        KFTrackMaterialView* added = addMaterialViewToTrackAt(item, 0, shadow.x());
        m_lastMainDrop = added ? added->materialModel() : KFTrackMaterialModelPtr();
        m_lastMainDropX = dropX;
        m_lastMainDropStart = added && added->materialModel() ? added->materialModel()->mediaOriginTime() : -1;
        refreshMainTrackMaterialArray();
        resetMainTrackMaterialView();
        resetMainTrackSceneTime();
        resetMaxSeekTime();
    } else {
        addMaterialViewToTrack(item, r);
    }
    // Dropped once: a second drop of the same drag adds nothing.
    m_dragDropModel = nullptr;
}

void KFTrackContent::dropDestinationViewDraggingEnded(KFDropDestinationView*, const KFDraggingInfo& info)
{
    if (info.location.x() < 0 || info.location.y() < 0)
        removeShadow();
}

// One drop waiting for its tile's package; it lives as a child of the canvas until the
// download ends either way (or the tile goes), and its end disconnects it.
namespace {
constexpr const char* kPendingDropName = "pendingTileDrop";
}

int KFTrackContent::pendingDropCount() const
{
    return int(findChildren<QObject*>(QLatin1String(kPendingDropName), Qt::FindDirectChildrenOnly).size());
}

void KFTrackContent::keepDropUntilDownloaded(SourceMaterialItem* tile, const QPointF& at)
{
    if (!tile->isDowned() && !tile->isDownloading())
        return;
    auto* pending = new QObject(this);
    pending->setObjectName(QLatin1String(kPendingDropName));
    QPointer<SourceMaterialItem> source(tile);
    auto drop = [this, pending, source, at] {
        pending->deleteLater();
        pending->setObjectName(QString());
        if (!source)
            return;
        std::unique_ptr<QMimeData> data(source->dragMimeData());
        if (!data)
            return;
        // The same steps as a drag that carried the item from the start.
        const KFDraggingInfo info{data.get(), at, source.data()};
        dropDestinationViewDraggingEntered(m_dropDestinationView, info);
        dropDestinationViewDraggingUpdated(m_dropDestinationView, info);
        dropDestinationViewPerformDragOperation(m_dropDestinationView, info);
    };
    if (tile->isDowned()) {
        QMetaObject::invokeMethod(pending, drop, Qt::QueuedConnection);
        return;
    }
    connect(tile, &SourceMaterialItem::downloaded, pending, drop);
    connect(tile, &SourceMaterialItem::downloadFailed, pending, [this, pending](const QString& name, const QString& message) {
        pending->deleteLater();
        pending->setObjectName(QString());
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("添加素材"),
                                    tr("“%1” could not be downloaded, so it was not added to the timeline.").arg(name),
                                    QMessageBox::Ok, window());
        box->setInformativeText(message);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        m_downloadFailureMessage = box;
    });
    connect(tile, &QObject::destroyed, pending, [pending] {
        pending->setObjectName(QString());
        pending->deleteLater();
    });
}
