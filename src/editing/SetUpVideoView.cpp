/*
 * Turns slider moves, typed numbers and button clicks into changes of one clip, m_media, and shows
 * the clip's values in the same controls. A change is stored in the media first and then passed
 * on, either by a direct engine call or by a notification whose listeners read the media. Slider
 * values run through sliderOpt, which setMedia also uses to fill the speed and zoom rows. In the
 * other direction, cropboxLocationNoti brings position and scale back from the preview into the
 * fields. setMaterialModel has to come before setMedia, because the kind of item decides whether
 * the clip is shown at all.
 */
#include "SetUpVideoView.h"

#include "EditingResources.h"
#include "FlippedViews.h"
#include "IntegerFormatters.h"
#include "KFEditViewManager.h"
#include "KFLabel.h"
#include "PageRows.h"
#include "PageScroll.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"
#include "VEPreviewRefresh.h"
#include "YZButton.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLastRowHeight = 26;  // the rotation row's buttons
// The least scale the page sets, in percent (one decimal): the preview lays out
// no clip at scale 0 (it would keep its box, and so the project its old scale).
constexpr double kLeastScale = 0.1;

double typedNumber(const RDTextField* f, double fallback)
{
    const QString text = f->stringValue().trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    return (text.isEmpty() || !ok || !std::isfinite(v)) ? fallback : v;
}
QString oneDecimal(double v) { return QString::asprintf("%.1f", v); }
} // namespace

int SetUpVideoView::transparencyOf(float alpha)
{
    // The added 1e-4 makes up for float error before the cut. 90 % is stored as 1.f - 0.9f =
    // 0.10000002, which comes back as 89.999998 and would be cut to 89; with the addition it gives
    // 90.
    return int(std::trunc((1.0 - double(alpha)) * 100.0 + 1e-4));
}

SetUpVideoView::SetUpVideoView(const QRect& frame, QWidget* parent)
    : KFEditPage(frame, parent)
{
    setObjectName(QStringLiteral("SetUpVideoView"));
    editing::initResources();
    // The observer may be registered before the controls exist because reloadLocation returns at
    // once while there is no media.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("cropboxLocationNoti"),
                                                    [this](const Notification& n) {
        // The values may come as a map under the object key or lie directly in userInfo; both
        // forms end up in reloadLocation.
        const QVariant object = n.userInfo.value(kNotificationObjectKey);
        reloadLocation(object.metaType() == QMetaType::fromType<QVariantMap>() ? object.toMap() : n.userInfo);
    });
    buildControls();
}

SetUpVideoView::~SetUpVideoView() = default;

// ---- building ------------------------------------------------------------------------------

