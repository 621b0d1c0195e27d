// Copy, cut and paste of timeline clips. The clipboard holds the clips as the
// project file writes them (one line per row they came from), so a paste gets
// every setting a saved and reopened project would have: picture and sound
// settings, regions, animations, captions and the transition of a main-track
// clip. A paste puts them at the playhead on rows of their kinds and is one
// undo step.
#include "KFEditViewManager.h"
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "VEMediaManager.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A pasted clip's start this close to a main-track cut stands on the cut.
constexpr double kOnCut = 1e-6;

// One row of the clipboard's project turned back into clips. The items keep the start times they
// were copied with; the paste makes them relative to the earliest one.
struct PastedLine {
    int64_t trackType = 0;
    QList<KFTrackMaterialModelPtr> items;  // in the row's order
};

} // namespace

QString KFTrackContent::clipboardMimeType()
{
    return QStringLiteral("application/x-reelwright-clips");
}

// Looks only at the format, not at the content, so pasteMaterialViews() can still refuse clips it
// cannot parse.
bool KFTrackContent::hasClipsOnClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(clipboardMimeType());
}

// Clips come grouped by row, and within a row in the order of the row's list, which need not be
// the order of time.
KFTrackContent::ViewList KFTrackContent::selectedMaterialViews() const
{
    ViewList out;
    for (const QString& key : rowKeysInOrder())
        for (KFTrackMaterialView* v : m_materialViewDic.value(key))
            if (v && v->selected() != 0 && v->materialModel())
                out.append(v);
    return out;
}

// Builds a small project from just the selected clips and the rows they lie on. The clipboard gets
// its text, not the live models, so later edits do not change what a paste brings. With nothing
// selected, the old clipboard content stays.
bool KFTrackContent::copySelectedMaterialViews()
{
    CategoryList rows;
    KFProjectManager::MaterialDic items;
    for (const QString& key : rowKeysInOrder()) {
        const int r = key.toInt();
        if (r < 0 || r >= m_dataSourceArray.size())
            continue;
        KFProjectManager::MaterialList list;
        for (KFTrackMaterialView* v : m_materialViewDic.value(key))
            if (v && v->selected() != 0 && v->materialModel())
                list.append(v->materialModel());
        if (list.isEmpty())
            continue;
        // Rows are renumbered without holes, and the key must be the index the row is about to
        // get, so this comes before the append. Clips selected on rows 0 and 3 are stored under
        // "0" and "1".
        items.insert(QString::number(rows.size()), list);
        rows.append(m_dataSourceArray.at(r));
    }
    if (rows.isEmpty()) {
        showHint(QStringLiteral("没有选中的片段：先点选要复制的片段"));
        return false;
    }
    const KFProjectModelPtr model = KFProjectSaving::buildProjectModel(rows, items);
    auto* data = new QMimeData;
    data->setData(clipboardMimeType(), ProjectFileWriter::toText(*model));
    // The clipboard takes ownership of the data object.
    QApplication::clipboard()->setMimeData(data);
    return true;
}

bool KFTrackContent::cutSelectedMaterialViews()
{
    // Checked before copying, so a refused cut leaves the clipboard as it was.
    if (KFEditViewManager::sharedManager().editViewShowType() != 0)
        return false;
    // Deletes only after the clips are on the clipboard; a failed copy removes nothing.
    if (!copySelectedMaterialViews())
        return false;
    deleteSelectedMaterialView();
    return true;
}

