/*
 * Builds the settings page for a main-track clip and turns slider, field and button input into
 * changes of the clip's media object. An edit is written to m_media first; then a notification
 * carries it to the preview or timeline, or an engine call sends it directly, as flips and the
 * swap of the source file do. Changes made on the preview come back through the
 * "cropboxLocationNoti" observer, which updates the controls without posting again. Reversing
 * swaps the engine media for one opened on a reversed copy, made by a modal conversion when none
 * exists yet. The material model must be set before the media, because setMedia reads its type to
 * decide whether to show the clip.
 */
#include "SetUpMainVideoView.h"

#include "EMBookmark.h"
#include "EditingResources.h"
#include "FlippedViews.h"
#include "IntegerFormatters.h"
#include "KFButton.h"
#include "KFEditViewManager.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "KFProjectModel.h"
#include "PageRows.h"
#include "PageScroll.h"
#include "KFTransferController.h"
#include "NotificationCenter.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VEPreviewRefresh.h"
#include "YZButton.h"

#include <QDir>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kBackgroundRowHeight = 36;
constexpr int kSpeedResetTag = 100;
constexpr int kScaleResetTag = 101;
// The least scale the page sets, in whole percent: the preview lays out no
// clip at scale 0 (it would keep its box, and so the project its old scale).
constexpr int kLeastScale = 1;

// The function-local static is built on first use, and the reference lets the setter replace it in
// place. While it is empty, openConversion runs the real modal window.
SetUpMainVideoView::ConversionRunner& conversionRunner()
{
    static SetUpMainVideoView::ConversionRunner r;
    return r;
}

// A typed number; empty or unreadable gives `fallback`.
double typedNumber(const RDTextField* f, double fallback, bool* empty = nullptr)
{
    const QString text = f->stringValue().trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (empty)
        *empty = text.isEmpty();
    return (text.isEmpty() || !ok || !std::isfinite(v)) ? fallback : v;
}
} // namespace

void SetUpMainVideoView::setConversionRunnerForTesting(ConversionRunner runner)
{
    conversionRunner() = std::move(runner);
}

QString SetUpMainVideoView::reversedCopyPath(const QString& filePath)
{
    return KFFileManager::sharedManager().reversedCopyPath(filePath);
}

SetUpMainVideoView::SetUpMainVideoView(const QRect& frame, QWidget* parent)
    : KFEditPage(frame, parent)
{
    setObjectName(QStringLiteral("SetUpMainVideoView"));
    editing::initResources();
    buildControls();
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("cropboxLocationNoti"),
                                                    [this](const Notification& n) {
        // The sender may nest the values in a map under the object key or put them directly into
        // userInfo; both forms reach reloadLocation as one flat map.
        const QVariant object = n.userInfo.value(kNotificationObjectKey);
        reloadLocation(object.metaType() == QMetaType::fromType<QVariantMap>() ? object.toMap() : n.userInfo);
    });
}

SetUpMainVideoView::~SetUpMainVideoView() = default;

// ---- building ---------------------------------------------------------------------------

