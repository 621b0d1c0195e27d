#include "KFZoomView.h"

#include "Dispatch.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"

#include <QPointer>

namespace {

double projectRatio()
{
    return KFProjectManager::sharedManager().aspectRationValue();
}

const SLIDE_RECT kWhole{0, 0, 1, 1};

} // namespace

KFZoomView::KFZoomView(const QRect& frame, QWidget* parent)
    : KFRegionEditorFrame(frame, QStringLiteral("ZoomTimeLineChangedNotification"), parent)
    , m_cropBoxView(new KFCropBoxView(QRectF(), tailorImageView()))
    , m_resetButton(new KFButton(QStringLiteral("重置"), this))
    , m_aspectRatioButton(KFButton::checkBox(QStringLiteral("保持宽高比"), this))
    , m_cancelButton(new KFButton(QStringLiteral("取消"), this))
    , m_doneButton(new KFButton(QStringLiteral("确定"), this))
{
    setShowsCrop(true);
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

void KFZoomView::layoutButtons()
{
    const int W = width(), H = height();
    m_resetButton->setGeometry(15, H - 55, 100, 35);
    m_aspectRatioButton->setGeometry(125, H - 55, 100, 35);
    m_cancelButton->setGeometry(W - 225, H - 55, 100, 35);
    m_doneButton->setGeometry(W - 115, H - 55, 100, 35);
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
        // Ratio 0 while the freedom changes: the box snaps at its first press.
        m_cropBoxView->setAspectRatio(0);
        m_cropBoxView->setFreedom(!m_zoomModel->isAspectRatio());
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

void KFZoomView::postChangedLater()
{
    dispatch::mainAfter(100, [self = QPointer<KFZoomView>(this)] {
        if (self)
            self->postCropBoxChangedNotification(self->pictureSize(), self->m_cropBoxView->clipRect());
    });
}

void KFZoomView::kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r)
{
    kf_cropBoxViewMouseUp(box, r);
}

void KFZoomView::kf_cropBoxViewMouseUp(KFCropBoxView*, const QRectF& r)
{
    postCropBoxChangedNotification(pictureSize(), r);
}

void KFZoomView::maintainAspectRatio()
{
    const bool on = m_aspectRatioButton->state() == 1;
    if (m_zoomModel)
        m_zoomModel->setIsAspectRatio(on);
    m_cropBoxView->setFreedom(!on);
    postChangedLater();
}

void KFZoomView::resetButtonAction()
{
    m_cropBoxView->setClipRect(QRectF(QPointF(0, 0), pictureSize()));
    if (m_zoomModel)
        m_zoomModel->setIsAspectRatio(true);
    m_aspectRatioButton->setState(1);
    m_cropBoxView->setAspectRatio(0);
    m_cropBoxView->setFreedom(false);
    m_cropBoxView->setAspectRatio(projectRatio());
    if (m_zoomModel) {
        m_zoomModel->setOriginRtZoom(kWhole);
        m_zoomModel->setRtZoom(kWhole);
    }
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
    postChangedLater();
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