void SetUpVideoView::buildControls()
{
    const editing::PageScroll body = editing::makePageScroll(this, width(), -1);
    m_scrollView = body.scroll;
    m_contentView = body.content;
    // The viewport can change width without the page being resized, for example when a scroll bar
    // appears, so its resizes are watched as well.
    m_scrollView->viewport()->installEventFilter(this);

    // Labels are kept in order of creation. layoutControls gives RowPlacer the whole list and
    // names no label per row, so labels must be created in the order in which the rows are placed.
    auto label = [this](const QString& text) {
        m_labels << editing::rowLabel(m_contentView, text);
        return m_labels.last();
    };
    auto slider = [this](double lo, double hi, double v) { return editing::rowSlider(m_contentView, this, lo, hi, v); };
    // X and Y accept whole numbers with a minus sign and transparency whole numbers without one.
    // Speed (100) and zoom (102) get no formatter here because they take a decimal.
    auto field = [this](int tag) {
        RDTextField* f = editing::rowField(m_contentView, this, tag);
        if (tag == 200 || tag == 201)
            f->setFormatter(new OnlyIntegerValueHaveMinusFormatter(f));
        else if (tag == 101)
            f->setFormatter(new OnlyIntegerValueFormatter(f));
        return f;
    };
    auto button = [this](const QString& image, const QString& explain) {
        return editing::imageButton(m_contentView, image, explain);
    };

    KFLabel* speedTitle = label(QStringLiteral("速度"));
    m_speedSlider = slider(0.1, 10.0, 1.0);
    m_speedField = field(100);
    KFLabel* speedUnit = label(QStringLiteral("x"));
    m_speedReset = button(QStringLiteral("btnReset"), QString());
    // The row lists let configData show or hide a row in one go, with its title, unit and reset
    // button. Zoom, position and rotation are shown for every kind of item and need no list.
    m_speedRow = {speedTitle, m_speedSlider, m_speedField, speedUnit, m_speedReset};

    KFLabel* alphaTitle = label(QStringLiteral("透明度"));
    m_alphaSlider = slider(0, 100, 0);
    m_alphaField = field(101);
    KFLabel* alphaUnit = label(QStringLiteral("%"));
    m_alphaReset = button(QStringLiteral("btnReset"), QString());
    m_alphaRow = {alphaTitle, m_alphaSlider, m_alphaField, alphaUnit, m_alphaReset};

    label(QStringLiteral("缩放"));
    // The slider works in percent while the media stores a factor, so the starting 50 stands for a
    // scale of 0.5.
    m_zoomSlider = slider(kLeastScale, 400, 50);
    m_zoomField = field(102);
    label(QStringLiteral("%"));
    m_zoomReset = button(QStringLiteral("btnReset"), QString());

    label(QStringLiteral("位置"));
    label(QStringLiteral("X"));
    m_xField = field(200);
    label(QStringLiteral("Y"));
    m_yField = field(201);
    m_position.setFields(m_xField, m_yField);
    m_locationReset = button(QStringLiteral("btnReset"), QString());

    label(QStringLiteral("旋转"));
    m_left = button(QStringLiteral("btnRotateLeft"), QStringLiteral("左转90°"));
    m_right = button(QStringLiteral("btnRotateRight"), QStringLiteral("右转90°"));
    m_hflip = button(QStringLiteral("btnHFlip"), QStringLiteral("水平翻转"));
    m_vflip = button(QStringLiteral("btnVFlip"), QStringLiteral("垂直翻转"));

    m_speedField->setStringValue(oneDecimal(1.0));
    m_alphaField->setIntValue(0);
    m_zoomField->setStringValue(oneDecimal(50.0));
    // The rows start at their default values, where there is nothing to reset. The position's
    // reset button has no such test and stays visible.
    for (YZButton* b : {m_speedReset, m_alphaReset, m_zoomReset})
        b->hide();

    connect(m_speedReset, &YZButton::clicked, this, &SetUpVideoView::speedRefreshAction);
    connect(m_alphaReset, &YZButton::clicked, this, &SetUpVideoView::alphaRefreshAction);
    connect(m_zoomReset, &YZButton::clicked, this, &SetUpVideoView::zoomRefreshAction);
    connect(m_locationReset, &YZButton::clicked, this, &SetUpVideoView::locationRefreshAction);
    connect(m_left, &YZButton::clicked, this, &SetUpVideoView::leftRateAction);
    connect(m_right, &YZButton::clicked, this, &SetUpVideoView::rightRateAction);
    connect(m_hflip, &YZButton::clicked, this, &SetUpVideoView::hflipAction);
    connect(m_vflip, &YZButton::clicked, this, &SetUpVideoView::vflipAction);
    layoutControls();
}

// The base class still gets the event, so watching the viewport takes nothing away from the scroll
// area.
bool SetUpVideoView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_scrollView->viewport() && e->type() == QEvent::Resize)
        layoutControls();
    return KFEditPage::eventFilter(watched, e);
}

void SetUpVideoView::resizeEvent(QResizeEvent* e)
{
    KFEditPage::resizeEvent(e);
    layoutControls();
}

void SetUpVideoView::layoutControls()
{
    m_scrollView->setGeometry(rect());
    // Below a width of 360 the content stops shrinking with the viewport.
    const int w = std::max(360, m_scrollView->viewport()->width());
    // A hidden row gives its place to the rows below it.
    const bool speed = m_pipType != 1, alpha = m_pipType != 2;
    // Three rows are always there: zoom, position and rotation. A picture (type 1) adds
    // transparency but not speed, which makes 3 + 0 + 1 = 4 rows to share the height.
    const int shownRows = 3 + int(speed) + int(alpha);
    const int pitch = editing::rowPitchFor(height(), shownRows, kLastRowHeight);
    int y = editing::kFirstRowTop;
    editing::RowPlacer rows(m_labels, w);
    // A hidden row is placed too, but y moves on only for a shown one. For a picture, the
    // transparency row therefore takes the same y as the hidden speed row.
    rows.valueRow(y, m_speedSlider, m_speedField, m_speedReset);
    if (speed)
        y += pitch;
    rows.valueRow(y, m_alphaSlider, m_alphaField, m_alphaReset);
    if (alpha)
        y += pitch;
    rows.valueRow(y, m_zoomSlider, m_zoomField, m_zoomReset);
    y += pitch;
    rows.positionRow(y, m_xField, m_yField, m_locationReset);
    y += pitch;
    rows.buttonRow(y, {m_left, m_right, m_hflip, m_vflip});
    // Here y is the top of the last row, so the row's own height and the bottom margin are added
    // to get the full content height.
    m_contentView->resize(w, y + kLastRowHeight + editing::kBottomMargin);
}

