#include "KFZoomView.h"

#include "KFButton.h"
#include "KFEditViewManager.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

namespace {

const SLIDE_RECT kWhole{0, 0, 1, 1};

} // namespace

KFZoomView::KFZoomView(const QRect& frame, QWidget* parent)
    : KFBoxEditorFrame(frame, QStringLiteral("ZoomTimeLineChangedNotification"), parent)
{
    setShowsCrop(true);
}

namespace {

VEZoomModelPtr selectedZoomOf(const KFTrackMaterialModelPtr& model)
{
    const VEMediaPtr media = model ? model->media() : nullptr;
    if (!media)
        return nullptr;
    const auto& zooms = media->zoomModelArray();
    const int64_t selected = media->selectedZoom();
    return selected >= 0 && selected < zooms.size() ? zooms[qsizetype(selected)] : nullptr;
}

} // namespace

void KFZoomView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    const VEZoomModelPtr held = isOpen() ? m_zoomModel : nullptr;
    const VEZoomModelPtr heldOrigin = m_originZoomModel;
    hideOtherViews();
    m_materialModel = model;
    if (!model || !model->media())
        return;
    m_media = model->media();
    // Only a region of this clip is edited: none named, none kept from before.
    m_zoomModel = selectedZoomOf(model);
    m_originZoomModel = nullptr;
    if (m_zoomModel) {
        const bool goesOn = m_zoomModel == held && heldOrigin;
        if (!goesOn)
            m_changedBeforeOpen = ve::projectChanged();
        m_originZoomModel = goesOn ? heldOrigin : m_zoomModel->copy();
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

void KFZoomView::dismiss()
{
    close();
}

bool KFZoomView::goesOnWith(const KFTrackMaterialModelPtr& next) const
{
    return !m_zoomModel || selectedZoomOf(next) == m_zoomModel;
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
        keepProjectUnchangedIfUntouched();
    }
    m_cancelButton->setButtonState(0u);
    close();
}

bool KFZoomView::changedRegion() const
{
    // What the file keeps of a region: its time, its length and its place on
    // the unturned picture (the shape setting is the editor's).
    if (!m_zoomModel || !m_originZoomModel)
        return false;
    const VEZoomModel& a = *m_zoomModel;
    const VEZoomModel& b = *m_originZoomModel;
    return a.startTime() != b.startTime() || a.durationTime() != b.durationTime()
           || ve::rectToJson(a.originRtZoom()) != ve::rectToJson(b.originRtZoom());
}

void KFZoomView::keepProjectUnchangedIfUntouched()
{
    // A segment the zoom tool added in this visit is a change of its own.
    if (m_zoomModel && m_zoomModel->isNeedDisplay() && !m_changedBeforeOpen && !changedRegion())
        ve::clearProjectChanged();
}

void KFZoomView::doneButtonAction()
{
    finish(true);
}

void KFZoomView::finish(bool handBackPlayhead)
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    if (m_zoomModel) {
        QVariantMap info{{QStringLiteral("zoomModel"), QVariant::fromValue(m_zoomModel)},
                         {QStringLiteral("originZoomModel"), QVariant::fromValue(m_originZoomModel)}};
        if (handBackPlayhead)
            info.insert(QStringLiteral("trackSeekTime"), seekTime());
        keepProjectUnchangedIfUntouched();
        const bool added = !m_zoomModel->isNeedDisplay();
        post("ZoomDoneActionNotification", info);
        // After the post: the timeline records an add while the flag is still off.
        m_zoomModel->setIsNeedDisplay(true);
        // The region's rectangle is stored with the project.
        if (added || changedRegion())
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
