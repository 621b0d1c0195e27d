/*
 * Edits a clip's crop directly on the live media object while a copy taken on entry serves as the
 * reference. setMaterialModel takes that copy, lays out the still and places the box, and each
 * placement is posted with the picture size it is measured in. Cancelling writes the copy's values
 * back into the live object, and finishing posts the result with the copy attached only if the
 * crop differs. Both ways out may clear the project's changed mark, provided it was off on entry
 * and the crop ended as it began.
 */
#include "KFTailorView.h"

#include "KFButton.h"
#include "KFEditViewManager.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

KFTailorView::KFTailorView(const QRect& frame, QWidget* parent)
    : KFBoxEditorFrame(frame, QStringLiteral("TailorTimeLineChangedNotification"), parent)
{
}

void KFTailorView::setMedia(const VEMediaPtr& media)
{
    m_media = media;
    const bool keep = media && media->isAspectRatio();
    m_aspectRatioButton->setState(keep ? 1 : 0);
    setBoxFreedom(!keep);
    m_cropBoxView->setAspectRatio(projectRatio());
}

void KFTailorView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    // Has to be worked out before m_materialModel is replaced below, or the comparison would
    // always hold.
    const bool goesOn = isOpen() && model == m_materialModel && m_originMedia;
    hideOtherViews();
    m_materialModel = model;
    if (!model || !model->media())
        return;
    // Laying the box out may set the clip's values again; a visit that ends
    // with them as they were leaves an unchanged project unchanged.
    if (!goesOn)
        m_changedBeforeOpen = ve::projectChanged();
    setMedia(model->media());
    // Taken before placeBox, which writes to the media, so the copy holds the true entry values.
    // When the same visit goes on, the first copy stays; a new one would make cancel return to a
    // half-edited crop.
    if (!goesOn)
        m_originMedia = m_media->copy();
    initImageViewFrame(m_media->mediaSize());
    placeBox();
    refreshTailorImage(model, openingTime(model));
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
}

// Sets the box from the stored crop, then stores what the box actually holds, so the media and the
// box on screen agree even if the box adjusted the rectangle. If the picture has no area, the
// stored crop is left alone.
void KFTailorView::placeBox()
{
    m_cropBoxView->setClipRect(boxOfFractions(m_media->originClipRect()));
    SLIDE_RECT back;
    if (fractionsOfBox(m_cropBoxView->clipRect(), &back))
        m_media->setOriginClipRect(back);
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
}

// The mediaSize passed by placeBox is the picture's size on screen, not the source's pixels, so
// dividing clipFrame by it gives fractions: a box 100 wide on a picture 400 wide is a quarter.
void KFTailorView::postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("TailorCropBoxChangedNotification"), nullptr,
                                             {{QStringLiteral("trackMedia"), QVariant::fromValue(m_media)},
                                              {QStringLiteral("mediaSize"), mediaSize},
                                              {QStringLiteral("clipFrame"), clipFrame}});
}

void KFTailorView::storeKeepsAspectRatio(bool keep)
{
    if (m_media)
        m_media->setIsAspectRatio(keep);
}

void KFTailorView::resetRegion()
{
    if (m_media)
        m_media->setClipRect(SLIDE_RECT{0, 0, 1, 1});
}

void KFTailorView::cancelButtonAction()
{
    leaveSlot();
    m_cancelButton->setButtonState(0u);
    if (!m_media || !m_materialModel)
        return;
    // Values are copied back one by one instead of swapping the pointer, because the clip's model
    // refers to this same media object.
    if (m_originMedia && m_originMedia != m_media) {
        m_media->setShowRect(m_originMedia->showRect());
        m_media->setScale(m_originMedia->scale());
        m_media->setIsAspectRatio(m_originMedia->isAspectRatio());
        m_media->setClipRect(m_originMedia->clipRect());
        m_media->setOriginClipRect(m_originMedia->originClipRect());
    }
    rdVESetMediaClip(m_media->hMedia(), m_media->clipRect());
    rdVESetMediaShowRect(m_media->hMedia(), m_media->showRect());
    NotificationCenter::defaultCenter().post(QStringLiteral("TailorCancelActionNotification"), nullptr,
                                             {{QStringLiteral("trackMedia"), QVariant::fromValue(m_media)},
                                              {QStringLiteral("trackSeekTime"), seekTime()}});
    // Comes after the restore, so changedCrop compares equal values.
    keepProjectUnchangedIfUntouched();
}

// Both conditions matter: a project that already had unsaved changes on entry must keep its mark,
// whatever happened to the crop.
void KFTailorView::keepProjectUnchangedIfUntouched()
{
    if (!m_changedBeforeOpen && !changedCrop())
        ve::clearProjectChanged();
}

// Without both a live media and an entry copy there is nothing to compare, which counts as
// unchanged.
bool KFTailorView::changedCrop() const
{
    if (!m_media || !m_originMedia)
        return false;
    const VEMedia& a = *m_media;
    const VEMedia& b = *m_originMedia;
    return !ve::rectEqual(a.clipRect(), b.clipRect()) || !ve::rectEqual(a.originClipRect(), b.originClipRect())
           || !ve::rectEqual(a.showRect(), b.showRect());
}

void KFTailorView::doneButtonAction()
{
    finish(true);
}

void KFTailorView::finish(bool handBackPlayhead)
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    // Laying the box out works the scale out again from the box; a placement
    // left as it was keeps the scale it came with, not that rounding.
    const bool changed = changedCrop();
    if (!changed && m_media && m_originMedia)
        m_media->setScale(m_originMedia->scale());
    // A visit that left the crop as it was hands over no entry values: there
    // is nothing to record.
    if (m_media && m_materialModel) {
        QVariantMap info{{QStringLiteral("trackMedia"), QVariant::fromValue(m_media)},
                         {QStringLiteral("originMedia"), QVariant::fromValue(changed ? m_originMedia : VEMediaPtr())}};
        // The done button asks for the playhead to be handed back; a caller passing false leaves
        // the key out altogether.
        if (handBackPlayhead)
            info.insert(QStringLiteral("trackSeekTime"), seekTime());
        NotificationCenter::defaultCenter().post(QStringLiteral("TailorDoneActionNotification"), nullptr, info);
    }
    keepProjectUnchangedIfUntouched();
    m_doneButton->setButtonState(0u);
    leaveSlot();
}