// Parses the whole clipboard before it touches the timeline, so unreadable data changes nothing.
// Then it clears the selection, places the clips row by row, and fills and registers the undo
// record last. Returns the number of clips placed. Outside the main track clips keep their
// distances: copied from 4 s and 6.5 s and pasted at 10 s, they start at 10 s and 12.5 s.
int KFTrackContent::pasteMaterialViews()
{
    if (KFEditViewManager::sharedManager().editViewShowType() != 0)
        return 0;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(clipboardMimeType())) {
        showHint(QStringLiteral("剪贴板里没有片段：先复制或剪切时间线上的片段"));
        return 0;
    }
    const ProjectFileReader::Result read = ProjectFileReader::parse(data->data(clipboardMimeType()));
    if (!read.ok()) {
        showHint(QStringLiteral("剪贴板里的片段无法读取：%1").arg(read.errorMessage));
        return 0;
    }
    KFPVE::orderLines(*read.model);
    QList<PastedLine> lines;
    double first = std::numeric_limits<double>::infinity();
    for (const KFPVETimeLineModelPtr& line : std::as_const(read.model->TimeLine)) {
        PastedLine pasted;
        pasted.trackType = int64_t(line->LineType);
        pasted.items = ProjectItemMapping::recordsToItems(line->MaterialList, line->LineType);
        // Rows other than the main one are written last first.
        if (pasted.trackType != KFTrackTypeMain)
            std::reverse(pasted.items.begin(), pasted.items.end());
        // Null entries must go here, because the loops below dereference every item.
        pasted.items.removeAll(nullptr);
        if (pasted.items.isEmpty())
            continue;
        // The minimum runs over all rows together, not per row, so clips from different rows keep
        // their offsets to each other.
        for (const KFTrackMaterialModelPtr& item : std::as_const(pasted.items))
            first = std::min(first, item->mediaOriginTime());
        lines.append(pasted);
    }
    if (lines.isEmpty())
        return 0;

    pauseTrackVideo(nullptr);
    // Uses the record of a deletion with its sides swapped: "after" is the timeline without the
    // clips, so it is taken now, and "before" is the timeline with them, taken once they are
    // placed.
    auto record = std::make_shared<KFUndoDeleteMaterialModel>();
    record->isPaste = true;
    record->rowsAfter = rowsState();
    // The pasted clips are to be the only selection.
    for (KFTrackMaterialView* other : allMaterialViews()) {
        other->setSelected(0);
        other->setTransitionSelected(0);
        other->setZoomSelectedIndex(-1);
    }
    m_currentZoomView = nullptr;
    if (allMaterialViews().isEmpty()) {
        if (VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo()) {
            rdVEPreview(c);
            rdVEPreviewPause(c);
        }
    }

    // Read once, so every row is placed against the same time.
    const double at = m_seekTime;
    ViewList pasted;
    QList<int> usedRows;
    for (const PastedLine& line : std::as_const(lines)) {
        // The main track packs its clips, so the offsets used for the other rows do not apply
        // there.
        if (line.trackType == KFTrackTypeMain) {
            pasted += pasteIntoMainTrack(line.items, at);
            continue;
        }
        // The first row of the kind that is free where the clips go, else a new row.
        auto fits = [&](int r) {
            // Two spans clash when each starts before the other ends; the tolerance lets clips
            // that merely touch stand side by side. A clip for 10–13 s fits before one at 13–15 s,
            // but not with one at 12–14 s.
            for (KFTrackMaterialView* v : m_materialViewDic.value(QString::number(r))) {
                const KFTrackMaterialModelPtr m = v->materialModel();
                if (!m)
                    continue;
                for (const KFTrackMaterialModelPtr& item : line.items) {
                    const double s = at + item->mediaOriginTime() - first;
                    const double e = s + item->durationOnTimeline();
                    if (s < m->endTimeOnTimeline() - kOnCut && m->mediaOriginTime() < e - kOnCut)
                        return false;
                }
            }
            return true;
        };
        int target = -1, last = -1;
        // Starts at 1 because row 0 is the main track. last remembers a row of the kind even when
        // the clips do not fit, as the fallback if no row can be added.
        for (int r = 1; r < m_dataSourceArray.size(); ++r) {
            if (m_dataSourceArray.at(r)->trackType() != line.trackType || usedRows.contains(r))
                continue;
            last = r;
            if (target < 0 && fits(r))
                target = r;
        }
        double shift = 0;
        if (target < 0) {
            const qsizetype rowsBefore = m_dataSourceArray.size();
            auto row = KFTrackCategoryModel::create(line.trackType);
            addContent(row);
            // addContent() can leave the rows unchanged; the count tells. Only a row that was
            // really added is reported to the delegate, and its index is looked up, as it need not
            // be the last.
            if (m_dataSourceArray.size() > rowsBefore) {
                if (m_delegate)
                    m_delegate->trackContentAddContent(this, row);
                target = int(m_dataSourceArray.indexOf(row));
            }
        }
        if (target < 0 && last >= 0) {
            // No row of the kind can be added: after the last clip of its last row.
            target = last;
            double end = 0;
            for (KFTrackMaterialView* v : m_materialViewDic.value(QString::number(target)))
                if (v->materialModel())
                    end = std::max(end, v->materialModel()->endTimeOnTimeline());
            // One shift for the whole line keeps its clips' spacing. With the playhead at 10 s and
            // the row's last clip ending at 14 s, all move 4 s later.
            shift = std::max(0.0, end - at);
        }
        // With no row to go to, this line is dropped and the others are still pasted.
        if (target < 0)
            continue;
        usedRows.append(target);
        ViewList placed;
        for (const KFTrackMaterialModelPtr& item : line.items) {
            // Seconds first, then points: 12.5 s at 17.5 points per second is x = 218.75.
            const double start = at + shift + item->mediaOriginTime() - first;
            KFTrackMaterialView* view = placeMaterialView(item, target, start * m_secondWidth);
            view->setSelected(1.0);
            // The free-row test for later lines and the search for the undo record's keys both
            // find clips through this map.
            m_materialViewDic[QString::number(target)].append(view);
            placed.append(view);
        }
        pasted += placed;
    }
    // Nothing was placed, so the project is not marked changed and no undo step is registered.
    if (pasted.isEmpty())
        return 0;
    restackLayeredScenes(pasted);
    for (int r : std::as_const(usedRows))
        autoAddTrackWithIndex(r);
    redrawContentAndMaterials();
    updateLength();
    VEPreviewRefresh::refreshSharedPreviewLater();

    // Makes the first pasted clip the current one and reports it to the delegate as a click on it.
    // Its key is searched in the map, since pasted holds views from several rows without their
    // keys.
    m_currentDragView = pasted.first();
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it)
        if (it.value().contains(pasted.first()))
            m_currentKey = it.key();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
    scrollContentView(m_seekTime);

    // The record gets the pasted clips under the row keys they have now that every line is placed.
    for (KFTrackMaterialView* v : std::as_const(pasted))
        for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it)
            if (it.value().contains(v))
                record->deletedMaterialDic[it.key()].append(v);
    // The other side of the swap: the rows and the main track with the pasted clips in them. This
    // must follow all placing and precede the registration.
    record->rowsBefore = rowsState();
    record->beforeMainTrack = mainRowState().track;
    ve::markProjectChanged();
    registerDeleteMaterial(record);
    return int(pasted.size());
}

