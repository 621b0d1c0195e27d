// Carrying out undo and redo of timeline edits: added and deleted clips,
// moves to another row, moves and trims along a row, splits, freeze frames,
// and the zoom segments changed or deleted on the timeline. The edits made
// in the panels are carried out in KFTrackContent+UndoPanels.cpp and +UndoMedia.cpp.
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "VEPreviewRefresh.h"

#include <QScrollArea>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The track type a clip of this material type lies on.
int64_t trackTypeOf(uint64_t materialType)
{
    switch (materialType) {
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
        return KFTrackTypePIP;
    case KFMaterialTypeTextTemplate:
        return KFTrackTypeText;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
        return KFTrackTypeEffect;
    case KFMaterialTypeOverlay:
        return KFTrackTypeOverlay;
    case KFMaterialTypeAudio:
        return KFTrackTypeMusic;
    default:
        return KFTrackTypeMain;
    }
}

} // namespace

// settleChangedMark has to come last: the setters called while the record is applied may mark the
// project changed, and it then sets the mark anew from where the undo stack stands. An undo that
// leads back to the step of the last save so clears the mark.
void KFTrackContent::undoActionWithModel(const KFTrackUndoModelPtr& record)
{
    applyRecord(record, true);
    removeUnusedCaptionPictures();
    settleChangedMark();
}

// Same order of steps as for an undo. The mark is still read from the undo stack, so a redo can
// clear it too: save with a record on top, undo it (changed), redo it (its record is the last one
// again, unchanged).
void KFTrackContent::redoActionWithModel(const KFTrackUndoModelPtr& record)
{
    applyRecord(record, false);
    removeUnusedCaptionPictures();
    settleChangedMark();
}

// Picks the handler by undoType and then checks the class with dynamic_cast, so a record whose
// class does not fit its type is passed over without any change. With undo true the state before
// the edit is put back, with false the one after it.
void KFTrackContent::applyRecord(const KFTrackUndoModelPtr& record, bool undo)
{
    if (!record)
        return;
    switch (record->undoType) {
    case KFUndoTypeAddMaterial:
        if (auto* r = dynamic_cast<KFUndoAddMaterialModel*>(record.get()))
            undo ? undoAddMaterial(*r) : redoAddMaterial(*r);
        break;
    case KFUndoTypeDeleteMaterial:
        // A paste is kept as a delete seen backwards, hence the comparison with isPaste. Undoing a
        // delete (true, false) brings the clips back; undoing a paste (true, true) hides them;
        // redoing a paste (false, true) brings them back. In a paste's record rowsBefore are
        // therefore the rows with the pasted clips, and rowsAfter those without them.
        if (auto* r = dynamic_cast<KFUndoDeleteMaterialModel*>(record.get()))
            undo != r->isPaste ? undoDeleteMaterial(*r) : redoDeleteMaterial(*r);
        break;
    case KFUndoTypeChangeTrack:
        if (auto* r = dynamic_cast<KFUndoChangeTrackModel*>(record.get()))
            undo ? undoChangeTrack(*r) : redoChangeTrack(*r);
        break;
    case KFUndoTypeChangeContent:
        if (auto* r = dynamic_cast<KFUndoChangeContentModel*>(record.get()))
            undo ? undoChangeContent(*r) : redoChangeContent(*r);
        break;
    case KFUndoTypeSegmentation:
        if (auto* r = dynamic_cast<KFUndoSegmentationModel*>(record.get()))
            undo ? undoSegmentation(*r) : redoSegmentation(*r);
        break;
    case KFUndoTypeFreezeFrame:
        if (auto* r = dynamic_cast<KFUndoFreezeFrameModel*>(record.get()))
            undo ? undoFreezeFrame(*r) : redoFreezeFrame(*r);
        break;
    // Adding and deleting a zoom share one handler, because the record holds the whole list of
    // regions before and after the edit, and either list can simply replace the live one.
    case KFUndoTypeAddZoom:
    case KFUndoTypeDeleteZoom:
        if (auto* r = dynamic_cast<KFUndoZoomListModel*>(record.get()))
            undoZoomList(*r, undo);
        break;
    case KFUndoTypeChangeZoom:
        if (auto* r = dynamic_cast<KFUndoChangeZoomModel*>(record.get()))
            undoChangeZoom(*r, undo);
        break;
    case KFUndoTypeTailorMedia:
        if (auto* r = dynamic_cast<KFUndoTailorMediaModel*>(record.get()))
            undoTailorMedia(*r, undo);
        break;
    case KFUndoTypeMosaicMedia:
        if (auto* r = dynamic_cast<KFUndoMosaicMediaModel*>(record.get()))
            undoMosaicMedia(*r, undo);
        break;
    case KFUndoTypeEditMaterial:
        if (auto* r = dynamic_cast<KFUndoEditMaterialModel*>(record.get()))
            undoEditMaterial(*r, undo);
        break;
    case KFUndoTypeEditText:
        if (auto* r = dynamic_cast<KFUndoEditTextModel*>(record.get()))
            undoEditText(*r, undo);
        break;
    case KFUndoTypeEditMusic:
        if (auto* r = dynamic_cast<KFUndoEditMusicModel*>(record.get()))
            undoEditMusic(*r, undo);
        break;
    case KFUndoTypeTransition:
        if (auto* r = dynamic_cast<KFUndoTransitionModel*>(record.get()))
            setTransitionOfView(r->materialView, undo ? r->originTransition : r->changedTransition);
        break;
    default:
        break;
    }
}