// ---- hand-over --------------------------------------------------------------------------------

void SetUpVideoView::configData(int pipType)
{
    m_pipType = pipType;
    for (QWidget* w : std::as_const(m_speedRow))
        w->setVisible(pipType != 1);
    for (QWidget* w : std::as_const(m_alphaRow))
        w->setVisible(pipType != 2);
    // The loops above also switch the reset buttons, which belong to the rows. Their visibility is
    // therefore set again afterwards, so that a row at its default value shows none.
    m_speedReset->setVisible(pipType != 1 && m_speedSlider->doubleValue() != 1.0);
    m_alphaReset->setVisible(pipType != 2 && m_alphaSlider->intValue() != 0);
    layoutControls();
}

// Without a material model the answer is false, so a media handed over before its model is stored
// but not shown.
bool SetUpVideoView::isPipItem() const
{
    if (!m_materialModel)
        return false;
    const uint64_t k = m_materialModel->materialType();
    return k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
}

void SetUpVideoView::setMedia(const VEMediaPtr& media)
{
    // The media is kept even when the item is of another kind, which is why reloadLocation and
    // cancelParameters test isPipItem themselves.
    m_media = media;
    // The page hears the hand-over of every item once it exists; only its own
    // kind of item is shown (and so written back and posted).
    if (!media || !isPipItem())
        return;
    m_speedSlider->setDoubleValue(media->videoSpeed());
    m_speedField->setStringValue(QString::asprintf("%0.1f", media->videoSpeed()));
    // Besides refreshing field and reset button, this writes the slider's speed into the media and
    // posts the speed change, so merely showing a clip already reaches the listeners.
    sliderOpt(m_speedSlider);
    // Zoom is rounded to one decimal before it reaches the slider, and sliderOpt then stores the
    // rounded value: a scale of 0.3337 is shown as 33.4 and becomes 0.334.
    const QString zoom = oneDecimal(double(media->scale()) * 100.0);
    m_zoomSlider->setDoubleValue(zoom.toDouble());
    m_zoomField->setStringValue(zoom);
    sliderOpt(m_zoomSlider);
    const int t = transparencyOf(media->alpha());
    // This row does not go through sliderOpt, because setTransparency would replace the stored
    // alpha with one computed from the whole percent.
    m_alphaSlider->setIntValue(t);
    m_alphaField->setIntValue(t);
    m_alphaReset->setVisible(m_pipType != 2 && t != 0);
    // The engine gets the stored opacity itself: showing the clip does not
    // write back a value recomputed from the whole percent shown.
    rdVESetMediaTransparency(media->hMedia(), double(media->alpha()));
    // The preview lays the clip out for its scale and places it (point_x and
    // point_y follow its box); the fields show where this clip then is.
    postVideoZoomNotification(media->scale());
    m_position.show(media->point_x(), media->point_y());
    // The entry state takes over the position the clip has after being laid out. setOriginMedia
    // makes the same copy, so the two hand-overs may come in either order.
    if (m_originMedia) {
        m_originMedia->setPoint_x(media->point_x());
        m_originMedia->setPoint_y(media->point_y());
    }
}

// The position is copied only once both media are present; if this one comes first, setMedia does
// the copying later.
void SetUpVideoView::setOriginMedia(const VEMediaPtr& media)
{
    m_originMedia = media;
    if (m_media && m_originMedia) {
        m_originMedia->setPoint_x(m_media->point_x());
        m_originMedia->setPoint_y(m_media->point_y());
    }
}