void SetUpMainVideoView::buildControls()
{
    const editing::PageScroll body = editing::makePageScroll(this, width(), -1);
    m_scrollView = body.scroll;
    m_contentView = body.content;

    // Creation order matters: m_labels is later consumed by the row placer in sequence, so a label
    // added or moved here needs the same change in layoutControls.
    auto label = [this](const QString& text) {
        m_labels << editing::rowLabel(m_contentView, text);
        return m_labels.last();
    };
    // The tag identifies the field. Whole-number fields that may go below zero get the formatter,
    // while the speed field goes without it because it takes decimals.
    auto field = [this](int tag, bool integerWithMinus) {
        RDTextField* f = editing::rowField(m_contentView, this, tag);
        if (integerWithMinus)
            f->setFormatter(new OnlyIntegerValueHaveMinusFormatter(f));
        return f;
    };
    auto imageButton = [this](const QString& image, const QString& explain, int tag = 0) {
        return editing::imageButton(m_contentView, image, explain, tag);
    };

    KFLabel* speedLabel = label(QStringLiteral("速度"));
    // Speed is a plain factor from 0.1 to 10, with 1.0 as normal playback.
    m_speedSlider = editing::rowSlider(m_contentView, this, 0.1, 10.0, 1.0);
    m_speedField = field(1, false);
    KFLabel* speedUnit = label(QStringLiteral("x"));
    m_speedReset = imageButton(QStringLiteral("btnReset"), QString(), kSpeedResetTag);
    m_speedRow = {speedLabel, m_speedSlider, m_speedField, speedUnit, m_speedReset};

    label(QStringLiteral("缩放"));
    // This slider works in percent while the media holds a fraction, so values are multiplied or
    // divided by 100 at the border: 150 here is a scale of 1.5.
    m_zoomSlider = editing::rowSlider(m_contentView, this, kLeastScale, 400, 100);
    m_scaleField = field(2, true);
    label(QStringLiteral("%"));
    m_scaleReset = imageButton(QStringLiteral("btnReset"), QString(), kScaleResetTag);

    label(QStringLiteral("位置"));
    label(QStringLiteral("X"));
    m_pointX = field(200, true);
    label(QStringLiteral("Y"));
    m_pointY = field(201, true);
    // X and Y are handled as a pair, so that typed text can be told apart from a position the page
    // itself has shown.
    m_position.setFields(m_pointX, m_pointY);
    m_resetShowRect = imageButton(QStringLiteral("btnReset"), QString());

    label(QStringLiteral("旋转"));
    m_leftRotate = imageButton(QStringLiteral("btnRotateLeft"), QStringLiteral("左转90°"));
    m_rightRotate = imageButton(QStringLiteral("btnRotateRight"), QStringLiteral("右转90°"));
    m_horMirror = imageButton(QStringLiteral("btnHFlip"), QStringLiteral("水平翻转"));
    m_vetMirror = imageButton(QStringLiteral("btnVFlip"), QStringLiteral("垂直翻转"));

    KFLabel* reverseLabel = label(QStringLiteral("倒放"));
    m_reverse = KFButton::checkBox(QString(), m_contentView);
    m_reverseRow = {reverseLabel, m_reverse};
    buildBackgroundButtons(label);

    connect(m_speedReset, &YZButton::clicked, this, [this] { zoomAction(m_speedReset); });
    connect(m_scaleReset, &YZButton::clicked, this, [this] { zoomAction(m_scaleReset); });
    connect(m_resetShowRect, &YZButton::clicked, this, &SetUpMainVideoView::resetShowRectActiob);
    connect(m_leftRotate, &YZButton::clicked, this, &SetUpMainVideoView::leftRotateAction);
    connect(m_rightRotate, &YZButton::clicked, this, &SetUpMainVideoView::rightRotateAction);
    connect(m_horMirror, &YZButton::clicked, this, &SetUpMainVideoView::leftFlipAction);
    connect(m_vetMirror, &YZButton::clicked, this, &SetUpMainVideoView::topFlipAction);
    connect(m_reverse, &KFButton::clicked, this, [this] { playbackReveserAction(m_reverse->state()); });
    // The first layout comes last, because it dereferences the controls created above, the
    // background buttons included.
    layoutControls();
}

void SetUpMainVideoView::resizeEvent(QResizeEvent* e)
{
    KFEditPage::resizeEvent(e);
    layoutControls();
}