// Picks one place in the main track, inserts all clips there and packs the row, so gaps between
// the copied clips vanish: clips from 0–2 s and 8–9 s land end to end. Returns the new views, or
// none when the timeline has no rows yet.
KFTrackContent::ViewList KFTrackContent::pasteIntoMainTrack(QList<KFTrackMaterialModelPtr> items, double at)
{
    if (m_dataSourceArray.isEmpty() || m_contentItemArray.isEmpty())
        return {};
    // Sorted by their old starts, since the order of insertion decides the order on the track;
    // clips with equal starts keep theirs.
    std::stable_sort(items.begin(), items.end(), [](const KFTrackMaterialModelPtr& a, const KFTrackMaterialModelPtr& b) {
        return a->mediaOriginTime() < b->mediaOriginTime();
    });
    refreshMainTrackMaterialArray();
    // The main track has no gaps: the clips go in at the cut the playhead
    // stands on, or after the clip it lies inside.
    qsizetype index = m_mainTrackMaterialArray.size();
    // With clips at 0–4 s and 4–9 s, a playhead at 4 s gives index 1, the cut; at 6 s it gives 2,
    // after the second clip; at 12 s no test matches and the index stays at the end.
    for (qsizetype i = 0; i < m_mainTrackMaterialArray.size(); ++i) {
        const KFTrackMaterialModelPtr m = m_mainTrackMaterialArray.at(i)->materialModel();
        if (!m)
            continue;
        if (at <= m->mediaOriginTime() + kOnCut) {
            index = i;
            break;
        }
        if (at < m->endTimeOnTimeline() - kOnCut) {
            index = i + 1;
            break;
        }
    }
    // These starts only carry the views to the packing below: the first begins where the clip
    // before the gap ends, or at 0, and each next one a duration later.
    double start = 0;
    if (index > 0)
        if (const KFTrackMaterialModelPtr m = m_mainTrackMaterialArray.at(index - 1)->materialModel())
            start = m->endTimeOnTimeline();
    ViewList placed;
    for (const KFTrackMaterialModelPtr& item : items) {
        KFTrackMaterialView* view = placeMaterialView(item, 0, start * m_secondWidth);
        view->setSelected(1.0);
        if (KFTrackMaterialModelPtr t = item->transitionModel()) {
            ve::ProjectChangedKeeper notYet;
            t->setMediaRightTime(1.0);
            t->setMediaTotalTime(1.0);
            view->refreshTransitionImageView(t);
            view->addMaterialToVirualVideo(t);
        }
        m_materialViewDic[QStringLiteral("0")].append(view);
        // placed does not hold this view yet, so its size is the offset: at index 1, two clips
        // take 1 and 2 and the clip that was at 1 moves to 3.
        m_mainTrackMaterialArray.insert(index + placed.size(), view);
        start += item->durationOnTimeline();
        placed.append(view);
    }
    // Packed in the order just made (not by x, where the pasted clips share
    // their start with the clip after them).
    m_maxMainSeekTime = packMainTrackFrom(0, 0);
    m_isMainTrackViewChanged = false;
    // Comes after the packing, which gives the clips their final starts.
    resetMainTrackSceneTime();
    return placed;
}