// ---- shared steps ------------------------------------------------------------------------------------

void KFTrackContent::showMaterialView(KFTrackMaterialView* v)
{
    if (!v || !v->materialModel())
        return;
    // The scale is brought up to date before the view is shown, so that its frame is right from
    // the start. The scene is added to the engine anew and lands above those already there, which
    // is why callers follow with restackLayeredScenes or restackCaptions.
    takePresentScale(v);
    v->addMaterialToVirualVideo(v->materialModel());
    v->setParent(m_contentView);
    v->show();
}

void KFTrackContent::takePresentScale(KFTrackMaterialView* v)
{
    // A view kept aside by an undo record missed the scale changes made since;
    // its frame (which the timeline's length is read from) follows its item again.
    if (v && v->secondWidth() != m_secondWidth)
        v->setSecondWidth(m_secondWidth);
}

namespace {

// Scenes the engine stacks in the order they were added.
bool isLayered(const KFTrackMaterialView* v)
{
    // A view without a model counts as not layered, so the views restackLayeredScenes collects by
    // this test have a model to hand to the engine.
    if (!v || !v->materialModel())
        return false;
    switch (v->materialModel()->materialType()) {
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
    case KFMaterialTypeOverlay:
        return true;
    default:
        return false;
    }
}

// Captions are told apart from the layered scenes because they are restacked by a call of their
// own, not by taking the scene out and adding it again.
bool isText(const KFTrackMaterialView* v)
{
    if (!v || !v->materialModel())
        return false;
    const uint64_t type = v->materialModel()->materialType();
    return type == KFMaterialTypeText || type == KFMaterialTypeTextTemplate;
}

} // namespace

// Only the captions among the given views are restacked, but in the order of the rows and of the
// clips within each row, whatever the order of the list passed in.
void KFTrackContent::restackCaptions(const ViewList& views)
{
    for (const QString& key : rowKeysInOrder()) {
        for (KFTrackMaterialView* v : m_materialViewDic.value(key))
            if (v && views.contains(v) && isText(v))
                v->restackTextMaterialOfVirualVideo();
    }
}

// Expects the added clips to be in their rows already and to be the last scenes the engine
// received, in the order of the list. Takes the lowest of them in file order and rebuilds from
// there up. With A B C D in the file and B just added, B, C and D are built again; with D just
// added nothing needs to be done.
void KFTrackContent::restackLayeredScenes(const ViewList& added)
{
    restackCaptions(added);
    ViewList order;
    // Looked up in a set: a project holds thousands of layered clips, and a
    // look through the list for each would cost their number squared.
    QSet<const KFTrackMaterialView*> ordered;
    for (const QString& key : rowKeysInOrder()) {
        if (key == QStringLiteral("0"))
            continue;
        for (KFTrackMaterialView* v : m_materialViewDic.value(key))
            if (isLayered(v) && !ordered.contains(v)) {
                ordered.insert(v);
                order.append(v);
            }
    }
    // Starting past the end covers a list with no layered clip in it: first stays at order.size(),
    // the rest of the order is empty, equals the empty addedLayered, and the method returns
    // without touching the engine.
    qsizetype first = order.size();
    for (KFTrackMaterialView* v : added)
        if (const qsizetype i = order.indexOf(v); i >= 0)
            first = std::min(first, i);
    // Already right when from there on the file has just the added ones, in
    // the order they reached the engine.
    ViewList addedLayered;
    for (KFTrackMaterialView* v : added)
        if (ordered.contains(v) && !addedLayered.contains(v))
            addedLayered.append(v);
    if (order.mid(first) == addedLayered)
        return;
    // Taking a scene out and adding it again puts it on top, so going upwards through the order
    // leaves the scenes stacked as the file has them. Those below first were never out of order
    // and are left alone.
    for (qsizetype k = first; k < order.size(); ++k) {
        KFTrackMaterialView* v = order.at(k);
        v->removeMaterialOfVirualVideo();
        v->addMaterialToVirualVideo(v->materialModel());
    }
    VEPreviewRefresh::refreshSharedPreviewLater();
}