void SetUpMainVideoView::layoutControls()
{
    m_scrollView->setGeometry(rect());
    // The content never gets narrower than 360; below that the scroll area shows a part of it
    // instead of the rows being squeezed.
    const int w = std::max(360, m_scrollView->viewport()->width());
    // The rows shown stand one under another: a picture has no speed and no reverse row.
    const int shownRows = m_videoRows ? 6 : 4;
    const int pitch = editing::rowPitchFor(height(), shownRows, kBackgroundRowHeight);
    int y = editing::kFirstRowTop;
    // Gives a row its top and moves on only if the row is shown. A hidden row therefore shares its
    // top with the row that follows: for a picture, the speed and scale rows both land on
    // kFirstRowTop, and the hidden speed controls don't matter.
    auto nextRow = [&](bool shown) {
        const int at = y;
        if (shown)
            y += pitch;
        return at;
    };
    // The placer takes the labels in their order, those of hidden rows too.
    editing::RowPlacer rows(m_labels, w);
    // The order of these calls has to follow the order in which buildControls made the labels,
    // since each call takes its labels from the front of what remains.
    rows.valueRow(nextRow(m_videoRows), m_speedSlider, m_speedField, m_speedReset);
    rows.valueRow(nextRow(true), m_zoomSlider, m_scaleField, m_scaleReset);
    rows.positionRow(nextRow(true), m_pointX, m_pointY, m_resetShowRect);
    rows.buttonRow(nextRow(true), {m_leftRotate, m_rightRotate, m_horMirror, m_vetMirror});
    // reverse
    const int reverseY = nextRow(m_videoRows);
    rows.label(16, reverseY, 60);
    m_reverse->setGeometry(84, reverseY, 40, 24);
    // canvas background
    const int backgroundY = nextRow(true);
    rows.label(16, backgroundY + 6, 60);
    for (int i = 0; i < 3; ++i)
        m_bgButtons[i]->setGeometry(84 + i * 56, backgroundY, 44, kBackgroundRowHeight);
    // The content height follows the last row, which gives the scroll area its range when the rows
    // don't fit the page.
    m_contentView->resize(w, backgroundY + kBackgroundRowHeight + editing::kBottomMargin);
}

// ---- hand-over ----------------------------------------------------------------------------

void SetUpMainVideoView::configData(int video)
{
    // The flag is kept because layoutControls needs it at each later resize, not only for the
    // visibility set here.
    m_videoRows = video != 0;
    for (QWidget* w : std::as_const(m_speedRow))
        w->setVisible(m_videoRows);
    for (QWidget* w : std::as_const(m_reverseRow))
        w->setVisible(m_videoRows);
    m_speedField->setStringValue(QString::asprintf("%.1f", m_speedSlider->doubleValue()));
    m_scaleField->setIntValue(int(m_zoomSlider->doubleValue()));
    // Without a media the switch shows off.
    setSwitch(m_media && m_media->isReverse());
    layoutControls();
}

bool SetUpMainVideoView::isMainTrackItem() const
{
    // Without a model the type is unknown, and the clip counts as not belonging to this page.
    if (!m_materialModel)
        return false;
    const uint64_t k = m_materialModel->materialType();
    return k == KFMaterialTypeVideo || k == KFMaterialTypeImage || k == KFMaterialTypeSticker;
}

void SetUpMainVideoView::setMedia(const VEMediaPtr& media)
{
    // The media is stored even when the item is not shown here, so m_media alone doesn't prove
    // that the clip belongs to this page; reloadLocation checks the type again for that reason.
    m_media = media;
    // The page keeps receiving the items of other tabs once it exists; only a
    // main-track item of its own is shown (and so written back and posted).
    if (!media || !isMainTrackItem())
        return;
    // Shown, not written back: the sliders' steps would round what the clip holds.
    m_speedSlider->setDoubleValue(media->videoSpeed());
    // Fills the field and the reset button from the slider without touching the media, unlike
    // sliderProgress, which also writes and posts.
    showSliderValue(m_speedSlider);
    setSwitch(media->isReverse());
    m_zoomSlider->setDoubleValue(media->scale() * 100.0);
    showSliderValue(m_zoomSlider);
    postWithMedia(QStringLiteral("EditVideoZoomNotification"));
    // The preview has placed the clip for its scale (point_x and point_y follow
    // its box): the fields show where this clip is, not the last clip reported.
    m_position.show(media->point_x(), media->point_y());
    configMediaBackground(media);
    // The origin copy takes the position the preview has just given, so both objects start the
    // visit from the same place.
    if (m_originMedia) {
        m_originMedia->setPoint_x(media->point_x());
        m_originMedia->setPoint_y(media->point_y());
    }
}

