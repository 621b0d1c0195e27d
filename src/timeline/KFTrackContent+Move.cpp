// Moving a clip with the pointer: on the main track it is re-ordered among
// the others at the release and the track is packed again; on the other rows
// it may go anywhere at or after 0, also onto another row of its track type,
// and the edge bands of the visible area scroll the timeline.
#include "KFProjectManager.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"

#include <QHash>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Moves a clip sideways and keeps its start time in step with its frame. With 100 pixels per unit
// of time, x 300 gives a start of 3. sw must not be zero.
void placeAt(KFTrackMaterialView* v, double x, double sw)
{
    const QRectF f = v->frame();
    v->setFrame(QRectF(x, f.y(), f.width(), f.height()));
    if (v->materialModel())
        v->materialModel()->setMediaOriginTime(x / sw);
}

} // namespace

// Follows the pointer from the frame held at the press, not from the previous position, so
// rounding cannot build up over many moves. The other clips stay put until the release. A clip
// pressed at 250 with its left edge at 200 goes to 40 for pointer 90, and is held at 0 for pointer
// 20.
void KFTrackContent::mainTrackMouseDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v)
        return;
    const double dx = p.x() + m_scrollOffsetX - m_originLocation.x();
    const QRectF o = m_originFrame;
    const double x = std::max(o.x() + dx, 0.0);
    v->setFrame(QRectF(x, o.y(), o.width(), o.height()));
    if (v->materialModel())
        v->materialModel()->setMediaOriginTime(x / m_secondWidth);
}

// Turns the distance dragged into a new order: up to 30 pixels either way is undone, up to the
// clip's own width to the right swaps it with its neighbour, and anything else is a jump. An undo
// record is registered if the order really changed.
void KFTrackContent::mainTrackMouseUp(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || m_mainTrackMaterialArray.isEmpty() || !v->materialModel())
        return;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const double sw = m_secondWidth;
    const double dx = p.x() + m_scrollOffsetX - m_originLocation.x();
    const QRectF o = m_originFrame;
    // The drag has already written both the frame and the start time, so giving up the move has to
    // restore both.
    auto back = [&] {
        v->setFrame(o);
        m->setMediaOriginTime(o.x() / sw);
    };
    if (dx >= -30 && dx <= 30) {
        back();
        return;
    }
    auto record = std::make_shared<KFUndoChangeContentModel>();
    record->materialView = v;
    record->isInMainTrack = true;
    // Taken from the frame at the press, as the model's start time already holds the dragged
    // position.
    record->premierOriginTime = o.x() / sw;
    record->premierLeftTime = m->mediaLeftTime();
    record->premierRightTime = m->mediaRightTime();

    // placeAt changes frames but not this array, so the indices below stay valid until the array
    // is refreshed near the end.
    const ViewList& list = m_mainTrackMaterialArray;
    const int i = m_currentDragIndex;
    const double vw = m_scrollView->width();
    if (dx > 30 && dx <= o.width()) {
        // Swap with the next clip.
        if (i < 0 || i + 1 >= list.size()) {
            back();
            return;
        }
        KFTrackMaterialView* n = list.at(i + 1);
        // The neighbour takes the dragged clip's old start and the clip follows it. With the clip
        // at 100 and a neighbour 50 wide, the neighbour goes to 100 and the clip to 150.
        placeAt(n, o.x(), sw);
        placeAt(v, o.x() + n->frame().width(), sw);
        n->drawPicturesOfVideo(vw, m_scrollOffsetX);
        v->drawPicturesOfVideo(vw, m_scrollOffsetX);
    } else {
        // A jump past other clips.
        const double t = o.x() + dx;
        double x = o.x();
        // For a jump to the right, each later clip that starts before t closes up to the left, and
        // x gathers their widths. With three clips of 100 and the first dragged by 250, the second
        // goes to 0, the third to 100 and the dragged one to 200.
        for (int k = std::max(i, 0); k < list.size(); ++k) {
            KFTrackMaterialView* c = list.at(k);
            if (c == v || !(c->frame().x() < t))
                continue;
            placeAt(c, x, sw);
            x += c->frame().width();
            c->drawPicturesOfVideo(vw, m_scrollOffsetX);
        }
        // For a jump to the left, each earlier clip that ends after t makes room by the dragged
        // width, and x takes its old start. With three clips of 100 and the last dragged by -150,
        // t is 50: the second goes to 200, the first to 100 and the dragged one to 0.
        for (int k = std::min(i, int(list.size())) - 1; k >= 0; --k) {
            KFTrackMaterialView* c = list.at(k);
            if (c == v || !(c->frame().right() > t))
                continue;
            x = c->frame().x();
            placeAt(c, c->frame().x() + o.width(), sw);
            c->drawPicturesOfVideo(vw, m_scrollOffsetX);
        }
        placeAt(v, x, sw);
        v->drawPicturesOfVideo(vw, m_scrollOffsetX);
    }
    // A drag can end in the old order, as when the first clip is pulled left with nothing to pass.
    // The track is then restored and no undo step is made.
    if (mainTrackAsAtPress()) {
        putMainTrackBack();
        return;
    }
    record->changedOriginTime = m->mediaOriginTime();
    record->changedLeftTime = m->mediaLeftTime();
    record->changedRightTime = m->mediaRightTime();
    // The track in its new order, packed as the release leaves it, is what
    // the record's redo puts back.
    refreshMainTrackMaterialArray();
    m_isMainTrackViewChanged = true;
    resetMainTrackMaterialView();
    registerMainTrackChange(record);
}

