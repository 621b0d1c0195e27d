// Deleting the selection: the current zoom segment alone when there is one,
// else every selected clip and transition on all rows; the main track closes
// up, rows left empty go (each kind keeps one free row), and one record keeps
// everything for undo.
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"

#include <algorithm>

namespace {

QList<VEZoomModelPtr> zoomCopies(const QList<VEZoomModelPtr>& zooms)
{
    QList<VEZoomModelPtr> out;
    for (const VEZoomModelPtr& z : zooms)
        if (z)
            out.append(z->copy());
    return out;
}

} // namespace

KFUndoRows KFTrackContent::rowsState() const
{
    KFUndoRows out;
    out.rows = m_dataSourceArray;
    // A row's empty list is no clip: rows holding the same clips are alike
    // whether or not a lookup left such a list behind.
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QList<KFMaterialViewRef>& list = out.views[it.key()];
        for (KFTrackMaterialView* v : it.value())
            list.append(v);
    }
    return out;
}

bool KFTrackContent::rowsStandAs(const KFUndoRows& state) const
{
    return !state.isEmpty() && m_dataSourceArray == state.rows;
}

bool KFTrackContent::rowsAlike(const KFUndoRows& a, const KFUndoRows& b)
{
    if (a.rows.size() != b.rows.size() || a.views != b.views)
        return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        const KFTrackCategoryModelPtr &x = a.rows.at(i), &y = b.rows.at(i);
        if (x == y)
            continue;
        if (!x || !y || x->trackType() != y->trackType() || x->isWide() != y->isWide()
            || x->unknownKeys() != y->unknownKeys())
            return false;
    }
    return true;
}

void KFTrackContent::putRows(const KFUndoRows& state)
{
    m_dataSourceArray = state.rows;
    m_materialViewDic.clear();
    for (auto it = state.views.cbegin(); it != state.views.cend(); ++it) {
        ViewList list;
        for (const KFMaterialViewRef& v : it.value())
            if (v) {
                takePresentScale(v);
                list.append(v);
            }
        if (!list.isEmpty())
            m_materialViewDic.insert(it.key(), list);
    }
}

void KFTrackContent::keepFreeRows(const CategoryList& before)
{
    for (const int64_t type : {int64_t(KFTrackTypeEffect), int64_t(KFTrackTypeOverlay)}) {
        auto ofType = [type](const KFTrackCategoryModelPtr& row) { return row && row->trackType() == type; };
        const auto was = std::find_if(before.cbegin(), before.cend(), ofType);
        if (was == before.cend() || std::any_of(m_dataSourceArray.cbegin(), m_dataSourceArray.cend(), ofType))
            continue;
        addContent(*was);
        if (m_delegate)
            m_delegate->trackContentAddContent(this, *was);
    }
}

void KFTrackContent::hideMaterialView(KFTrackMaterialView* v)
{
    if (!v)
        return;
    v->removeMaterialOfVirualVideo();
    v->removeTextMaterialOfVirualVideo();
    v->setSelected(0);
    v->hide();
}

void KFTrackContent::deleteSelectedMaterialView()
{
    if (KFEditViewManager::sharedManager().editViewShowType() != 0)
        return;

    if (pickedZoomView()) {
        KFTrackMaterialView* v = m_currentDragView;
        if (v && v->materialModel()) {
            const VEMediaPtr& media = v->materialModel()->media();
            auto record = std::make_shared<KFUndoDeleteZoomModel>();
            record->materialView = v;
            record->zoomModelArray = zoomCopies(media->zoomModelArray());
            record->selectedZoom = -1;
            v->deleteZoomViewAtIndex(v->zoomSelectedIndex());
            record->changedZoomModelArray = zoomCopies(media->zoomModelArray());
            record->changedSelectedZoom = -1;
            registerDeleteZoom(record);
        }
        m_currentZoomView = nullptr;
        m_currentZoomModel.reset();
        m_currentDragView = nullptr;
        pauseTrackVideo(nullptr);
        if (m_delegate)
            m_delegate->trackContentDeleteMaterialView(this);
        return;
    }

    pauseTrackVideo(m_currentDragView);
    auto record = std::make_shared<KFUndoDeleteMaterialModel>();
    record->rowsBefore = rowsState();
    record->beforeMainTrack = mainRowState().track;

    QStringList changedRows;
    QStringList emptiedRows;
    const QStringList keys = m_materialViewDic.keys();
    for (const QString& key : keys) {
        ViewList& row = m_materialViewDic[key];
        for (int k = int(row.size()) - 1; k >= 0; --k) {
            KFTrackMaterialView* x = row.at(k);
            if (x->transitionSelected() != 0 && x->materialModel() && x->materialModel()->transitionModel()) {
                // The transition goes from the engine and from the clip's
                // record, so it stays gone after saving and in the export.
                record->deletedTransitions.append({x, x->materialModel()->transitionModel()});
                x->removeTransitionMaterialOfVirualVideo();
                x->materialModel()->setTransitionModel(nullptr);
                x->setTransitionSelected(0);
                m_isMainTrackViewChanged = true;
            }
            if (x->selected() != 0) {
                hideMaterialView(x);
                row.removeAt(k);
                if (key == QStringLiteral("0")) {
                    m_isMainTrackViewChanged = true;
                    m_mainTrackMaterialArray.removeAll(x);
                }
                if (!changedRows.contains(key))
                    changedRows.append(key);
                record->deletedMaterialDic[key].append(x);
                if (row.isEmpty())
                    emptiedRows.append(key);
            }
        }
        if (row.isEmpty()) {
            m_materialViewDic.remove(key);
            VEPreviewRefresh::refreshSharedPreviewLater();
        }
    }
    if (changedRows.isEmpty() && record->deletedTransitions.isEmpty())
        return;

    refreshMainTrackMaterialArray();
    resetMainTrackMaterialView();
    resetMainTrackSceneTime();
    resetMaxSeekTime();
    m_currentDragView = nullptr;
    clickedOnMaterialView(nullptr);

    const CategoryList before = m_dataSourceArray;
    QList<int> rows;
    for (const QString& k : std::as_const(changedRows))
        rows.append(k.toInt());
    autoDeleteTrackWithArray(rows);
    autoAddDefaultTrack();
    keepFreeRows(before);
    const CategoryList after = m_dataSourceArray;
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
    if (m_delegate)
        m_delegate->trackContentDeleteMaterialView(this);

    record->deletedTrackDic = setDeletedTrackDic(before, after, emptiedRows);
    record->rowsAfter = rowsState();
    // Deleting the only clip of a row moves nothing else, so no setter marks it.
    ve::markProjectChanged();
    registerDeleteMaterial(record);
}

QMap<QString, KFTrackCategoryModelPtr> KFTrackContent::setDeletedTrackDic(const CategoryList& before,
                                                                          const CategoryList& after,
                                                                          const QStringList& emptiedRows)
{
    // A row was removed when its model is no longer in the list. (Comparing
    // the two lists by type misreads them when the automatic rules add a row
    // back, and the undo does not rely on this: it keeps the whole lists.)
    Q_UNUSED(emptiedRows);
    QMap<QString, KFTrackCategoryModelPtr> out;
    for (int i = 1; i < before.size(); ++i) {
        if (!after.contains(before.at(i)))
            out.insert(QString::number(i), before.at(i));
    }
    return out;
}