// A moved clip still has its scene at the old height. It is taken out and added again first, so
// that it really is the newest scene, which restackLayeredScenes takes for granted. Without this a
// clip moved to the end of the order would pass for right while its scene lay further down.
void KFTrackContent::restackMovedClip(KFTrackMaterialView* v)
{
    restackCaptions({v});
    if (!isLayered(v))
        return;
    v->removeMaterialOfVirualVideo();
    v->addMaterialToVirualVideo(v->materialModel());
    restackLayeredScenes({v});
}

// Called after the main row gained or lost a clip. The main-track list is refreshed from the row
// first, as the packing goes by that list, and the engine's scene times are set last, from the
// packed places.
void KFTrackContent::repackMainTrack()
{
    refreshMainTrackMaterialArray();
    m_isMainTrackViewChanged = true;
    resetMainTrackMaterialView();
    resetMainTrackSceneTime();
}

// The longest time is found anew before the width is computed from it: 20 s at 50 pixels a second
// make the content 1000 pixels wide.
void KFTrackContent::updateLength()
{
    resetMaxSeekTime();
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
}

void KFTrackContent::addRowAt(int64_t trackType, int index)
{
    auto row = KFTrackCategoryModel::create(trackType);
    addContent(row, index);
    if (m_delegate)
        m_delegate->trackContentAddContent(this, row);
}

// A move only: the x of the frame comes from the new start (3 s at 40 pixels a second gives 120)
// while the width stays as it was. The model takes the start before the engine is told, since
// updateSceneTimeline is handed that model. The view must have one.
void KFTrackContent::setClipStart(KFTrackMaterialView* v, double seconds)
{
    const QRectF f = v->frame();
    v->materialModel()->setMediaOriginTime(seconds);
    v->setFrame(QRectF(seconds * m_secondWidth, f.y(), f.width(), f.height()));
    v->updateSceneTimeline(v->materialModel(), m_seekTime);
}

// Both indexes count the rows as they stand at the time of the call, so callers that also add or
// remove a row must do so on the right side of it. A source row left empty loses its key. The
// height in the frame is not changed here; the callers redraw the rows afterwards.
void KFTrackContent::moveToRow(KFTrackMaterialView* v, double seconds, int64_t fromIndex, int64_t toIndex)
{
    setClipStart(v, seconds);
    const QString from = QString::number(fromIndex);
    m_materialViewDic[from].removeAll(v);
    if (m_materialViewDic.value(from).isEmpty())
        m_materialViewDic.remove(from);
    m_materialViewDic[QString::number(toIndex)].append(v);
}

// Expects the clip not to be in the main-track list yet. It goes before the first clip that starts
// at the same time or later, and all clips are laid end to end by their widths on the way. At 50
// pixels a second, with A 100 wide at 0 s and B at 2 s, a clip 50 wide starting at 2 s takes x
// 100, and B moves to 150, that is 3 s.
void KFTrackContent::addMaterialViewToMainTrack(KFTrackMaterialView* v)
{
    if (!v)
        return;
    ViewList& row = m_materialViewDic[QStringLiteral("0")];
    bool inserted = false;
    double x = 0;
    for (int k = 0; k < m_mainTrackMaterialArray.size(); ++k) {
        KFTrackMaterialView* e = m_mainTrackMaterialArray.at(k);
        if (!inserted && v->materialModel() && e->materialModel()
            && v->materialModel()->mediaOriginTime() <= e->materialModel()->mediaOriginTime()) {
            m_mainTrackMaterialArray.insert(k, v);
            inserted = true;
            // The inserted clip is placed in this same round. The one it displaced now stands at k
            // + 1 and is placed in the next, so none is skipped or placed twice.
            e = v;
        }
        const QRectF f = e->frame();
        if (e->materialModel())
            e->materialModel()->setMediaOriginTime(x / m_secondWidth);
        e->setFrame(QRectF(x, f.y(), f.width(), f.height()));
        x += f.width();
    }
    // A clip that starts after all others is appended with the start it has, even if that leaves a
    // gap; the callers pack the track afterwards, which closes it.
    if (!inserted)
        m_mainTrackMaterialArray.append(v);
    // Removed before it is appended, so that the row holds the clip once. This puts it at the end
    // of the row, which changeContentMethod corrects where the order must be kept.
    row.removeAll(v);
    row.append(v);
}

// ---- 1: added clips --------------------------------------------------------------------------------------