void SetUpMainVideoView::setOriginMedia(const VEMediaPtr& media)
{
    // The same alignment as at the end of setMedia, so the two setters can be called in either
    // order.
    m_originMedia = media;
    if (m_media && m_originMedia) {
        m_originMedia->setPoint_x(m_media->point_x());
        m_originMedia->setPoint_y(m_media->point_y());
    }
}

// ---- notifications ------------------------------------------------------------------------

void SetUpMainVideoView::postSpeedChanged()
{
    // Sent at each step of a speed change. The payload has the media and the item's index, 0 when
    // there is no model.
    NotificationCenter::defaultCenter().post(QStringLiteral("EditVideoSpeedChangedNotification"), nullptr,
        {{QStringLiteral("media"), QVariant::fromValue(m_media)},
         {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel ? m_materialModel->indexValue() : 0)}});
}

void SetUpMainVideoView::postSpeedMouseUp()
{
    // Marks the end of a speed change: after a drag it comes once, on release, and setSpeedValue
    // sends it right after the change itself.
    NotificationCenter::defaultCenter().post(QStringLiteral("EditVideoSpeedMouseUpNotification"), nullptr,
        {{QStringLiteral("media"), QVariant::fromValue(m_media)},
         {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel ? m_materialModel->indexValue() : 0)}});
}

void SetUpMainVideoView::postWithMedia(const QString& name)
{
    // The media travels under the object key, the same key under which the position observer looks
    // for its map.
    NotificationCenter::defaultCenter().post(name, nullptr, {{kNotificationObjectKey, QVariant::fromValue(m_media)}});
}

void SetUpMainVideoView::reloadLocation(const QVariantMap& info)
{
    // The preview reports the position of whatever clip is moved on it; only
    // the clip open in this panel takes it.
    if (!m_media || !isMainTrackItem()
        || KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeEdit)
        return;
    const QString x = info.value(QStringLiteral("x")).toString();
    const QString y = info.value(QStringLiteral("y")).toString();
    // The fields take the reported text as it is, while the media takes it as float. Nothing is
    // posted, since the preview already shows this state and a post would send it round in a
    // circle.
    m_position.show(x, y);
    m_media->setPoint_x(x.toFloat());
    m_media->setPoint_y(y.toFloat());
    // The scale arrives as a fraction: 1.25 sets the slider to 125 and the field to "125.0". The
    // reset button appears for any slider value other than exactly 100.
    const double scale = info.value(QStringLiteral("scale")).toDouble();
    m_zoomSlider->setDoubleValue(scale * 100.0);
    m_scaleField->setStringValue(QString::asprintf("%.1f", scale * 100.0));
    m_scaleReset->setVisible(m_zoomSlider->doubleValue() != 100.0);
}

// ---- sliders and fields -------------------------------------------------------------------

void SetUpMainVideoView::showSliderValue(VideoSlider* slider)
{
    if (slider == m_speedSlider) {
        m_speedField->setStringValue(QString::asprintf("%.1f", slider->doubleValue()));
        // A reset button is shown only while there is something to reset, here a speed other than
        // 1.
        m_speedReset->setVisible(slider->floatValue() != 1.0f);
    } else if (slider == m_zoomSlider) {
        m_scaleField->setStringValue(QString::asprintf("%.1f", slider->doubleValue()));
        m_scaleReset->setVisible(slider->doubleValue() != 100.0);
    }
}

void SetUpMainVideoView::sliderProgress(VideoSlider* slider)
{
    // Without a media there is nothing to write to, so neither the field nor the model follows the
    // slider.
    if (!m_media)
        return;
    showSliderValue(slider);
    if (slider == m_speedSlider) {
        // The speed is cut down to hundredths: a slider at 1.239 gives 123.9, floored to 123, and
        // stores 1.23. The field shows one decimal, here "1.2".
        m_media->setVideoSpeed(std::floor(slider->doubleValue() * 100.0) / 100.0);
        postSpeedChanged();
    } else if (slider == m_zoomSlider) {
        setScaleFromSlider();
    }
}

void SetUpMainVideoView::setScaleFromSlider()
{
    // Scale goes to the media in whole percent, cut and not rounded: 149.7 becomes 149 and is
    // stored as 1.49. The caller must have checked m_media.
    m_media->setScale(float(int(m_zoomSlider->doubleValue())) / 100.f);
    postWithMedia(QStringLiteral("EditVideoZoomNotification"));
}