// ---- hints ----------------------------------------------------------------------------------------

void KFTrackContent::showHint(const QString& text)
{
    // Label and timer are made on first use and belong to this view. The label lets mouse events
    // through, so clips under it can still be clicked.
    if (!m_hintLabel) {
        m_hintLabel = new QLabel(this);
        m_hintLabel->setObjectName(QStringLiteral("timelineHint"));
        m_hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hintLabel->setStyleSheet(QStringLiteral(
            "QLabel { background: rgba(20, 20, 20, 230); color: white; border: 1px solid rgb(15, 127, 255);"
            " border-radius: 4px; padding: 4px 10px; }"));
        m_hintTimer = new QTimer(this);
        m_hintTimer->setSingleShot(true);
        connect(m_hintTimer, &QTimer::timeout, m_hintLabel, &QWidget::hide);
    }
    m_hintLabel->setText(text);
    m_hintLabel->adjustSize();
    // Needs the size adjustSize() just set. In a view 800 wide a label of 200 starts at 300; one
    // wider than the view starts at 0, so the beginning of its text shows.
    m_hintLabel->move(std::max(0, (width() - m_hintLabel->width()) / 2), 6);
    // Views added since the label was made would otherwise lie above it.
    m_hintLabel->raise();
    m_hintLabel->show();
    // Starting a running timer begins it anew, so a second hint gets its full time.
    m_hintTimer->start(kHintMs);
}

QString KFTrackContent::hintText() const
{
    // isVisible() is also false while a parent is hidden, so a hint in a timeline that is not
    // shown counts as none.
    return m_hintLabel && m_hintLabel->isVisible() ? m_hintLabel->text() : QString();
}