void KFTrackContent::undoAddMaterial(KFUndoAddMaterialModel& r)
{
    KFTrackMaterialView* v = r.trackMaterialView;
    if (!v)
        return;
    if (r.trackIndex > 0 && !r.rowsBefore.isEmpty() && rowsStandAs(r.rowsAfter)) {
        // The rows are as the add left them: put back exactly the rows there were.
        hideMaterialView(v);
        putRows(r.rowsBefore);
        m_currentDragView = nullptr;
        clickedOnMaterialView(nullptr);
        redrawContentAndMaterials();
        updateLength();
        if (m_delegate)
            m_delegate->trackContentDeleteMaterialView(this);
        return;
    }
    // The rows have changed since the add, or none were recorded: only the clip itself is taken
    // out of its row, and the rows are then tidied by the general rules instead of being put back
    // as recorded.
    const QString key = QString::number(r.trackIndex);
    ViewList& row = m_materialViewDic[key];
    if (row.contains(v)) {
        hideMaterialView(v);
        row.removeAll(v);
        if (key == QStringLiteral("0"))
            m_isMainTrackViewChanged = true;
    }
    // The lookup above creates the key when the row does not exist, so this also removes an entry
    // made just by looking. The reference row is dead after this and must not be used again.
    if (row.isEmpty())
        m_materialViewDic.remove(key);
    if (r.trackIndex == 0) {
        m_mainTrackMaterialArray.removeAll(v);
        repackMainTrack();
    }
    m_currentDragView = nullptr;
    clickedOnMaterialView(nullptr);
    if (r.trackIndex > 0) {
        // The rows are copied before the next two calls change them, because keepFreeRows needs to
        // be given the rows there were.
        const CategoryList before = m_dataSourceArray;
        autoDeleteTrackWithArray({int(r.trackIndex)});
        autoAddDefaultTrack();
        keepFreeRows(before);
    }
    updateLength();
    if (m_delegate)
        m_delegate->trackContentDeleteMaterialView(this);
}

void KFTrackContent::redoAddMaterial(KFUndoAddMaterialModel& r)
{
    KFTrackMaterialView* v = r.trackMaterialView;
    if (!v || !v->materialModel())
        return;
    // The recorded rows may only be put back when the present ones are exactly those from before
    // the add; otherwise they would overwrite later changes. putRows has to run before
    // restackLayeredScenes, which looks the clip up in its row.
    if (r.trackIndex > 0 && !r.rowsAfter.isEmpty() && rowsStandAs(r.rowsBefore)) {
        putRows(r.rowsAfter);
        showMaterialView(v);
        restackLayeredScenes({v});
        redrawContentAndMaterials();
        VEPreviewRefresh::refreshSharedPreviewLater();
        updateLength();
        if (m_delegate)
            m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
        return;
    }
    const int i = int(r.trackIndex);
    const int64_t type = trackTypeOf(v->materialModel()->materialType());
    // The main track is never inserted. Any other row is made when the index lies past the last
    // row or the row standing there is of another type.
    if (i > 0 && (i >= m_dataSourceArray.size() || m_dataSourceArray.at(i)->trackType() != type))
        addRowAt(type, i);
    showMaterialView(v);
    const QString key = QString::number(i);
    if (m_materialViewDic.value(key).isEmpty()) {
        m_materialViewDic[key] = ViewList{v};
        if (i == 0)
            repackMainTrack();
        restackCaptions({v});
    } else if (i == 0) {
        addMaterialViewToMainTrack(v);
        repackMainTrack();
        restackCaptions({v});
    } else {
        m_materialViewDic[key].append(v);
        restackLayeredScenes({v});
    }
    redrawContentAndMaterials();
    VEPreviewRefresh::refreshSharedPreviewLater();
    autoAddTrackWithIndex(i);
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

// ---- 2: deleted clips -------------------------------------------------------------------------------------

void KFTrackContent::undoDeleteMaterial(KFUndoDeleteMaterialModel& r)
{
    // The timeline is as the delete left it: put back exactly what was there.
    putRows(r.rowsBefore);
    // Takes the recorded times as they are instead of packing the track. No list of changed clips
    // is asked for, since resetMainTrackSceneTime sets the engine's times further down.
    putMainTrack(r.beforeMainTrack);
    ViewList shown;
    for (auto it = r.deletedMaterialDic.cbegin(); it != r.deletedMaterialDic.cend(); ++it) {
        for (const KFMaterialViewRef& v : it.value()) {
            showMaterialView(v);
            if (v)
                shown.append(v);
        }
    }
    // Clips shown again stack on top in the engine: where the file has others
    // above them, those are built again after them.
    restackLayeredScenes(shown);
    // Transitions follow once all clips have their scenes again, and are put on the view as well
    // as into the engine. Entries whose view is gone are passed over.
    for (const auto& [v, transition] : std::as_const(r.deletedTransitions)) {
        if (!v || !transition)
            continue;
        v->refreshTransitionImageView(transition);
        v->addMaterialToVirualVideo(transition);
    }
    resetMainTrackSceneTime();
    redrawContentAndMaterials();
    VEPreviewRefresh::refreshSharedPreviewLater();
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

void KFTrackContent::redoDeleteMaterial(KFUndoDeleteMaterialModel& r)
{
    // Also the way a paste is undone. The clips are only hidden, not deleted, because the record
    // still needs their views to bring them back.
    for (auto it = r.deletedMaterialDic.cbegin(); it != r.deletedMaterialDic.cend(); ++it)
        for (const KFMaterialViewRef& v : it.value())
            hideMaterialView(v);
    for (const auto& [v, transition] : std::as_const(r.deletedTransitions)) {
        if (!v || !v->materialModel())
            continue;
        // The transition is taken out of the engine while the model still holds it; the model lets
        // go of it only afterwards.
        v->removeTransitionMaterialOfVirualVideo();
        v->materialModel()->setTransitionModel(nullptr);
        v->setTransitionSelected(0);
    }
    // The rows come from the record, but the main track is packed anew to close the gaps the
    // hidden clips leave. The opposite direction puts back recorded times instead.
    putRows(r.rowsAfter);
    repackMainTrack();
    redrawContentAndMaterials();
    m_currentDragView = nullptr;
    updateLength();
    if (m_delegate)
        m_delegate->trackContentDeleteMaterialView(this);
}

// ---- 3: moves to another row ----------------------------------------------------------------------------

void KFTrackContent::undoChangeTrack(KFUndoChangeTrackModel& r)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel())
        return;
    if (rowsStandAs(r.rowsAfter)) {
        // The rows are as the move left them: exactly the rows there were.
        putRows(r.rowsBefore);
        setClipStart(v, r.fromTime);
    } else {
        // Exactly the reverse of the order in redoChangeTrack, because each index holds only for
        // the rows of its own moment. If a clip went from row 3 to row 2 and the emptied row 3 was
        // removed, row 3 must be there again before the clip can be moved from 2 back to 3.
        if (r.addedTrackIndex > 0)
            autoDeleteTrackWithIndex(int(r.addedTrackIndex));
        if (r.deletedTrackIndex > 0)
            addRowAt(int64_t(r.trackType), int(r.deletedTrackIndex));
        moveToRow(v, r.fromTime, r.toIndex, r.fromIndex);
    }
    // The stacking follows the rows, so this waits until the clip is in its final row, whichever
    // of the two ways brought it there.
    restackMovedClip(v);
    redrawContentAndMaterials();
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

void KFTrackContent::redoChangeTrack(KFUndoChangeTrackModel& r)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel())
        return;
    if (rowsStandAs(r.rowsBefore)) {
        putRows(r.rowsAfter);
        setClipStart(v, r.toTime);
    } else {
        // The move comes first, while fromIndex and toIndex still fit the rows; only then is the
        // emptied row removed and the added one inserted.
        moveToRow(v, r.toTime, r.fromIndex, r.toIndex);
        if (r.deletedTrackIndex > 0)
            autoDeleteTrackWithIndex(int(r.deletedTrackIndex));
        if (r.addedTrackIndex > 0)
            addRowAt(int64_t(r.trackType), int(r.addedTrackIndex));
    }
    restackMovedClip(v);
    redrawContentAndMaterials();
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