// Records the times of each main-track clip in array order. A clip without a model still gets an
// empty entry, so positions and count match the array.
std::vector<KFTrackContent::MainTrackTimes> KFTrackContent::mainTrackTimes() const
{
    std::vector<MainTrackTimes> out;
    out.reserve(size_t(m_mainTrackMaterialArray.size()));
    for (KFTrackMaterialView* v : m_mainTrackMaterialArray) {
        const KFTrackMaterialModel* m = v->materialModel().get();
        out.push_back(m ? MainTrackTimes{m, m->mediaOriginTime(), m->mediaLeftTime(), m->mediaRightTime()}
                        : MainTrackTimes{});
    }
    return out;
}

// Lists the clips whose times differ from those at the press, matched by model so that a new order
// does not confuse the lookup. A clip that was not there at the press counts as changed.
KFTrackContent::ViewList KFTrackContent::mainTrackChangedSincePress() const
{
    QHash<const KFTrackMaterialModel*, const MainTrackTimes*> atPress;
    atPress.reserve(qsizetype(m_pressMainTimes.size()));
    for (const MainTrackTimes& t : m_pressMainTimes)
        if (t.item)
            atPress.insert(t.item, &t);
    ViewList out;
    for (KFTrackMaterialView* v : m_mainTrackMaterialArray) {
        const KFTrackMaterialModel* m = v ? v->materialModel().get() : nullptr;
        if (!m)
            continue;
        const MainTrackTimes* t = atPress.value(m);
        // Compared exactly, unlike the changed-flag test: even a rounding difference is enough to
        // have the clip's scenes retimed.
        if (!t || t->origin != m->mediaOriginTime() || t->left != m->mediaLeftTime() || t->right != m->mediaRightTime())
            out.append(v);
    }
    return out;
}

// Restores the project's changed flag when the release left the main track as the press found it.
// Entries are compared by position, so a new order counts as a change and leaves the flag as the
// edit set it. A start of 2.0000005 against 2 passes as equal, 2.00001 does not.
void KFTrackContent::keepChangedFlagIfMainTrackUnchanged()
{
    const std::vector<MainTrackTimes> now = mainTrackTimes();
    const std::vector<MainTrackTimes>& was = m_pressMainTimes;
    // Within a microsecond, the unit a project file stores: packing the track
    // again may round a start read from a file.
    auto same = [](double a, double b) { return std::abs(a - b) <= 1e-6; };
    if (now.size() != was.size())
        return;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i].item != was[i].item || !same(now[i].origin, was[i].origin) || !same(now[i].left, was[i].left)
            || !same(now[i].right, was[i].right))
            return;
    }
    KFProjectManager::sharedManager().setIsProjectChanged(m_pressProjectChanged);
}

