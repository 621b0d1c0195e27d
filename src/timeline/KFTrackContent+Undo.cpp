// The canvas's side of the undo stacks: registering records, and the caption
// pictures the timeline and its undo history still need.
#include "KFCaptionPictures.h"
#include "KFProjectManager.h"
#include "KFTrackContent.h"
#include "VEProjectChange.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"

#include <cmath>

void KFTrackContent::dropMaterialView(KFTrackMaterialView* view)
{
    if (!view)
        return;
    for (auto it = m_materialViewDic.begin(); it != m_materialViewDic.end(); ++it)
        it.value().removeAll(view);
    m_mainTrackMaterialArray.removeAll(view);
    // Hidden since its edit was undone: it takes no events, so it can go now.
    delete view;
}

void KFTrackContent::registerUndoWithModel(const KFTrackUndoModelPtr& record)
{
    if (!record)
        return;
    KFTrackUndoManager& manager = KFTrackUndoManager::sharedManager();
    const QList<KFTrackUndoModelPtr> redo = manager.redoArray();
    for (const KFTrackUndoModelPtr& r : redo) {
        if (r->undoType == KFUndoTypeAddMaterial) {
            if (auto* add = dynamic_cast<KFUndoAddMaterialModel*>(r.get()))
                dropMaterialView(add->trackMaterialView);
        } else if (r->undoType == KFUndoTypeSegmentation) {
            if (auto* split = dynamic_cast<KFUndoSegmentationModel*>(r.get()))
                dropMaterialView(split->createdMaterialView);
        } else if (r->undoType == KFUndoTypeDeleteMaterial) {
            // An undone paste: its clips can never come back.
            if (auto* paste = dynamic_cast<KFUndoDeleteMaterialModel*>(r.get()); paste && paste->isPaste)
                for (const QList<KFMaterialViewRef>& row : std::as_const(paste->deletedMaterialDic))
                    for (const KFMaterialViewRef& v : row)
                        dropMaterialView(v);
        }
    }
    // A recorded edit is a change of the project, whichever setters it went
    // through (those that set a value again as it stands mark nothing).
    ve::markProjectChanged();
    manager.registerUndoWithModel(record, [](bool undoStatus, bool redoStatus, const KFTrackUndoModelPtr&) {
        NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                                 {{QStringLiteral("undoStatus"), undoStatus},
                                                  {QStringLiteral("redoStatus"), redoStatus}});
    });
    // The edit may have replaced pictures, and the records dropped from the
    // redo stack may have held the last use of others.
    removeUnusedCaptionPictures();
}

void KFTrackContent::markSavedState()
{
    const QList<KFTrackUndoModelPtr>& undo = KFTrackUndoManager::sharedManager().undoArray();
    m_savedAtBottom = undo.isEmpty();
    m_savedTop = m_savedAtBottom ? std::weak_ptr<KFTrackUndoModel>() : std::weak_ptr<KFTrackUndoModel>(undo.last());
}

void KFTrackContent::markNoSavedState()
{
    m_savedAtBottom = false;
    m_savedTop.reset();
}

void KFTrackContent::settleChangedMark()
{
    // Undo and redo are byte-exact, so the project equals its file exactly when
    // the stack stands where it stood at the save.
    const QList<KFTrackUndoModelPtr>& undo = KFTrackUndoManager::sharedManager().undoArray();
    const bool atSaved = m_savedAtBottom ? undo.isEmpty() : (!undo.isEmpty() && m_savedTop.lock() == undo.last());
    KFProjectManager::sharedManager().setIsProjectChanged(!atSaved);
}

QSet<QString> KFTrackContent::captionPicturesInUse() const
{
    QSet<QString> inUse;
    // Every clip view of the canvas, the hidden ones too: an undo brings those back.
    for (const KFTrackMaterialView* v : m_contentView->findChildren<KFTrackMaterialView*>())
        if (v->materialModel())
            KFCaptionPictures::collect(*v->materialModel(), inUse);
    const KFTrackUndoManager& manager = KFTrackUndoManager::sharedManager();
    for (const auto* stack : {&manager.undoArray(), &manager.redoArray()}) {
        for (const KFTrackUndoModelPtr& r : *stack) {
            const auto* text = dynamic_cast<const KFUndoEditTextModel*>(r.get());
            if (!text)
                continue;
            KFCaptionPictures::collect(text->originSubtitleArray, inUse);
            KFCaptionPictures::collect(text->changedSubtitleArray, inUse);
        }
    }
    return inUse;
}

void KFTrackContent::removeUnusedCaptionPictures()
{
    KFCaptionPictures::removeUnused([this] { return captionPicturesInUse(); });
}

void KFTrackContent::registerChangeContent(const std::shared_ptr<KFUndoChangeContentModel>& r)
{
    if (!r)
        return;
    // Within a microsecond, the unit a project file stores: a start read back
    // from a view's frame may differ from the model's in the last bits.
    auto same = [](double a, double b) { return std::abs(a - b) <= 1e-6; };
    if (!r->mainRowBefore.isEmpty() || !r->mainRowAfter.isEmpty()) {
        const KFUndoMainRow& a = r->mainRowBefore;
        const KFUndoMainRow& b = r->mainRowAfter;
        bool unchanged = a.row == b.row && a.track.size() == b.track.size();
        for (qsizetype i = 0; unchanged && i < a.track.size(); ++i) {
            const KFUndoMainRowItem& x = a.track.at(i);
            const KFUndoMainRowItem& y = b.track.at(i);
            unchanged = x.view == y.view && same(x.origin, y.origin) && same(x.left, y.left) && same(x.right, y.right);
        }
        if (!unchanged)
            registerUndoWithModel(r);
        return;
    }
    if (same(r->premierOriginTime, r->changedOriginTime) && same(r->premierLeftTime, r->changedLeftTime)
        && same(r->premierRightTime, r->changedRightTime))
        return;
    registerUndoWithModel(r);
}

void KFTrackContent::registerMainTrackChange(const std::shared_ptr<KFUndoChangeContentModel>& r)
{
    if (!r)
        return;
    r->mainRowBefore = m_pressMainRow;
    r->mainRowAfter = mainRowState();
    registerChangeContent(r);
}
