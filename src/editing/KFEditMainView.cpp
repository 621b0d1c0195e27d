#include "KFEditMainView.h"

#include "NotificationCenter.h"

KFEditMainView::KFEditMainView(const QRect& frame, QWidget* parent)
    : KFEditSlotView(frame, parent)
{
}

void KFEditMainView::setMaterialType(unsigned type)
{
    m_materialType = type;
    m_textPage = (type == 7);
}

void KFEditMainView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    hideOtherViews();
    m_materialModel = model;
}

void KFEditMainView::configText(const KFTrackMaterialModelPtr& model)
{
    hideOtherViews();
    m_materialModel = model;
    m_textPage = true;
}

void KFEditMainView::removeEditView()
{
    const bool wasText = m_textPage;
    NotificationCenter::defaultCenter().post(QStringLiteral("EditVideoDoneNotification"));
    if (wasText)
        NotificationCenter::defaultCenter().post(QStringLiteral("EditButtonOptionDoneNotification"));
    leaveSlot();
}
