/*
 * Edits one zoom region of a clip, both its rectangle through the box and its start and length
 * through two text fields. setMaterialModel picks the clip's selected region, keeps a copy of its
 * entry values and fills the box and fields; changes then go straight into the live region and are
 * posted with the clip's media. Cancel copies the entry values back, while finish posts the region
 * with its copy and settles the project's changed mark. Both end in close, which drops the region,
 * so whatever needs it has to happen earlier.
 */
#include "KFZoomView.h"

#include "KFButton.h"
#include "KFEditViewManager.h"
#include "KFLabel.h"
#include "KFTextField.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

#include <algorithm>
#include <cmath>

namespace {

const SLIDE_RECT kWhole{0, 0, 1, 1};

} // namespace

KFZoomView::KFZoomView(const QRect& frame, QWidget* parent)
    : KFBoxEditorFrame(frame, QStringLiteral("ZoomTimeLineChangedNotification"), parent)
{
    // The still and its layout are cut to the clip's crop, so box fractions refer to the cropped
    // picture and not to the full source.
    setShowsCrop(true);
    const auto label = [this](const QString& text) {
        KFLabel* l = KFLabel::labelWithString(text, this);
        l->setTextColor(QColor(153, 153, 153));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    const auto field = [this] {
        auto* f = new KFTextFieldBase(this);
        f->setBezeled(false);
        f->setBordered(false);
        f->setDrawsBackground(false);
        f->setTextColor(Qt::white);
        f->setAlignment(Qt::AlignHCenter);
        f->setLayerBorderWidth(1);
        f->setLayerBorderColor(QColor(153, 153, 153));
        // Typed text takes effect when editing ends, not on each keystroke, so a half-typed number
        // never reaches the region.
        connect(f, &KFTextFieldBase::editingEnded, this, [this] { takeTypedTimes(); });
        return f;
    };
    m_startLabel = label(QStringLiteral("开始（秒）"));
    m_startField = field();
    m_lengthLabel = label(QStringLiteral("时长（秒）"));
    m_lengthField = field();
    // Virtual calls made in the base constructors don't reach this class, so the scroll view was
    // first laid out with the base's height for the controls. Repeating it here makes room for the
    // row of fields.
    layoutScrollView();
    layoutButtons();
}

void KFZoomView::layoutButtons()
{
    KFBoxEditorFrame::layoutButtons();
    // The length field is created last, so once it is set the other three widgets exist too.
    if (!m_lengthField)
        return;
    const int H = height();
    m_startLabel->setGeometry(15, H - 92, 80, 28);
    m_startField->setGeometry(100, H - 92, 70, 28);
    m_lengthLabel->setGeometry(185, H - 92, 80, 28);
    m_lengthField->setGeometry(270, H - 92, 70, 28);
}

// Without a region both fields are emptied and locked. The text has two decimals, while the region
// keeps its times in full.
void KFZoomView::showTimes()
{
    const bool shown = m_zoomModel != nullptr;
    for (KFTextFieldBase* f : {m_startField, m_lengthField})
        f->setEditable(shown);
    m_startField->setStringValue(shown ? QString::number(m_zoomModel->startTime(), 'f', 2) : QString());
    m_lengthField->setStringValue(shown ? QString::number(m_zoomModel->durationTime(), 'f', 2) : QString());
}

void KFZoomView::takeTypedTimes()
{
    if (!m_zoomModel || !m_materialModel) {
        showTimes();
        return;
    }
    bool startOk = false, lengthOk = false;
    double start = m_startField->stringValue().trimmed().toDouble(&startOk);
    double length = m_lengthField->stringValue().trimmed().toDouble(&lengthOk);
    if (!startOk || !std::isfinite(start))
        start = m_zoomModel->startTime();
    if (!lengthOk || !std::isfinite(length))
        length = m_zoomModel->durationTime();
    // Inside the clip: a start that leaves room for the shortest region, then a length
    // that ends by the clip's end.
    const double clip = std::max(kShortestRegion, m_materialModel->durationOnTimeline());
    // The start is settled first because the length's limit depends on it: in a 5 s clip, a start
    // of 2 and a length of 9 become 2 and 3. The clip's length was raised to at least
    // kShortestRegion, which keeps the upper limit for the start from going below zero.
    start = std::clamp(start, 0.0, clip - kShortestRegion);
    length = std::clamp(length, kShortestRegion, clip - start);
    if (start != m_zoomModel->startTime() || length != m_zoomModel->durationTime()) {
        m_zoomModel->setStartTime(start);
        m_zoomModel->setDurationTime(length);
        post("ZoomAddToVideoNotification");
    }
    // Runs even when nothing changed, so rejected or limited input is replaced by the times in
    // force.
    showTimes();
}

namespace {

// A selected index outside the list, negative ones included, gives null, which the editor treats
// as having no region.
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
    // The region and its copy are read before anything below replaces them; they decide whether
    // this call continues the running visit.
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
        // When the visit goes on, the first copy is kept, so cancel still returns to the values
        // from before the first edit.
        m_originZoomModel = goesOn ? heldOrigin : m_zoomModel->copy();
        m_aspectRatioButton->setState(m_zoomModel->isAspectRatio() ? 1 : 0);
        setBoxFreedom(!m_zoomModel->isAspectRatio());
    }
    initImageViewFrame(m_media->mediaSize());
    placeBox();
    showTimes();
    refreshTailorImage(model, openingTime(model));
}

void KFZoomView::placeBox()
{
    // The box's ratio is that of the laid-out picture, so a box held to it covers equal fractions
    // in width and height. A picture without height would mean dividing by zero, so the old ratio
    // stays.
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

// Compares region objects, not clips: another region selected on the same clip ends the visit.
// With no region held there is no visit to protect, so any clip will do.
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
    // The entry values go into the live region object, which the clip's list also holds. The order
    // counts: restore, post, then check the project's mark, which compares the restored values,
    // and only then close, which lets go of both objects.
    if (m_zoomModel && m_originZoomModel && m_zoomModel != m_originZoomModel) {
        m_zoomModel->setIsAspectRatio(m_originZoomModel->isAspectRatio());
        m_zoomModel->setOriginRtZoom(m_originZoomModel->originRtZoom());
        m_zoomModel->setRtZoom(m_originZoomModel->rtZoom());
        m_zoomModel->setStartTime(m_originZoomModel->startTime());
        m_zoomModel->setDurationTime(m_originZoomModel->durationTime());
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
    // Times are compared exactly, but rectangles in their JSON form, so a difference that form
    // doesn't carry is no change.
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
        // Has to run before the flag is turned on below. With the flag already on, a newly added
        // region whose values weren't touched would pass for an untouched one, and the project's
        // mark could be cleared.
        keepProjectUnchangedIfUntouched();
        // Read now because the flag is set a few lines down; a new region marks the project
        // changed even if its values are those it came with.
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
    // Without a material model isOpen is false, so the observers in the frame take no more stills.
    m_materialModel = nullptr;
    leaveSlot();
}