void SetUpMainVideoView::actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    // A press already counts as a change, so a click on the track takes effect without a drag.
    sliderProgress(slider);
}

void SetUpMainVideoView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    sliderProgress(slider);
}

void SetUpMainVideoView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    // The release applies the final value first, so the mouse-up notification that follows for
    // speed describes the settled state.
    sliderProgress(slider);
    if (slider == m_speedSlider && m_media)
        postSpeedMouseUp();
}

void SetUpMainVideoView::setSpeedValue(double speed, bool)
{
    // Common path of a typed speed and the reset. The controls are updated even without a media;
    // with one, the value is stored as given, without the slider's cut to hundredths, and both
    // speed notifications go out as if a drag had ended.
    m_speedSlider->setDoubleValue(speed);
    m_speedField->setStringValue(QString::asprintf("%.1f", speed));
    m_speedReset->setVisible(speed != 1.0);
    if (!m_media)
        return;
    m_media->setVideoSpeed(speed);
    postSpeedChanged();
    postSpeedMouseUp();
}

void SetUpMainVideoView::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    if (field == m_speedField) {
        // Empty or unreadable text means normal speed, and the rest is limited to the slider's
        // range: 25 becomes 10, and 0 becomes 0.1.
        const double v = std::clamp(typedNumber(field, 1.0), 0.1, 10.0);
        setSpeedValue(v, false);
    } else if (field == m_scaleField) {
        bool empty = false;
        // Unlike the speed field, unreadable text keeps the current scale, taken from the slider.
        double v = typedNumber(field, std::trunc(m_zoomSlider->doubleValue()), &empty);
        // Clamping happens while the value is still a double, so a huge number can't overflow the
        // int. 149.9 gives 149, 0 gives 1 and 900 gives 400.
        const int whole = int(std::clamp(std::trunc(v), double(kLeastScale), 400.0));
        field->setIntValue(whole);
        if (m_media) {
            m_media->setScale(float(whole) / 100.f);
            postWithMedia(QStringLiteral("EditVideoZoomNotification"));
        }
        m_zoomSlider->setDoubleValue(whole);
        m_scaleField->setStringValue(QString::asprintf("%.1f", double(whole)));
        m_scaleReset->setVisible(whole != 100);
    } else if (field == m_pointX || field == m_pointY) {
        // A click into a field and out again moves nothing.
        if (!m_media || !m_position.takeTypedChange())
            return;
        // Both coordinates are written even if one field was edited, because the pair is posted as
        // a single position.
        m_media->setPoint_x(float(m_position.typed().x()));
        m_media->setPoint_y(float(m_position.typed().y()));
        postWithMedia(QStringLiteral("EditVideoLocationResetNotification"));
    }
}

// ---- buttons ------------------------------------------------------------------------------

void SetUpMainVideoView::zoomAction(YZButton* sender)
{
    // A null sender falls to the scale branch, as does any tag but the speed one.
    if (sender && sender->tag() == kSpeedResetTag) {
        setSpeedValue(1.0, false);
    } else {
        m_zoomSlider->setDoubleValue(100.0);
        m_scaleField->setStringValue(QStringLiteral("100.0"));
        // setScaleFromSlider reads the slider, which is why the slider is put to 100 before this.
        if (m_media)
            setScaleFromSlider();
    }
    if (sender)
        sender->hide();
}

void SetUpMainVideoView::resetShowRectActiob()
{
    // The media's position is not changed here; the request goes to the listeners of the
    // notification.
    if (m_media)
        postWithMedia(QStringLiteral("EditVideoResetCenterNotification"));
}

void SetUpMainVideoView::leftRotateAction()
{
    if (!m_media)
        return;
    // Quarter turns wrap inside 0 to 270: from 0, minus 90 is below zero and becomes 270; from 270
    // it gives 180.
    int64_t r = m_media->videoRotate() - 90;
    if (r < 0)
        r = 270;
    m_media->setVideoRotate(r);
    postWithMedia(QStringLiteral("leftRotateAction"));
}