// ---- notifications ------------------------------------------------------------------------------

void SetUpVideoView::postVideoSpeedChangedNotification(double speed)
{
    if (!m_media)
        return;
    // The new speed is stored before posting, so a listener that reads the media sees it. The
    // index falls back to 0 when there is no material model.
    m_media->setVideoSpeed(speed);
    NotificationCenter::defaultCenter().post(
        QStringLiteral("EditVideoSpeedChangedNotification"), nullptr,
        {{QStringLiteral("media"), QVariant::fromValue(m_media)},
         {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel ? m_materialModel->indexValue() : 0)}});
}

// Marks the end of a speed change. A drag posts the changed notification for its steps and this
// one on release; typing and resetting post both in a row.
void SetUpVideoView::postVideoSpeedMouseUpNotification()
{
    if (!m_media)
        return;
    NotificationCenter::defaultCenter().post(
        QStringLiteral("EditVideoSpeedMouseUpNotification"), nullptr,
        {{QStringLiteral("media"), QVariant::fromValue(m_media)},
         {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel ? m_materialModel->indexValue() : 0)}});
}

// Takes a factor, not a percentage: callers divide the percent shown by 100, so 50 % arrives as
// 0.5.
void SetUpVideoView::postVideoZoomNotification(double scale)
{
    if (!m_media)
        return;
    m_media->setScale(float(scale));
    postWithMedia(QStringLiteral("EditVideoZoomNotification"));
}

void SetUpVideoView::postVideoLocationNotification(float x, float y)
{
    if (!m_media)
        return;
    // Both coordinates are stored before the single post, so no listener sees a new x beside an
    // old y.
    m_media->setPoint_x(x);
    m_media->setPoint_y(y);
    postWithMedia(QStringLiteral("EditVideoLocationResetNotification"));
}

// The media travels under the object key here, unlike in the two speed notifications, which use
// "media" and add the item's index.
void SetUpVideoView::postWithMedia(const QString& name)
{
    NotificationCenter::defaultCenter().post(name, nullptr, {{kNotificationObjectKey, QVariant::fromValue(m_media)}});
}

// Carries a move or resize made in the preview into the controls. It neither writes to the media
// nor calls a post method, so the preview's own change is not announced back to it.
void SetUpVideoView::reloadLocation(const QVariantMap& info)
{
    // Only the clip open in this panel follows the preview's box.
    if (!m_media || !isPipItem() || KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeEdit)
        return;
    m_position.show(info.value(QStringLiteral("x")).toString(), info.value(QStringLiteral("y")).toString());
    // The map holds the scale as a factor and the controls show percent: 0.5 becomes 50.0, the
    // value at which the reset button is hidden.
    const float zoom = float(info.value(QStringLiteral("scale")).toDouble() * 100.0);
    m_zoomSlider->setDoubleValue(zoom);
    m_zoomField->setStringValue(oneDecimal(zoom));
    m_zoomReset->setVisible(m_zoomSlider->doubleValue() != 50.0);
}

// ---- sliders and fields ------------------------------------------------------------------------

void SetUpVideoView::setTransparency(int t)
{
    if (!m_media)
        return;
    // Transparency is the reverse of opacity: t = 30 is stored as alpha 0.7. The engine gets the
    // same value computed in double, without the float rounding of the stored one.
    const float alpha = 1.f - float(t) / 100.f;
    m_media->setAlpha(alpha);
    rdVESetMediaTransparency(m_media->hMedia(), 1.0 - double(t) / 100.0);
    // A paused picture shows the change.
    VEPreviewRefresh::refreshSharedPreviewLater();
}

// The common path for drag, release and setMedia: it copies the slider's value to its field,
// updates the reset button and applies the value to the clip. The slider's identity picks the row.
void SetUpVideoView::sliderOpt(VideoSlider* slider)
{
    if (slider == m_speedSlider) {
        m_speedField->setStringValue(oneDecimal(slider->doubleValue()));
        // The type is tested because setMedia comes through here for pictures too, whose hidden
        // speed row must not get a visible reset button.
        m_speedReset->setVisible(m_pipType != 1 && slider->doubleValue() != 1.0);
        postVideoSpeedChangedNotification(slider->doubleValue());
    } else if (slider == m_alphaSlider) {
        const int t = slider->intValue();
        m_alphaField->setIntValue(t);
        setTransparency(t);
        m_alphaReset->setVisible(m_pipType != 2 && t != 0);
    } else if (slider == m_zoomSlider) {
        m_zoomField->setStringValue(oneDecimal(slider->doubleValue()));
        m_zoomReset->setVisible(slider->doubleValue() != 50.0);
        postVideoZoomNotification(slider->doubleValue() / 100.0);
    }
}