// ---- 4: moves and trims along a row ----------------------------------------------------------------------

namespace {

// The times go into the model before the frame is computed, since the width is taken from
// durationOnTimeline, which must already reflect the new trim. The filmstrip and the engine are
// not touched; callers see to both.
void setTimes(KFTrackMaterialView* v, double origin, double left, double right, double sw)
{
    const KFTrackMaterialModelPtr m = v->materialModel();
    m->setMediaOriginTime(origin);
    m->setMediaLeftTime(left);
    m->setMediaRightTime(right);
    const QRectF f = v->frame();
    v->setFrame(QRectF(origin * sw, f.y(), m->durationOnTimeline() * sw, f.height()));
}

} // namespace

void KFTrackContent::undoChangeContent(KFUndoChangeContentModel& r)
{
    // A move or trim on the main track shifts its neighbours too, so a record that holds the whole
    // row is put back as a whole. Without one, only the clip gets its times back, and
    // changeContentMethod packs the others around it.
    if (r.isInMainTrack && !r.mainRowBefore.isEmpty()) {
        restoreMainRow(r.mainRowBefore);
        return;
    }
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel())
        return;
    setTimes(v, r.premierOriginTime, r.premierLeftTime, r.premierRightTime, m_secondWidth);
    changeContentMethod(v, r.isInMainTrack);
}

void KFTrackContent::redoChangeContent(KFUndoChangeContentModel& r)
{
    // The same choice as in undoChangeContent, with the state after the edit.
    if (r.isInMainTrack && !r.mainRowAfter.isEmpty()) {
        restoreMainRow(r.mainRowAfter);
        return;
    }
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel())
        return;
    setTimes(v, r.changedOriginTime, r.changedLeftTime, r.changedRightTime, m_secondWidth);
    changeContentMethod(v, r.isInMainTrack);
}

