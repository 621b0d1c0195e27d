#include "KFZoomView.h"

#include "KFButton.h"
#include "KFEditViewManager.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"

namespace {

const SLIDE_RECT kWhole{0, 0, 1, 1};

} // namespace

KFZoomView::KFZoomView(const QRect& frame, QWidget* parent)
    : KFBoxEditorFrame(frame, QStringLiteral("ZoomTimeLineChangedNotification"), parent)
{
    setShowsCrop(true);
}

void KFZoomView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    hideOtherViews();
    m_materialModel = model;
    if (!model || !model->media())
        return;
    m_media = model->media();
    // Only a region of this clip is edited: none named, none kept from before.
    m_zoomModel = nullptr;
    m_originZoomModel = nullptr;
    const auto& zooms = m_media->zoomModelArray();
    const int64_t selected = m_media->selectedZoom();
    if (selected >= 0 && selected < zooms.size()) {
        m_zoomModel = zooms[qsizetype(selected)];
        m_originZoomModel = m_zoomModel->copy();
        m_aspectRatioButton->setState(m_zoomModel->isAspectRatio() ? 1 : 0);
        setBoxFreedom(!m_zoomModel->isAspectRatio());
    }
    initImageViewFrame(m_media->mediaSize());
    placeBox();
    refreshTailorImage(model, openingTime(model));
}

void KFZoomView::placeBox()
{
    const QSizeF pic = pictureSize();
    if (pic.height() > 0)
        m_cropBoxView->setAspectRatio(pic.width() / pic.height());
    m_cropBoxView->setVisible(m_zoomModel != nullptr);
    if (m_zoomModel)
        m_cropBoxView->setClipRect(boxOfFractions(m_zoomModel->originRtZoom()));
}

void KFZoomView::removeZoomView()
{
    doneButtonAction();
}

void KFZoomView::post(const char* name, QVariantMap info)
{
    info.insert(QStringLiteral("trackMedia"), QVariant::fromValue(m_media));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

void KFZoomView::postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame)
{
    if (!m_zoomModel)
        return;
    post("ZoomCropBoxChangedNotification", {{QStringLiteral("mediaSize"), mediaSize},
                                            {QStringLiteral("clipFrame"), clipFrame}});
}

void KFZoomView::postZoomAddToVideoNotification()
{
    if (m_zoomModel)
        post("ZoomAddToVideoNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
}

void KFZoomView::storeKeepsAspectRatio(bool keep)
{
    if (m_zoomModel)
        m_zoomModel->setIsAspectRatio(keep);
}

void KFZoomView::resetRegion()
{
    if (m_zoomModel) {
        m_zoomModel->setOriginRtZoom(kWhole);
        m_zoomModel->setRtZoom(kWhole);
    }
}

void KFZoomView::cancelButtonAction()
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    if (m_zoomModel && m_originZoomModel && m_zoomModel != m_originZoomModel) {
        m_zoomModel->setIsAspectRatio(m_originZoomModel->isAspectRatio());
        m_zoomModel->setOriginRtZoom(m_originZoomModel->originRtZoom());
        m_zoomModel->setRtZoom(m_originZoomModel->rtZoom());
        post("ZoomCancelActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
    }
    m_cancelButton->setButtonState(0u);
    close();
}

void KFZoomView::doneButtonAction()
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    if (m_zoomModel) {
        post("ZoomDoneActionNotification", {{QStringLiteral("zoomModel"), QVariant::fromValue(m_zoomModel)},
                                            {QStringLiteral("originZoomModel"), QVariant::fromValue(m_originZoomModel)},
                                            {QStringLiteral("trackSeekTime"), seekTime()}});
        // After the post: the timeline records an add while the flag is still off.
        m_zoomModel->setIsNeedDisplay(true);
        // The region's rectangle is stored with the project.
        ve::markProjectChanged();
    }
    m_doneButton->setButtonState(0u);
    close();
}

void KFZoomView::close()
{
    // A closed editor holds no region: a second done or cancel posts nothing.
    m_zoomModel = nullptr;
    m_originZoomModel = nullptr;
    m_materialModel = nullptr;
    leaveSlot();
}