void SetUpVideoView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    sliderOpt(slider);
}

void SetUpVideoView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    // The value is applied once more on release, so the final position counts even if no drag step
    // reported it.
    sliderOpt(slider);
    if (slider == m_speedSlider)
        postVideoSpeedMouseUpNotification();
}

void SetUpVideoView::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    if (field == m_speedField) {
        // Blank or unreadable text means the default 1.0, and other input is held to the slider's
        // range: 20 becomes 10.0 and 0 becomes 0.1.
        const double v = std::clamp(typedNumber(field, 1.0), 0.1, 10.0);
        // A typed speed goes straight to the engine as well as to the listeners, whereas the
        // slider path relies on the notifications alone.
        if (m_media)
            rdVESetMediaPlaySpeed(m_media->hMedia(), v);
        // The controls show one decimal, but the notification below stores the number as typed:
        // 1.27 is shown as 1.3 and kept as 1.27.
        m_speedSlider->setDoubleValue(oneDecimal(v).toDouble());
        m_speedField->setStringValue(oneDecimal(v));
        m_speedReset->setVisible(v != 1.0);
        postVideoSpeedChangedNotification(v);
        postVideoSpeedMouseUpNotification();
    } else if (field == m_alphaField) {
        // Decimals are cut, not rounded (45.9 gives 45), and the conversion to int comes after the
        // clamp, so a huge number cannot overflow it.
        const int t = int(std::clamp(std::trunc(typedNumber(field, 0.0)), 0.0, 100.0));
        field->setIntValue(t);
        setTransparency(t);
        m_alphaSlider->setIntValue(t);
        m_alphaReset->setVisible(t != 0);
    } else if (field == m_zoomField) {
        // A typed 0 is raised to 0.1 %, a scale of 0.001, because the preview needs a scale above
        // zero.
        const double v = std::clamp(typedNumber(field, 50.0), kLeastScale, 400.0);
        postVideoZoomNotification(v / 100.0);
        m_zoomSlider->setDoubleValue(oneDecimal(v).toDouble());
        m_zoomField->setStringValue(oneDecimal(v));
        m_zoomReset->setVisible(v != 50.0);
    } else if (field == m_xField || field == m_yField) {
        // A click into a field and out again moves nothing.
        if (m_position.takeTypedChange())
            postVideoLocationNotification(float(m_position.typed().x()), float(m_position.typed().y()));
    }
}

// ---- buttons -------------------------------------------------------------------------------------

void SetUpVideoView::leftRateAction()
{
    if (!m_media)
        return;
    // Turning left from 0 gives -90, which wraps to 270; from 90 it gives 0.
    int64_t r = m_media->videoRotate() - 90;
    if (r < 0)
        r = 270;
    m_media->setVideoRotate(r);
    postWithMedia(QStringLiteral("leftRotateAction"));
}

void SetUpVideoView::rightRateAction()
{
    if (!m_media)
        return;
    // The angle stays below a full turn: 270 + 90 reaches 360 and is stored as 0.
    int64_t r = m_media->videoRotate() + 90;
    if (r >= 360)
        r = 0;
    m_media->setVideoRotate(r);
    postWithMedia(QStringLiteral("rightRotateAction"));
}