// Each entry carries its row key, so a clip moved to another row at the same time still shows up
// as a difference.
std::vector<std::pair<QString, KFTrackContent::MainTrackTimes>> KFTrackContent::allRowTimes() const
{
    std::vector<std::pair<QString, MainTrackTimes>> out;
    // Taken at every press: room for all at once, not grown clip by clip.
    size_t all = 0;
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it)
        all += size_t(it.value().size());
    out.reserve(all);
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it) {
        for (KFTrackMaterialView* v : it.value()) {
            const KFTrackMaterialModel* m = v ? v->materialModel().get() : nullptr;
            out.emplace_back(it.key(), m ? MainTrackTimes{m, m->mediaOriginTime(), m->mediaLeftTime(), m->mediaRightTime()}
                                         : MainTrackTimes{});
        }
    }
    return out;
}

void KFTrackContent::keepChangedFlagIfRowsUnchanged()
{
    const auto now = allRowTimes();
    const auto& was = m_pressRowTimes;
    auto same = [](double a, double b) { return std::abs(a - b) <= 1e-6; };
    if (now.size() != was.size())
        return;
    for (size_t i = 0; i < now.size(); ++i) {
        const MainTrackTimes& a = now[i].second;
        const MainTrackTimes& b = was[i].second;
        if (now[i].first != was[i].first || a.item != b.item || !same(a.origin, b.origin) || !same(a.left, b.left)
            || !same(a.right, b.right))
            return;
    }
    KFProjectManager::sharedManager().setIsProjectChanged(m_pressProjectChanged);
}

// Moves a clip freely in time and between rows of its own type. Here just the frame and the start
// time change; the clip changes rows in the data at the release, in commonTrackMouseUp.
void KFTrackContent::commonTrackMouseDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v)
        return;
    const QRectF sf = m_scrollView->geometry();
    // Near an edge the view scrolls and carries the clip, as long as it can
    // scroll that way; where it cannot, the clip follows the pointer.
    const QScrollBar* bar = m_scrollView->horizontalScrollBar();
    // The edge bands are 50 pixels wide: in a view from 0 to 800 they lie below 50 and above 750.
    // Direction 0 goes towards the bar's minimum, 1 towards its maximum.
    if (p.x() < sf.x() + 50 && bar->value() > bar->minimum()) {
        m_isAutoScroll = true;
        startAutoScroll(0);
        return;
    }
    if (p.x() > sf.x() + sf.width() - 50 && bar->value() < bar->maximum()) {
        m_isAutoScroll = true;
        startAutoScroll(1);
        return;
    }
    if (m_isAutoScroll)
        stopAutoScroll();
    if (m_contentItemArray.isEmpty() || m_originIndex < 0 || m_originIndex >= m_dataSourceArray.size())
        return;

    // A pointer outside the rows counts as being over the last one, so the clip still gets a valid
    // row.
    int r = rowIndexAtContentY(p.y() + m_scrollOffsetY);
    if (r < 0)
        r = int(m_contentItemArray.size()) - 1;
    const QRectF o = m_originFrame;
    const double dx = p.x() + m_scrollOffsetX - m_originLocation.x();
    const double x = std::max(o.x() + dx, 0.0);
    const int64_t t = m_dataSourceArray.at(r)->trackType();
    const int64_t s = m_dataSourceArray.at(m_originIndex)->trackType();
    double y = o.y();
    // Over a row of another type the clip stops at the nearest end of its own group, which relies
    // on rows being ordered by type. With row types 0, 1, 1, 2 and a clip of type 1, pointing at
    // row 0 puts it on row 1 and pointing at row 3 puts it on row 2.
    if (t == s) {
        y = m_contentItemArray.at(r)->frame().y();
    } else if (t < s) {
        for (int k = 0; k < m_dataSourceArray.size(); ++k) {
            if (m_dataSourceArray.at(k)->trackType() == s) {
                y = m_contentItemArray.at(k)->frame().y();
                break;
            }
        }
    } else {
        for (int k = int(m_dataSourceArray.size()) - 1; k >= 0; --k) {
            if (m_dataSourceArray.at(k)->trackType() == s) {
                y = m_contentItemArray.at(k)->frame().y();
                break;
            }
        }
    }
    v->setFrame(QRectF(x, y, o.width(), o.height()));
    if (v->materialModel())
        v->materialModel()->setMediaOriginTime(x / m_secondWidth);
}

