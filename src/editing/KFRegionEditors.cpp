/*
 * Hands a region editor its clip, and closes the zoom and mosaic editors by posting a done
 * notification before leaving the slot.
 */
#include "KFRegionEditors.h"

#include "NotificationCenter.h"

void KFRegionEditorView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    hideOtherViews();
    m_materialModel = model;
    const double origin = model ? model->mediaOriginTime() : 0.0;
    // A seek time of 12 with an origin of 10 gives 2; without a positive seek time it is 0.1.
    m_snapshotTime = m_seekTime > 0 ? double(m_seekTime) - origin : 0.1;
}

void KFZoomView::removeZoomView()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("ZoomDoneActionNotification"));
    leaveSlot();
}

void KFMosaicView::removeMosaicView()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("MosaicDoneActionNotification"));
    leaveSlot();
}