void SetUpVideoView::hflipAction()
{
    if (!m_media)
        return;
    const int64_t f = m_media->videoFlip();
    // Bit 0 of the flip value is the horizontal flip, so the exclusive or toggles it and keeps the
    // vertical one: 0 becomes 1 and 2 becomes 3. A value outside 0 to 3 is left as it is.
    m_media->setVideoFlip((f >= 0 && f <= 3) ? (f ^ 1) : f);
    rdVESetMediaFlip(m_media->hMedia(), int(m_media->videoFlip()));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SetUpVideoView::vflipAction()
{
    if (!m_media)
        return;
    const int64_t f = m_media->videoFlip();
    // Bit 1 is the vertical flip: 0 becomes 2, and 3 becomes 1 with the horizontal flip kept.
    m_media->setVideoFlip((f >= 0 && f <= 3) ? (f ^ 2) : f);
    rdVESetMediaFlip(m_media->hMedia(), int(m_media->videoFlip()));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SetUpVideoView::speedRefreshAction()
{
    m_speedSlider->setDoubleValue(1.0);
    m_speedField->setStringValue(QStringLiteral("1.0"));
    // Posts the same pair as releasing the slider, so listeners treat a reset like any finished
    // speed change.
    postVideoSpeedChangedNotification(1.0);
    postVideoSpeedMouseUpNotification();
    m_speedReset->hide();
}

void SetUpVideoView::alphaRefreshAction()
{
    m_alphaSlider->setIntValue(0);
    m_alphaField->setIntValue(0);
    setTransparency(0);
    m_alphaReset->hide();
}

void SetUpVideoView::zoomRefreshAction()
{
    m_zoomSlider->setDoubleValue(50.0);
    m_zoomField->setStringValue(QStringLiteral("50.0"));
    postVideoZoomNotification(0.5);
    m_zoomReset->hide();
}

// Asks for the clip to be centred and leaves the X and Y fields alone; they follow when
// cropboxLocationNoti reports the new place.
void SetUpVideoView::locationRefreshAction()
{
    if (m_media)
        postWithMedia(QStringLiteral("EditVideoResetCenterNotification"));
}

void SetUpVideoView::resetParameters()
{
    if (!m_media)
        return;
    // A hidden row is skipped, so a picture's speed and a sticker's transparency are not touched
    // by a reset.
    if (m_pipType != 1) {
        m_speedSlider->setDoubleValue(1.0);
        m_speedField->setStringValue(QStringLiteral("1.0"));
        m_speedReset->hide();
        rdVESetMediaPlaySpeed(m_media->hMedia(), 1.0);
        postVideoSpeedChangedNotification(1.0);
        postVideoSpeedMouseUpNotification();
    }
    if (m_pipType != 2) {
        m_alphaField->setIntValue(0);
        m_alphaSlider->setIntValue(0);
        m_alphaReset->hide();
        setTransparency(0);
    }
    // The angle is cleared before the post, so listeners of the reset notification already read 0
    // from the media.
    m_media->setVideoRotate(0);
    postWithMedia(QStringLiteral("EditVideoResetNotification"));
    m_zoomSlider->setDoubleValue(50.0);
    m_zoomField->setStringValue(QStringLiteral("50.0"));
    postVideoZoomNotification(0.5);
    m_media->setVideoFlip(0);
    rdVESetMediaFlip(m_media->hMedia(), 0);
}

// Puts the values of the given media back into the edited clip. Speed, rotation and flip are
// passed on only where they differ; clip rectangle, opacity, zoom and position are restored every
// time.
void SetUpVideoView::cancelParameters(const KFTrackMaterialModelPtr&, const VEMediaPtr& o)
{
    if (!m_media || !o || !isPipItem())
        return;
    VEMedia& m = *m_media;
    if (m.videoSpeed() != o->videoSpeed()) {
        postVideoSpeedChangedNotification(o->videoSpeed());
        postVideoSpeedMouseUpNotification();
    }
    if (m.videoRotate() != o->videoRotate()) {
        m.setVideoRotate(o->videoRotate());
        rdVESetMediaRotateAngle(m.hMedia(), int(m.videoRotate()));
        // Posted whichever way the angle moves; the angle to show is already in the media and the
        // engine.
        postWithMedia(QStringLiteral("leftRotateAction"));
    }
    if (m.videoFlip() != o->videoFlip()) {
        m.setVideoFlip(o->videoFlip());
        rdVESetMediaFlip(m.hMedia(), int(m.videoFlip()));
    }
    m.setClipRect(o->clipRect());
    rdVESetMediaClip(m.hMedia(), m.clipRect());
    m.setAlpha(o->alpha());
    rdVESetMediaTransparency(m.hMedia(), double(m.alpha()));
    // Zoom has to come before position: laying the clip out for its scale moves point_x and
    // point_y, so a position restored first would be overwritten.
    postVideoZoomNotification(o->scale());
    postVideoLocationNotification(o->point_x(), o->point_y());
}