void KFTrackContent::commonTrackMouseUp()
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const QRectF o = m_originFrame;
    // The row is found from where the clip stands, not from the pointer, because the drag may have
    // held the clip back within its own type.
    int target = -1;
    for (int i = 0; i < m_contentItemArray.size(); ++i) {
        const QRectF f = m_contentItemArray.at(i)->frame();
        if (f.y() - 2 <= v->frame().y() && v->frame().y() <= f.y() + f.height()) {
            target = i;
            break;
        }
    }
    if (target < 0 || target == m_originIndex) {
        // Within the same row a move changes the start time alone, so the left and right times are
        // equal on both sides of this record.
        auto record = std::make_shared<KFUndoChangeContentModel>();
        record->materialView = v;
        record->isInMainTrack = false;
        record->premierOriginTime = o.x() / m_secondWidth;
        record->premierLeftTime = m->mediaLeftTime();
        record->premierRightTime = m->mediaRightTime();
        record->changedOriginTime = m->mediaOriginTime();
        record->changedLeftTime = m->mediaLeftTime();
        record->changedRightTime = m->mediaRightTime();
        registerChangeContent(record);
        return;
    }

    // Taken before the rows are touched, for the undo record and for the comparison after the
    // move.
    const KFUndoRows rowsBefore = rowsState();
    const QString fromKey = QString::number(m_originIndex);
    // 0 stands for no row removed, and setAddedTrackIndex reads it that way.
    int deleted = 0;
    m_materialViewDic[fromKey].removeAll(v);
    if (m_materialViewDic.value(fromKey).isEmpty()) {
        m_materialViewDic.remove(fromKey);
        deleted = m_originIndex;
    }
    m_materialViewDic[QString::number(target)].append(v);
    // The row list, and the type below, are read before the next calls, which may remove or insert
    // rows and shift the indices.
    const CategoryList before = m_dataSourceArray;
    const uint64_t fromType = m_dataSourceArray.at(m_originIndex)->trackType();
    // The deletion runs first, and its result tells the second call where to look for a needed
    // row.
    autoAddTrackWithIndex(autoDeleteTrackWithIndex(m_originIndex));
    const CategoryList after = m_dataSourceArray;
    restackMovedClip(v);

    // Let go on another row of its kind that its leaving emptied and took away, the
    // clip stands where it stood: nothing changed, and no undo step is made.
    const KFUndoRows rowsAfter = rowsState();
    // Start times are compared in whole millionths, so a difference left by dividing pixels by the
    // scale does not create an undo step.
    if (rowsAlike(rowsBefore, rowsAfter)
        && std::llround(m->mediaOriginTime() * 1e6) == std::llround(o.x() / m_secondWidth * 1e6))
        return;

    auto record = std::make_shared<KFUndoChangeTrackModel>();
    record->materialView = v;
    record->fromIndex = m_originIndex;
    record->toIndex = target;
    record->fromTime = o.x() / m_secondWidth;
    record->toTime = m->mediaOriginTime();
    record->trackType = fromType;
    record->deletedTrackIndex = deleted;
    record->addedTrackIndex = setAddedTrackIndex(before, after, deleted);
    record->rowsBefore = rowsBefore;
    record->rowsAfter = rowsAfter;
    registerChangeTrack(record);
}

// Works out where a row was inserted by comparing row types before and after the move, or returns
// 0 for none. The first list is taken by value, since the deleted row is removed from it here.
int KFTrackContent::setAddedTrackIndex(CategoryList before, const CategoryList& after, int deletedTrackIndex)
{
    if (deletedTrackIndex > 0 && deletedTrackIndex < before.size())
        before.removeAt(deletedTrackIndex);
    // Starts at 1, past the main row. Types 0, 1, 2 becoming 0, 1, 1, 2 first differ at index 2,
    // so a row added to a run of equal types is reported at the run's end.
    for (int i = 1; i < before.size() && i < after.size(); ++i) {
        if (before.at(i)->trackType() != after.at(i)->trackType())
            return i;
    }
    // A free row added after the last one (a music row, the bottom row).
    if (after.size() > before.size())
        return int(before.size());
    return 0;
}
