#include "KFTailorView.h"

#include "Dispatch.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"

#include <QPointer>

namespace {

double projectRatio()
{
    return KFProjectManager::sharedManager().aspectRationValue();
}

} // namespace

KFTailorView::KFTailorView(const QRect& frame, QWidget* parent)
    : KFRegionEditorFrame(frame, QStringLiteral("TailorTimeLineChangedNotification"), parent)
    , m_cropBoxView(new KFCropBoxView(QRectF(), tailorImageView()))
    , m_resetButton(new KFButton(QStringLiteral("重置"), this))
    , m_aspectRatioButton(KFButton::checkBox(QStringLiteral("保持宽高比"), this))
    , m_cancelButton(new KFButton(QStringLiteral("取消"), this))
    , m_doneButton(new KFButton(QStringLiteral("确定"), this))
{
    m_cropBoxView->setClipRect(QRectF(tailorImageView()->rect()));
    m_cropBoxView->mDelegate = this;
    m_cropBoxView->setAspectRatio(projectRatio());
    m_cropBoxView->setFreedom(false);
    styleButton(m_resetButton, false);
    styleButton(m_cancelButton, false);
    styleButton(m_doneButton, true);
    for (auto set : {&KFButton::setNormalColor, &KFButton::setHoverColor, &KFButton::setHighlightColor,
                     &KFButton::setSelectedColor})
        (m_aspectRatioButton->*set)(QColor(153, 153, 153));
    for (auto set : {&KFButton::setBackgroundNormalColor, &KFButton::setBackgroundHoverColor,
                     &KFButton::setBackgroundHighlightColor, &KFButton::setBackgroundSelectedColor})
        (m_aspectRatioButton->*set)(Qt::transparent);
    m_aspectRatioButton->setButtonState(0u);
    m_aspectRatioButton->setState(1);
    connect(m_resetButton, &QAbstractButton::clicked, this, [this] { resetButtonAction(); });
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { cancelButtonAction(); });
    connect(m_doneButton, &QAbstractButton::clicked, this, [this] { doneButtonAction(); });
    connect(m_aspectRatioButton, &QAbstractButton::clicked, this, [this] { maintainAspectRatio(); });
    layoutButtons();
}

void KFTailorView::layoutButtons()
{
    const int W = width(), H = height();
    m_resetButton->setGeometry(15, H - 55, 100, 35);
    m_aspectRatioButton->setGeometry(125, H - 55, 100, 35);
    m_cancelButton->setGeometry(W - 225, H - 55, 100, 35);
    m_doneButton->setGeometry(W - 115, H - 55, 100, 35);
}

void KFTailorView::setMedia(const VEMediaPtr& media)
{
    m_media = media;
    const bool keep = media && media->isAspectRatio();
    m_aspectRatioButton->setState(keep ? 1 : 0);
    // The ratio is 0 while the freedom changes: the box snaps to it at the first press.
    m_cropBoxView->setAspectRatio(0);
    m_cropBoxView->setFreedom(!keep);
    m_cropBoxView->setAspectRatio(projectRatio());
}

void KFTailorView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    hideOtherViews();
    m_materialModel = model;
    if (!model || !model->media())
        return;
    setMedia(model->media());
    m_originMedia = m_media->copy();
    initImageViewFrame(m_media->mediaSize());
    placeBox();
    refreshTailorImage(model, openingTime(model));
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
}

void KFTailorView::placeBox()
{
    m_cropBoxView->setClipRect(boxOfFractions(m_media->originClipRect()));
    SLIDE_RECT back;
    if (fractionsOfBox(m_cropBoxView->clipRect(), &back))
        m_media->setOriginClipRect(back);
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
}

void KFTailorView::removeTailorView()
{
    leaveSlot();
}

void KFTailorView::postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("TailorCropBoxChangedNotification"), nullptr,
                                             {{QStringLiteral("trackMedia"), QVariant::fromValue(m_media)},
                                              {QStringLiteral("mediaSize"), mediaSize},
                                              {QStringLiteral("clipFrame"), clipFrame}});
}

void KFTailorView::postChangedLater()
{
    dispatch::mainAfter(100, [self = QPointer<KFTailorView>(this)] {
        if (self)
            self->postCropBoxChangedNotification(self->pictureSize(), self->m_cropBoxView->clipRect());
    });
}

void KFTailorView::kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r)
{
    kf_cropBoxViewMouseUp(box, r);
}

void KFTailorView::kf_cropBoxViewMouseUp(KFCropBoxView*, const QRectF& r)
{
    postCropBoxChangedNotification(pictureSize(), r);
}

void KFTailorView::maintainAspectRatio()
{
    const bool on = m_aspectRatioButton->state() == 1;
    if (m_media)
        m_media->setIsAspectRatio(on);
    m_cropBoxView->setFreedom(!on);
    postChangedLater();
}

void KFTailorView::resetButtonAction()
{
    m_cropBoxView->setClipRect(QRectF(QPointF(0, 0), pictureSize()));
    if (m_media)
        m_media->setIsAspectRatio(true);
    m_aspectRatioButton->setState(1);
    m_cropBoxView->setAspectRatio(0);
    m_cropBoxView->setFreedom(false);
    m_cropBoxView->setAspectRatio(projectRatio());
    if (m_media)
        m_media->setClipRect(SLIDE_RECT{0, 0, 1, 1});
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
    postChangedLater();
}

void KFTailorView::cancelButtonAction()
{
    leaveSlot();
    m_cancelButton->setButtonState(0u);
    if (!m_media || !m_materialModel)
        return;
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
}

void KFTailorView::doneButtonAction()
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    if (m_media && m_materialModel)
        NotificationCenter::defaultCenter().post(QStringLiteral("TailorDoneActionNotification"), nullptr,
                                                 {{QStringLiteral("trackMedia"), QVariant::fromValue(m_media)},
                                                  {QStringLiteral("originMedia"), QVariant::fromValue(m_originMedia)},
                                                  {QStringLiteral("trackSeekTime"), seekTime()}});
    m_doneButton->setButtonState(0u);
    leaveSlot();
}