KFUndoMainRow KFTrackContent::mainRowState() const
{
    // Two lists, because their orders may differ: track holds the clips of the main-track list
    // with their exact times, row the order in which the row stores them. registerChangeContent
    // compares both, so a change in either one counts as an edit.
    KFUndoMainRow out;
    out.track.reserve(m_mainTrackMaterialArray.size());
    out.row.reserve(m_materialViewDic.value(QStringLiteral("0")).size());
    for (KFTrackMaterialView* v : m_mainTrackMaterialArray) {
        const KFTrackMaterialModel* m = v ? v->materialModel().get() : nullptr;
        if (m)
            out.track.append({v, m->mediaOriginTime(), m->mediaLeftTime(), m->mediaRightTime()});
    }
    for (KFTrackMaterialView* v : m_materialViewDic.value(QStringLiteral("0")))
        out.row.append(v);
    return out;
}

void KFTrackContent::restoreMainRow(const KFUndoMainRow& state)
{
    // The exact values of the record, not re-packed ones: packing again sums
    // the lengths anew and may differ from the track as it was in the last bits.
    ViewList row;
    for (const KFMaterialViewRef& v : state.row)
        if (v)
            row.append(v);
    // A row without clips has no key at all, as in moveToRow and undoAddMaterial.
    if (row.isEmpty())
        m_materialViewDic.remove(QStringLiteral("0"));
    else
        m_materialViewDic[QStringLiteral("0")] = row;
    // A move along the track changes the times of a few clips: only those are
    // drawn again and re-timed in the engine, whatever the length of the film.
    ViewList changed;
    putMainTrack(state.track, &changed);
    // Putting the track back may change the dragged clip's position in the list, so its index is
    // looked up again. If the clip is not on the main track the index stays as it is.
    if (const qsizetype i = m_mainTrackMaterialArray.indexOf(m_currentDragView); m_currentDragView && i >= 0)
        m_currentDragIndex = int(i);
    for (KFTrackMaterialView* v : std::as_const(changed))
        v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    retimeScenes(changed);
    showMaterialViewsInSight();
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

void KFTrackContent::putMainTrack(const QList<KFUndoMainRowItem>& track, ViewList* changed)
{
    // Noted before the list is cleared. A clip that was not on the track must count as changed
    // even if its times and frame happen to match, as nothing has kept its scene and pictures up
    // to date.
    const QSet<KFTrackMaterialView*> before(m_mainTrackMaterialArray.cbegin(), m_mainTrackMaterialArray.cend());
    m_mainTrackMaterialArray.clear();
    double end = 0;
    for (const KFUndoMainRowItem& item : track) {
        KFTrackMaterialView* v = item.view;
        if (!v || !v->materialModel())
            continue;
        m_mainTrackMaterialArray.append(v);
        const KFTrackMaterialModel& m = *v->materialModel();
        // Exact comparison is meant here: x and width are checked against the same products
        // setTimes computes them by. A frame that came from summing widths may miss by the last
        // bits, and then the clip is merely set and drawn once more.
        const QRectF f = v->frame();
        // Exactly as the record has it, on the track before and drawn there:
        // the engine and the filmstrip already show these times.
        const bool same = before.contains(v) && m.mediaOriginTime() == item.origin && m.mediaLeftTime() == item.left
                          && m.mediaRightTime() == item.right && f.x() == item.origin * m_secondWidth
                          && f.width() == m.durationOnTimeline() * m_secondWidth;
        if (!same) {
            setTimes(v, item.origin, item.left, item.right, m_secondWidth);
            if (changed)
                changed->append(v);
        }
        // Read after setTimes, so the length is the restored one. Clips at 0 s for 5 s and at 5 s
        // for 3 s give an end of 8; an empty track gives 0.
        end = std::max(end, item.origin + m.durationOnTimeline());
    }
    // The flag goes down because the clips already stand at their recorded places, and packing
    // them again could shift these in the last bits.
    m_isMainTrackViewChanged = false;
    m_maxMainSeekTime = end;
}

void KFTrackContent::changeContentMethod(KFTrackMaterialView* v, bool isInMainTrack)
{
    // Expects the clip's times and frame to be set already, by setTimes. Off the main track that
    // clip alone is timed again; on it, the whole track is packed around it.
    v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    if (!isInMainTrack) {
        v->updateSceneTimeline(v->materialModel(), m_seekTime);
    } else {
        // The row's list keeps its order (the order the file stores the items in).
        const qsizetype at = m_materialViewDic[QStringLiteral("0")].indexOf(v);
        // The clip is taken out so that the others close up without it. addMaterialViewToMainTrack
        // then finds its place by comparing its start with theirs, and the second packing further
        // down makes room for it.
        m_materialViewDic[QStringLiteral("0")].removeAll(v);
        refreshMainTrackMaterialArray();
        m_isMainTrackViewChanged = true;
        resetMainTrackMaterialView();
        addMaterialViewToMainTrack(v);
        // addMaterialViewToMainTrack left the clip at the end of the row. With A, V, B in the row
        // and V edited, at is 1, the row now reads A, B, V, and the insert restores A, V, B. An
        // index of -1 means that the clip was not in the row, and it then stays at the end.
        if (at >= 0) {
            ViewList& row = m_materialViewDic[QStringLiteral("0")];
            row.removeAll(v);
            row.insert(std::min(at, row.size()), v);
        }
        m_isMainTrackViewChanged = true;
        resetMainTrackMaterialView();
        resetMainTrackSceneTime();
    }
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

// ---- 5, 6: splits and freeze frames ----------------------------------------------------------------------------

namespace {

// The clip gets back (sign +1) or gives up (-1) the source length of the part cut off its end.
void resizeByPart(KFTrackMaterialView* v, const KFTrackMaterialModelPtr& part, double sign)
{
    // Counted in the media's own time, not in length on the timeline. A clip ending at 4 s whose
    // part runs from 4 to 10 s ends at 10 again with +1, and at 4 with -1. This relies on the part
    // having the same trim as when it was cut off.
    const KFTrackMaterialModelPtr m = v->materialModel();
    m->setMediaRightTime(m->mediaRightTime() + sign * (part->mediaRightTime() - part->mediaLeftTime()));
    v->frameFromModel();
}

} // namespace

void KFTrackContent::putBackParts(KFTrackMaterialView* v, const ViewList& parts, int64_t trackIndex)
{
    // The list of parts must not be empty, as its last element is read below, and it must be in
    // playing order. v has to be shortened before this is called, so that the parts find their
    // place behind its new end.
    const QString key = QString::number(trackIndex);
    for (KFTrackMaterialView* x : parts) {
        showMaterialView(x);
        // Removing first keeps a part from being listed twice in its row.
        m_materialViewDic[key].removeAll(x);
        m_materialViewDic[key].append(x);
    }
    if (trackIndex == 0) {
        refreshMainTrackMaterialArray();
        placeAfterInMainTrack(v, parts);
        m_isMainTrackViewChanged = true;
        resetMainTrackMaterialView();
        resetMainTrackSceneTime();
        restackCaptions(parts);
    } else {
        parts.last()->updateSceneTimeline(parts.last()->materialModel(), m_seekTime);
        restackLayeredScenes(parts);
    }
}

void KFTrackContent::undoSegmentation(KFUndoSegmentationModel& r)
{
    KFTrackMaterialView* v = r.materialView;
    KFTrackMaterialView* w = r.createdMaterialView;
    if (!v || !w || !v->materialModel() || !w->materialModel())
        return;
    const QString key = QString::number(r.trackIndex);
    // The times are taken before the clip is lengthened, since the undo is measured against them.
    // The exchange keeps the press's own times in pressed until they are given back below; for
    // other rows nothing is set aside.
    std::vector<MainTrackTimes> pressed =
        r.trackIndex == 0 ? std::exchange(m_pressMainTimes, mainTrackTimes()) : std::vector<MainTrackTimes>();
    // The transition at the end of the split clip sits on the second half, so it goes back to the
    // first before that half is hidden. redoSegmentation hands it over the other way, once the
    // second half is shown again.
    handOverTransition(w, v);
    hideMaterialView(w);
    m_materialViewDic[key].removeAll(w);
    resizeByPart(v, w->materialModel(), +1);
    v->updateSceneTimeline(v->materialModel(), m_seekTime);
    v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    if (r.trackIndex == 0) {
        // The hidden half leaves the main-track list at once; only the clips
        // whose times the undo changed are timed again in the engine (the
        // times before it held where a press keeps its own, given back after).
        refreshMainTrackMaterialArray();
        m_isMainTrackViewChanged = true;
        resetMainTrackMaterialView();
        retimeScenes(mainTrackChangedSincePress());
        m_pressMainTimes = std::move(pressed);
    }
    // A hidden clip is never the current one.
    if (m_currentDragView == w)
        m_currentDragView = v;
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

void KFTrackContent::redoSegmentation(KFUndoSegmentationModel& r)
{
    KFTrackMaterialView* v = r.materialView;
    KFTrackMaterialView* w = r.createdMaterialView;
    if (!v || !w || !v->materialModel() || !w->materialModel())
        return;
    // The first half is shortened and timed before the second returns, so the two do not overlap.
    // The transition moves last, when the clip that receives it has its scene again.
    resizeByPart(v, w->materialModel(), -1);
    v->updateSceneTimeline(v->materialModel(), m_seekTime);
    putBackParts(v, {w}, r.trackIndex);
    handOverTransition(v, w);
    redrawContentAndMaterials();
}

// A freeze frame leaves three pieces: the clip, the still picture and the rest of the clip. Only
// the rest gives source length back. For a clip of 10 s frozen at 4 s, the right time goes from 4
// to 10 again, and the picture's length simply leaves the timeline.
void KFTrackContent::undoFreezeFrame(KFUndoFreezeFrameModel& r)
{
    KFTrackMaterialView* v = r.materialView;
    KFTrackMaterialView* p = r.pictureMaterialView;
    KFTrackMaterialView* w = r.createdMaterialView;
    if (!v || !p || !w || !v->materialModel() || !w->materialModel())
        return;
    const QString key = QString::number(r.trackIndex);
    handOverTransition(w, v);
    for (KFTrackMaterialView* x : {p, w}) {
        hideMaterialView(x);
        m_materialViewDic[key].removeAll(x);
    }
    resizeByPart(v, w->materialModel(), +1);
    if (r.trackIndex == 0)
        repackMainTrack();
    else
        v->updateSceneTimeline(v->materialModel(), m_seekTime);
    v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    if (m_currentDragView == w || m_currentDragView == p)
        m_currentDragView = v;
    updateLength();
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
}

void KFTrackContent::redoFreezeFrame(KFUndoFreezeFrameModel& r)
{
    KFTrackMaterialView* v = r.materialView;
    KFTrackMaterialView* p = r.pictureMaterialView;
    KFTrackMaterialView* w = r.createdMaterialView;
    if (!v || !p || !w || !v->materialModel() || !w->materialModel())
        return;
    resizeByPart(v, w->materialModel(), -1);
    v->updateSceneTimeline(v->materialModel(), m_seekTime);
    // The picture comes before the rest of the clip, which is the order they play in. The
    // transition then goes to the rest, the piece that now ends the original clip.
    putBackParts(v, {p, w}, r.trackIndex);
    handOverTransition(v, w);
    redrawContentAndMaterials();
    updateLength();
}

// ---- 8, 9, 10: zoom segments -----------------------------------------------------------------------------------

void KFTrackContent::undoZoomList(KFUndoZoomListModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel())
        return;
    const VEMediaPtr& media = v->materialModel()->media();
    // The live regions leave the engine before the list is replaced. Their handles are cleared
    // even when there was nothing to delete, so that no old model goes on pointing at a region of
    // the engine.
    for (const VEZoomModelPtr& z : media->zoomModelArray()) {
        if (z && z->hZoom() && media->hMedia())
            rdVEMediaDeleteZoom(media->hMedia(), z->hZoom());
        if (z)
            z->setHZoom(nullptr);
    }
    // Copies: the record's regions never become live ones.
    QList<VEZoomModelPtr> zooms;
    for (const VEZoomModelPtr& z : undo ? r.zoomModelArray : r.changedZoomModelArray) {
        if (!z)
            continue;
        // The copy starts without an engine handle and gets one only if the media has its own;
        // otherwise the region stands in the model alone. Times go to the engine in microseconds,
        // 1.5 s as 1500000.
        VEZoomModelPtr c = z->copy();
        c->setHZoom(nullptr);
        if (media->hMedia())
            c->setHZoom(rdVEMediaAddZoom(media->hMedia(), KFPVE::secondsToSignedMicros(c->startTime()), KFPVE::secondsToSignedMicros(c->durationTime()),
                                         c->rtZoom()));
        zooms.append(c);
    }
    media->setZoomModelArray(zooms);
    // As when the regions are added one by one: the last one is selected;
    // with none left the selection stays as it was.
    if (!zooms.isEmpty())
        media->setSelectedZoom(zooms.size() - 1);
    v->updateZoomView();
    // The current zoom view and model belong to the list just replaced, so they are let go.
    m_currentZoomView = nullptr;
    m_currentZoomModel.reset();
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFTrackContent::undoChangeZoom(KFUndoChangeZoomModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    KFTrackZoomView* zv = r.zoomView;
    // A view the clip no longer shows was made anew since (its adding undone and redone).
    if (v && (!zv || !v->zoomViewArray().contains(zv)))
        zv = r.zoomIndex >= 0 && r.zoomIndex < v->zoomViewArray().size() ? v->zoomViewArray().at(r.zoomIndex) : nullptr;
    const VEZoomModelPtr& from = undo ? r.originZoomModel : r.changedZoomModel;
    if (!v || !zv || !from)
        return;
    // Unlike undoZoomList this changes the live region in place, so its engine handle, its view
    // and the selection stay valid.
    const VEZoomModelPtr live = zv->zoomModel();
    if (!live)
        return;
    live->setStartTime(from->startTime());
    live->setDurationTime(from->durationTime());
    // The file holds the region as drawn on the unturned picture: both go back.
    live->setOriginRtZoom(from->originRtZoom());
    live->setRtZoom(from->rtZoom());
    // The left edge is kept at 2 pixels or more: at 50 pixels a second a region starting at 0 s is
    // drawn from x 2, one starting at 3 s from 150. Only the drawing is held back, the model keeps
    // the true start, and the width still follows the full duration.
    const QRectF f = zv->frame();
    zv->setFrame(QRectF(std::max(2.0, from->startTime() * m_secondWidth), f.y(), from->durationTime() * m_secondWidth,
                        f.height()));
    v->updateZoomTimeline(live);
    VEPreviewRefresh::refreshSharedPreviewLater();
}
