// The canvas's side of the undo stacks: registering records.
#include "KFTrackContent.h"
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
        }
    }
    manager.registerUndoWithModel(record, [](bool undoStatus, bool redoStatus, const KFTrackUndoModelPtr&) {
        NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                                 {{QStringLiteral("undoStatus"), undoStatus},
                                                  {QStringLiteral("redoStatus"), redoStatus}});
    });
}

void KFTrackContent::registerChangeContent(const std::shared_ptr<KFUndoChangeContentModel>& r)
{
    if (!r)
        return;
    // Within a microsecond, the unit a project file stores: a start read back
    // from a view's frame may differ from the model's in the last bits.
    auto same = [](double a, double b) { return std::abs(a - b) <= 1e-6; };
    if (same(r->premierOriginTime, r->changedOriginTime) && same(r->premierLeftTime, r->changedLeftTime)
        && same(r->premierRightTime, r->changedRightTime))
        return;
    registerUndoWithModel(r);
}