void SetUpMainVideoView::rightRotateAction()
{
    if (!m_media)
        return;
    // The same wrap in the other direction: 270 plus 90 reaches 360 and becomes 0.
    int64_t r = m_media->videoRotate() + 90;
    if (r >= 360)
        r = 0;
    m_media->setVideoRotate(r);
    postWithMedia(QStringLiteral("rightRotateAction"));
}

void SetUpMainVideoView::leftFlipAction()
{
    if (!m_media)
        return;
    const int64_t f = m_media->videoFlip();
    // The flip value is a pair of bits, bit 0 for horizontal and bit 1 for vertical. Toggling bit
    // 0 keeps the vertical flip: 0 becomes 1, and 2 becomes 3. A value outside 0 to 3 is left as
    // it is.
    const int64_t next = (f >= 0 && f <= 3) ? (f ^ 1) : f;
    m_media->setVideoFlip(next);
    // No notification is posted for flips, so the engine is told directly and the preview must be
    // asked to redraw.
    rdVESetMediaFlip(m_media->hMedia(), int(next));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SetUpMainVideoView::topFlipAction()
{
    if (!m_media)
        return;
    const int64_t f = m_media->videoFlip();
    // Toggles the vertical bit and keeps the horizontal one: 1 becomes 3, and 3 becomes 1.
    const int64_t next = (f >= 0 && f <= 3) ? (f ^ 2) : f;
    m_media->setVideoFlip(next);
    rdVESetMediaFlip(m_media->hMedia(), int(next));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SetUpMainVideoView::setSwitch(bool on)
{
    m_reverse->setState(on ? 1 : 0);
}

// ---- reverse playback -----------------------------------------------------------------------

void SetUpMainVideoView::playbackReveserAction(int state)
{
    // The clip's file and the scene to rebuild come from these two objects, so both are needed.
    if (!m_media || !m_materialModel)
        return;
    const uint64_t kind = m_materialModel->materialType();
    // Stickers have no reverse playback: the switch jumps back and the flag is cleared, with the
    // engine media left alone.
    if (kind == KFMaterialTypeSticker || kind == KFMaterialTypePIPSticker) {
        setSwitch(false);
        m_media->setIsReverse(false);
        return;
    }
    // Taken before any write below, so that undo can restore the flag, the path and the switch
    // together.
    const bool wasReverse = m_media->isReverse();
    const QString oldReversePath = m_media->reversePath();
    auto undo = [this, wasReverse, oldReversePath] {
        // The engine refused the file: the model keeps what the preview plays.
        m_media->setIsReverse(wasReverse);
        m_media->setReversePath(oldReversePath);
        setSwitch(wasReverse);
    };
    if (state == 0) {
        // Turning off goes back to the source file. The reversed path stays in the model, as the
        // copy can be used again.
        m_media->setIsReverse(false);
        if (!changeMediaVideo(m_media->filePath()))
            undo();
        return;
    }
    if (state < 0) {
        m_media->setIsReverse(false);
        return;
    }
    m_media->setIsReverse(true);
    const QString path = reversedCopyPath(m_media->filePath());
    // The copy's path is derived from the source path, so a copy made earlier for the same file is
    // found here and the conversion is skipped.
    if (KFFileManager::isExistRunBackwardVideo(path)) {
        m_media->setReversePath(path);
        if (!changeMediaVideo(path))
            undo();
        return;
    }
    openConversion(path);
}

void SetUpMainVideoView::openConversion(const QString& outPath)
{
    const bool wasReverse = false;
    // Remembered by value for the success callback, which runs after this function has set up the
    // dialog and may have to put the path back.
    const QString oldReversePath = m_media->reversePath();
    auto* controller = new KFTransferController;
    controller->setFileName(QStringLiteral("转换中..."));
    controller->setTitleString(QStringLiteral("倒放"));
    controller->runRewardVideoPath = outPath;
    controller->media = m_media;
    // The callbacks may run after the page is destroyed; the guarded pointer is null then, and
    // they do nothing.
    QPointer<SetUpMainVideoView> self(this);
    controller->transferCancelBlock = [self] {
        if (self)
            self->setSwitch(false);
    };
    // The callback keeps its own reference to this clip, to compare it with the clip the page
    // holds when the conversion ends.
    const VEMediaPtr media = m_media;
    controller->transferSuccessBlock = [self, media, wasReverse, oldReversePath](const QString& path) {
        // The copy belongs to the clip it was made for, even if the page shows another by now.
        if (!self || self->m_media != media)
            return;
        media->setReversePath(path);
        if (!self->changeMediaVideo(path)) {
            media->setIsReverse(wasReverse);
            media->setReversePath(oldReversePath);
            self->setSwitch(wasReverse);
        }
    };
    // With a runner set, no window takes ownership, so the controller is deleted here. A runner
    // must finish with it before returning and must not keep the pointer.
    if (conversionRunner()) {
        conversionRunner()(controller);
        delete controller;
        return;
    }
    KFTransferWindowController window;
    window.setContentViewController(controller);  // the window owns it
    // Blocks until the dialog is closed, which lets the window live on the stack.
    window.runModal();
}

bool SetUpMainVideoView::changeMediaVideo(const QString& path)
{
    // These checks come before any change, so a false result leaves the model and the scene as
    // they were.
    if (!m_media || !m_materialModel || path.isEmpty())
        return false;
    VE_SCENE scene = m_materialModel->hScene();
    if (!scene)
        return false;
    // Access to the file has to be started before the engine opens it, since a sandboxed process
    // may not read it otherwise.
    EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
    // The encoded path is held in a local so that its bytes outlive the engine call.
    const QByteArray cpath = kf::charValue(path);
    // The new media is added while the old one is still in the scene. If the engine refuses the
    // file, the old one keeps playing and nothing has to be rebuilt.
    VE_MEDIA h = rdVESceneAddMedia(scene, kf::cString(cpath));
    if (!h)
        return false;
    // Every setting of the clip goes to the new media as to one newly built:
    // geometry, colour, beauty, blend, mask, animation, sound, crop and regions.
    VECompositionBuilder builder;
    builder.setMaterialModel(m_materialModel);
    builder.applyMediaSettings(h, *m_materialModel);
    rdVESetMediaShowRect(h, m_media->showRect());

    // The reversed file runs backwards: the trim is mirrored in the source.
    const double total = m_materialModel->mediaTotalTime();
    const double left = m_materialModel->mediaLeftTime();
    const double right = m_materialModel->mediaRightTime();
    // For a source of 10 s trimmed to 2..5 s, the same pictures lie at 5..8 s in the reversed
    // file. The length stays 3 s, and mirroring again gives 2..5 s back, so the same step serves
    // switching reverse on and off. Both old ends are read beforehand, as the first write would
    // spoil the second.
    m_materialModel->setMediaLeftTime(total - right);
    m_materialModel->setMediaRightTime(total - left);

    const double speed = m_media->videoSpeed();
    const int64_t start = KFPVE::secondsToSignedMicros(m_materialModel->mediaOriginTime());
    // The trim is read again from the model, after the mirroring, so the engine gets the new ends.
    const int64_t in = KFPVE::secondsToSignedMicros(m_materialModel->mediaLeftTime());
    const int64_t out = KFPVE::secondsToSignedMicros(m_materialModel->mediaRightTime());
    // The end depends on the speed as well as on the trim, so the scene's place on the timeline is
    // computed again with it.
    const int64_t end = KFPVE::timedEndMicros(start, in, out, speed);
    rdVEUpdateSceneTimeline(scene, start, end);
    // Times inside a scene count from the scene's own start, hence 0 to the length here, while the
    // scene itself takes start and end.
    rdVESetMediaTimeLine(h, 0, end - start);
    rdVESetMediaCutTime(h, in, out);
    rdVESetMediaPlaySpeed(h, speed);

    // Deleted only now, when the new media is fully set up.
    if (VE_MEDIA old = m_media->hMedia())
        rdVESceneDeleteMedia(old);
    m_media->setHMedia(h);
    // The origin copy must take the new handle too, since the one it held has just been deleted.
    if (m_originMedia)
        m_originMedia->setHMedia(h);
    // The background is applied again after the swap, through the media that now carries the new
    // handle.
    configMediaBackground(m_media);
    VEPreviewRefresh::refreshSharedPreviewLater();
    return true;
}

// ---- reset, cancel, done ---------------------------------------------------------------------

void SetUpMainVideoView::resetParameters()
{
    if (!m_media)
        return;
    // Reverse is undone first, because it replaces the engine media; the steps after it then act
    // on the new handle. If the engine refuses the source file, the flag and the switch return to
    // reversed.
    if (m_media->isReverse()) {
        setSwitch(false);
        m_media->setIsReverse(false);
        if (!changeMediaVideo(m_media->filePath())) {
            m_media->setIsReverse(true);
            setSwitch(true);
        }
    }
    zoomAction(m_speedReset);
    // The rotation is cleared before the post, so listeners read 0 from the media.
    m_media->setVideoRotate(0);
    postWithMedia(QStringLiteral("EditVideoResetNotification"));
    m_media->setVideoFlip(0);
    rdVESetMediaFlip(m_media->hMedia(), 0);
    zoomAction(m_scaleReset);
    // The background goes back to plain black.
    m_media->setBackgroundType(0);
    m_media->setBackgroundColor(QColor(0, 0, 0));
    // The type and colour set just above reach the engine and the buttons through this call.
    configMediaBackground(m_media);
}

void SetUpMainVideoView::cancelParameters(const KFTrackMaterialModelPtr&, const VEMediaPtr& o)
{
    // Brings m_media back to the values of the given origin media. Speed, reverse, rotation and
    // flip are compared first, which spares needless posts and a needless media swap; crop, scale,
    // position and background are written in any case.
    if (!m_media || !o)
        return;
    if (m_media->videoSpeed() != o->videoSpeed()) {
        m_media->setVideoSpeed(o->videoSpeed());
        postSpeedChanged();
        postSpeedMouseUp();
    }
    if (m_media->isReverse() != o->isReverse()) {
        // The flag is changed before the swap and put back if the swap fails, so it keeps matching
        // the file that is playing.
        const bool now = m_media->isReverse();
        m_media->setIsReverse(o->isReverse());
        if (!changeMediaVideo(o->isReverse() ? o->reversePath() : o->filePath()))
            m_media->setIsReverse(now);
    }
    // A reversed copy made during the visit is forgotten with it: the clip
    // names the copy it named before (the file stores it).
    if (m_media->isReverse() == o->isReverse())
        m_media->setReversePath(o->reversePath());
    if (m_media->videoRotate() != o->videoRotate()) {
        m_media->setVideoRotate(o->videoRotate());
        // By this point the media handle may be a new one, so the angle is also sent to the engine
        // directly, besides the post.
        rdVESetMediaRotateAngle(m_media->hMedia(), int(o->videoRotate()));
        postWithMedia(QStringLiteral("leftRotateAction"));
    }
    if (m_media->videoFlip() != o->videoFlip()) {
        m_media->setVideoFlip(o->videoFlip());
        rdVESetMediaFlip(m_media->hMedia(), int(o->videoFlip()));
    }
    m_media->setClipRect(o->clipRect());
    rdVESetMediaClip(m_media->hMedia(), o->clipRect());
    m_media->setScale(o->scale());
    postWithMedia(QStringLiteral("EditVideoZoomNotification"));
    // The position is restored after the scale, because the preview places the clip anew on a zoom
    // post and point_x and point_y follow its box.
    m_media->setPoint_x(o->point_x());
    m_media->setPoint_y(o->point_y());
    postWithMedia(QStringLiteral("EditVideoLocationResetNotification"));
    m_media->setBackgroundType(o->backgroundType());
    m_media->setBackgroundColor(o->backgroundColor());
    m_media->setBackgroundImagePath(o->backgroundImagePath());
    configMediaBackground(m_media);
}

// Nothing is left to do on confirmation, because edits are written to the media and sent on as
// they happen.
void SetUpMainVideoView::doneParameters()
{
}
