/*
 * Edits the sound of one item through two models, m_media for a clip and m_audio for a music item;
 * m_isMusic chooses which of them is read, stored to and sent. Handing over an item fills the
 * controls from its values. After that a slider move, a typed number, a reset or a list choice
 * goes through an applier that stores the value in the model and passes it to the engine. Speed
 * takes another path and leaves as a pair of notifications. setIsMusic has to come before setMedia
 * or setAudio, because the filling step returns early when the mode does not match.
 */
#include "AudioSetUpView.h"

#include "EditingResources.h"
#include "FlippedViews.h"
#include "IntegerFormatters.h"
#include "KFButton.h"
#include "KFFont.h"
#include "KFLabel.h"
#include "PageRows.h"
#include "PageScroll.h"
#include "NotificationCenter.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "YZButton.h"

#include <QComboBox>
#include <QEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kFirstShownTop = 10;  // the first shown row, a little above the other pages' rows
constexpr int kComboHeight = 26;
// Slider positions of the four noise levels: index i stands for level i + 1, so 66 is level 3.
// clearNoiseAction compares the slider with these numbers exactly, so code that parks the slider
// must take its position from this table.
constexpr int kNoiseStops[] = {0, 33, 66, 100};

// A typed number; empty or unreadable gives `fallback`.
double typedNumber(const RDTextField* f, double fallback)
{
    const QString text = f->stringValue().trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    return (text.isEmpty() || !ok || !std::isfinite(v)) ? fallback : v;
}

// Fixed decimals: 1.5 becomes "1.50" here and "1.5" in speed1. setSpeedControls reads speed1's
// text back as a number, so that text must stay a plain number without a unit.
QString seconds2(double s) { return QString::asprintf("%.2f", s); }
QString speed1(double s) { return QString::asprintf("%.1f", s); }
} // namespace

// The position in this list is the effect code: audioTypeAction sends the combo box index as it
// is, and showEffect uses the stored code as an index. Inserting or reordering entries would
// change what the codes already stored in items mean.
QStringList AudioSetUpView::typeArray()
{
    return {QStringLiteral("无效果"), QStringLiteral("变男声"), QStringLiteral("变女声"),
            QStringLiteral("怪兽"), QStringLiteral("卡通"), QStringLiteral("混响"),
            QStringLiteral("回声(弱)"), QStringLiteral("回声(普通)"), QStringLiteral("回声(中等)"),
            QStringLiteral("回声(强)"), QStringLiteral("室内"), QStringLiteral("小舞台"),
            QStringLiteral("KTV模式"), QStringLiteral("厂房"), QStringLiteral("竞技场"),
            QStringLiteral("电音"), QStringLiteral("其他")};
}

AudioSetUpView::AudioSetUpView(const QRect& frame, QWidget* parent)
    : KFEditPage(frame, parent)
{
    setObjectName(QStringLiteral("AudioSetUpView"));
    // Has to run before buildControls, which asks for the reset buttons' pictures by name.
    editing::initResources();
    buildControls();
    // The preview's volume is part of what the engine gets, so a change of it means sending the
    // current item again although the item's own factor has not moved.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("VideoVolumeChangedNotification"),
                                                    [this](const Notification&) { volumeChangedNotification(); });
}

AudioSetUpView::~AudioSetUpView() = default;

// ---- building ---------------------------------------------------------------------------

void AudioSetUpView::buildControls()
{
    const editing::PageScroll body = editing::makePageScroll(this, width(), -1);
    m_scrollView = body.scroll;
    m_contentView = body.content;
    // The rows follow the viewport's width, which a hidden page learns late.
    m_scrollView->viewport()->installEventFilter(this);

    // Each label is also appended to m_labels, the one list RowPlacer gets in layoutControls. The
    // order of these calls is therefore part of the layout: title, then unit, row by row.
    auto label = [this](const QString& text) {
        m_labels << editing::rowLabel(m_contentView, text);
        return m_labels.last();
    };
    auto slider = [this](double lo, double hi, double value) {
        return editing::rowSlider(m_contentView, this, lo, hi, value);
    };
    auto field = [this](int tag) { return editing::rowField(m_contentView, this, tag); };
    // A reset button starts hidden and carries the same tag as the field of its row.
    // refreshBtnAction tells the rows apart by the button's pointer, not by the tag.
    auto resetButton = [this](int tag) {
        YZButton* b = editing::imageButton(m_contentView, QStringLiteral("btnReset"), QString(), tag);
        b->hide();
        connect(b, &YZButton::clicked, this, [this, b] { refreshBtnAction(b); });
        return b;
    };

    KFLabel* speedTitle = label(QStringLiteral("速度"));
    m_speedSlider = slider(0.1, 10.0, 1.0);
    m_speedField = field(100);
    m_speedField->setStringValue(speed1(1.0));
    KFLabel* speedUnit = label(QStringLiteral("x"));
    m_speedReset = resetButton(100);
    // Kept as a list so that setIsMusic can show or hide the row as a unit. The reset button is in
    // it too, which is why setIsMusic has to correct that button afterwards.
    m_speedRow = {speedTitle, m_speedSlider, m_speedField, speedUnit, m_speedReset};

    label(QStringLiteral("音量"));
    // Volume is shown in percent and stored as a factor: 250 on this slider is a factor of 2.5.
    m_soundSlider = slider(0, 400, 100);
    m_soundField = field(kVolumeFieldTag);
    m_soundField->setFormatter(new OnlyIntegerValueFormatter(m_soundField));
    m_soundField->setIntValue(100);
    label(QStringLiteral("%"));
    m_soundReset = resetButton(kVolumeFieldTag);

    label(QStringLiteral("淡入"));
    // The fade sliders work in seconds, while the models and the engine calls take microseconds;
    // showFades and fadeMicros convert between the two.
    m_easeInSlider = slider(0, 5, 0);
    m_easeInField = field(102);
    m_easeInField->setStringValue(seconds2(0));
    label(QStringLiteral("s"));
    m_easeInReset = resetButton(102);

    label(QStringLiteral("淡出"));
    m_easeOutSlider = slider(0, 5, 0);
    m_easeOutField = field(103);
    m_easeOutField->setStringValue(seconds2(0));
    label(QStringLiteral("s"));
    m_easeOutReset = resetButton(103);

    label(QStringLiteral("降噪"));
    m_clearNoise = KFButton::checkBox(QString(), m_contentView);
    m_noiseSlider = slider(0, 100, 0);
    // Locked until the check box is on; clearNoiseAction switches this together with the level.
    m_noiseSlider->setSlideable(false);
    connect(m_clearNoise, &KFButton::clicked, this, &AudioSetUpView::clearNoiseAction);

    label(QStringLiteral("变声"));
    m_audioComboBox = new QComboBox(m_contentView);
    m_audioComboBox->addItems(typeArray());
    m_audioComboBox->setMaxVisibleItems(17);
    m_audioComboBox->setFont(kf::systemFont(13));
    m_audioComboBox->setStyleSheet(QStringLiteral(
        "QComboBox { color: white; background: rgb(45,45,45); border: 1px solid rgb(153,153,153);"
        " padding-left: 6px; }"
        "QComboBox QAbstractItemView { color: white; background: rgb(45,45,45);"
        " selection-background-color: rgb(38,135,255); }"));
    // Only the user's choice reaches the engine, not the list following an item.
    connect(m_audioComboBox, &QComboBox::activated, this, [this](int) { audioTypeAction(); });

    // Comes last because it lays out the page and so needs the controls created above. It starts
    // the page in clip mode, with the speed row hidden.
    setIsMusic(false);
}

void AudioSetUpView::resizeEvent(QResizeEvent* e)
{
    KFEditPage::resizeEvent(e);
    layoutControls();
}

bool AudioSetUpView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_scrollView->viewport() && e->type() == QEvent::Resize)
        layoutControls();
    return KFEditPage::eventFilter(watched, e);
}

void AudioSetUpView::layoutControls()
{
    m_scrollView->setGeometry(rect());
    // The content stops shrinking at 360 pixels, since widths such as fieldX - 132 below are
    // worked out from it.
    const int w = std::max(360, m_scrollView->viewport()->width());
    // Without the speed row the rows below move up over it; on a short panel the
    // rows close up as on the other pages.
    const int shown = m_isMusic ? 6 : 5;
    // This page starts its first shown row higher than the others, so the difference between the
    // two tops is added to the height before asking how far apart the rows can be.
    const int pitch = editing::rowPitchFor(height() + editing::kFirstRowTop - kFirstShownTop, shown, kComboHeight);
    // In clip mode row 0 lies one pitch above the first shown row. With a pitch of 40, first is
    // -30 and the volume row, number 1, lands at 10. The row numbers below can thus stay the same
    // in both modes.
    const int first = m_isMusic ? kFirstShownTop : kFirstShownTop - pitch;
    auto rowY = [first, pitch](int row) { return first + row * pitch; };
    // The body scrolls only where even the closest rows do not fit.
    m_contentView->resize(w, rowY(5) + kComboHeight + editing::kBottomMargin);
    editing::RowPlacer rows(m_labels, w);
    const int fieldX = rows.fieldX();
    rows.valueRow(rowY(0), m_speedSlider, m_speedField, m_speedReset);
    rows.valueRow(rowY(1), m_soundSlider, m_soundField, m_soundReset);
    rows.valueRow(rowY(2), m_easeInSlider, m_easeInField, m_easeInReset);
    rows.valueRow(rowY(3), m_easeOutSlider, m_easeOutField, m_easeOutReset);
    rows.label(16, rowY(4), 60);
    m_clearNoise->setGeometry(84, rowY(4), 24, 24);
    // Starting at 120, this width ends the slider 12 pixels to the left of the field column.
    m_noiseSlider->setGeometry(120, rowY(4) + 2, fieldX - 132, 20);
    rows.label(16, rowY(5), 60);
    m_audioComboBox->setGeometry(84, rowY(5), 160, 26);
}

// ---- hand-over ----------------------------------------------------------------------------

void AudioSetUpView::setIsMusic(bool music)
{
    // Switches the mode and the layout but loads no values: the controls keep their old numbers
    // until setMedia or setAudio brings an item.
    m_isMusic = music;
    for (QWidget* w : std::as_const(m_speedRow))
        w->setVisible(music);
    // The speed row's reset shows only away from 1.
    if (music)
        m_speedReset->setVisible(m_speedSlider->doubleValue() != 1.0);
    layoutControls();
}

void AudioSetUpView::setMedia(const VEMediaPtr& media)
{
    // The item is kept even when the mode does not fit; initMedia then leaves the controls alone.
    m_media = media;
    initMedia();
}

void AudioSetUpView::setAudio(const VEAudioPtr& audio)
{
    m_audio = audio;
    initAudio();
}

void AudioSetUpView::initMedia()
{
    if (m_isMusic || !m_media)
        return;
    showVolume(m_media->audioFactor());
    showFades(m_media->audioFadeIn(), m_media->audioFadeOut());
    showEffect(m_media->audioEffect());
    showNoiseLevel(m_media->audioNsLevel());
}

void AudioSetUpView::initAudio()
{
    if (!m_isMusic || !m_audio)
        return;
    double speed = m_audio->audioSpeed();
    // A negative speed is displayed as normal speed, 1.0.
    if (speed < 0)
        speed = 1.0;
    m_speedSlider->setDoubleValue(speed);
    m_speedField->setStringValue(speed1(speed));
    m_speedReset->setVisible(speed != 1.0);
    postAudioSpeedChangedNotification(m_audio->audioSpeed());
    postAudioSpeedMouseUpNotification();
    showVolume(m_audio->audioFactor());
    showFades(m_audio->audioFadeIn(), m_audio->audioFadeOut());
    showEffect(m_audio->audioEffect());
    showNoiseLevel(m_audio->audioNsLevel());
}

void AudioSetUpView::showVolume(float factor)
{
    // A negative factor is displayed as 100 percent.
    const double f = factor < 0 ? 1.0 : double(factor);
    // The nearest percent: a factor stored from 29 % (0.29 in single
    // precision, a little below) still shows 29.
    const int percent = int(std::clamp(std::round(f * 100.0), 0.0, 400.0));
    m_soundSlider->setIntValue(percent);
    m_soundField->setIntValue(percent);
    // Compares the unrounded factor: 1.004 is displayed as 100 and still offers the reset.
    m_soundReset->setVisible(f != 1.0);
}

void AudioSetUpView::showFades(int64_t fadeIn, int64_t fadeOut)
{
    const std::pair<VideoSlider*, std::pair<RDTextField*, YZButton*>> rows[] = {
        {m_easeInSlider, {m_easeInField, m_easeInReset}}, {m_easeOutSlider, {m_easeOutField, m_easeOutReset}}};
    // Index 0 is the fade-in and index 1 the fade-out, in the same order as rows above; the loop
    // relies on the two arrays matching.
    const int64_t values[] = {fadeIn, fadeOut};
    for (int i = 0; i < 2; ++i) {
        // Microseconds become seconds and are cut to the slider's range: 7200000 is 7.2 and shows
        // as 5.00. The model is not changed here.
        const double s = std::clamp(double(values[i]) / 1000000.0, 0.0, 5.0);
        rows[i].first->setDoubleValue(s);
        rows[i].second.first->setStringValue(seconds2(s));
        rows[i].second.second->setVisible(s != 0);
    }
}

void AudioSetUpView::showEffect(int64_t code)
{
    const int last = m_audioComboBox->count() - 1;
    // A code outside the list shows the nearest end, for instance 40 the last entry, and the model
    // keeps its code. The clamp runs in 64 bits before the cast, so a huge code cannot wrap round
    // to a valid index.
    m_audioComboBox->setCurrentIndex(int(std::clamp<int64_t>(code, 0, last)));
}

void AudioSetUpView::showNoiseLevel(int level)
{
    // The box and the slider must both be set before clearNoiseAction runs, because it works out
    // the level from these two controls and not from the argument.
    m_clearNoise->setState(level != 0);
    // Levels 1, 2 and 3 go to 0, 33 and 66; 4 and numbers out of range go to 100. Level 0 also
    // puts the slider at 0, and the unchecked box is what tells it from level 1.
    const int stop = level == 0 ? 0 : (level >= 1 && level <= 3) ? kNoiseStops[level - 1] : 100;
    m_noiseSlider->setIntValue(stop);
    // The switch's own step stores and sends the level again: 0-4 unchanged,
    // anything else as 4.
    clearNoiseAction();
}

// ---- appliers ------------------------------------------------------------------------------

void AudioSetUpView::sendFactor(float factor)
{
    // The product goes to the engine while the model keeps the bare factor: a factor of 2.0 with a
    // preview volume of 0.5 is sent as 1.0. Callers check for a model first, since the handle is
    // read here without a test.
    const double product = double(factor) * VEMediaManager::shareVirualVideo().globalVolume();
    if (m_isMusic)
        rdVESetAudioMediaVolFactor(m_audio->hAudio(), product);
    else
        rdVESetMediaFactor(m_media->hMedia(), float(product));
}

void AudioSetUpView::sendFades(int64_t fadeIn, int64_t fadeOut)
{
    // The engine takes both fades in one call, so a caller that changes one has to supply the
    // other as well.
    if (m_isMusic)
        rdVESetAudioMediaFadeTime(m_audio->hAudio(), fadeIn, fadeOut);
    else
        rdVESetMediaFadeTime(m_media->hMedia(), fadeIn, fadeOut);
}

void AudioSetUpView::factorReloadData(float factor)
{
    // The controls can be used before an item is handed over; then nothing is stored or sent. The
    // other appliers begin with the same test.
    if (!hasModel())
        return;
    if (m_isMusic)
        m_audio->setAudioFactor(factor);
    else
        m_media->setAudioFactor(factor);
    sendFactor(factor);
}

void AudioSetUpView::easeInReloadData(int64_t fadeIn)
{
    if (!hasModel())
        return;
    if (m_isMusic)
        m_audio->setAudioFadeIn(fadeIn);
    else
        m_media->setAudioFadeIn(fadeIn);
    // The fade-out half comes from its slider, which therefore has to show the item's fade-out
    // already; initMedia and initAudio see to that through showFades.
    sendFades(fadeIn, fadeMicros(m_easeOutSlider));
}

void AudioSetUpView::easeOutReadData(int64_t fadeOut)
{
    if (!hasModel())
        return;
    if (m_isMusic)
        m_audio->setAudioFadeOut(fadeOut);
    else
        m_media->setAudioFadeOut(fadeOut);
    sendFades(fadeMicros(m_easeInSlider), fadeOut);
}

// Level 0 is off, and 1 to 4 follow the stops of the slider from left to right. Callers have
// already turned positions into levels.
void AudioSetUpView::nsLevelReloadData(int level)
{
    if (!hasModel())
        return;
    if (m_isMusic) {
        m_audio->setAudioNsLevel(level);
        rdVESetAudioMediaNsLevel(m_audio->hAudio(), level);
    } else {
        m_media->setAudioNsLevel(level);
        rdVESetMediaAudioNsLevel(m_media->hMedia(), level);
    }
}

void AudioSetUpView::effectReloadData(int code)
{
    if (!hasModel())
        return;
    if (m_isMusic) {
        m_audio->setAudioEffect(code);
        rdVESetAudioMediaEffect(m_audio->hAudio(), code);
    } else {
        m_media->setAudioEffect(code);
        rdVESetMediaAudioEffect(m_media->hMedia(), code);
    }
}

int64_t AudioSetUpView::fadeMicros(const VideoSlider* slider)
{
    // A slider at 2.5 seconds gives 2500000.
    return static_cast<int64_t>(slider->floatValue() * 1000000.0f);
}

// ---- notifications -----------------------------------------------------------------------------

void AudioSetUpView::postAudioSpeedChangedNotification(double speed)
{
    if (!m_audio)
        return;
    // Stored before posting, so that an observer reading the audio object out of the notification
    // finds the new speed.
    m_audio->setAudioSpeed(speed);
    NotificationCenter::defaultCenter().post(
        QStringLiteral("EditAudioSpeedChangedNotification"), nullptr,
        {{QStringLiteral("audio"), QVariant::fromValue(m_audio)},
         {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel ? m_materialModel->indexValue() : 0)}});
}

void AudioSetUpView::postAudioSpeedMouseUpNotification()
{
    if (!m_audio)
        return;
    // Marks the end of a speed change. In a drag it follows on release, after the changed
    // notifications of the moves; typed values, resets and cancel post both in a row.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("EditAudioSpeedMouseUpNotification"), nullptr,
        {{QStringLiteral("audio"), QVariant::fromValue(m_audio)},
         {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel ? m_materialModel->indexValue() : 0)}});
}

void AudioSetUpView::volumeChangedNotification()
{
    const double g = VEMediaManager::shareVirualVideo().globalVolume();
    // Sends without storing, as the item's own factor stays the same. A clip is sent again just
    // when its material model reports an audio track; a music item needs no such test.
    if (m_isMusic) {
        if (m_audio)
            rdVESetAudioMediaVolFactor(m_audio->hAudio(), double(m_audio->audioFactor()) * g);
    } else if (m_media && m_materialModel && m_materialModel->hasAudioTrack()) {
        rdVESetMediaFactor(m_media->hMedia(), float(double(m_media->audioFactor()) * g));
    }
}

// ---- sliders and fields -------------------------------------------------------------------------

void AudioSetUpView::sliderMoved(VideoSlider* slider, float progress, bool up)
{
    if (slider == m_soundSlider) {
        // Progress is a fraction of the slider: 0.25 is 100 percent, the unchanged volume. The
        // percent is cut to a whole number and written back, so that slider, field and stored
        // factor agree.
        const int percent = int(progress * 400.0f);
        m_soundSlider->setIntValue(percent);
        m_soundField->setIntValue(percent);
        m_soundReset->setVisible(percent != 100);
        factorReloadData(float(percent) / 100.f);
    } else if (slider == m_easeInSlider || slider == m_easeOutSlider) {
        const bool in = slider == m_easeInSlider;
        // Half way is 2.5 seconds. The text comes from progress but the stored time is read from
        // the slider, so the slider must have taken its new position before this handler runs.
        const double s = double(progress) * 5.0;
        (in ? m_easeInField : m_easeOutField)->setStringValue(seconds2(s));
        (in ? m_easeInReset : m_easeOutReset)->setVisible(s != 0);
        if (in)
            easeInReloadData(fadeMicros(slider));
        else
            easeOutReadData(fadeMicros(slider));
    } else if (slider == m_speedSlider) {
        const double speed = slider->doubleValue();
        m_speedField->setStringValue(speed1(speed));
        m_speedReset->setVisible(speed != 1.0);
        postAudioSpeedChangedNotification(speed);
        if (up)
            postAudioSpeedMouseUpNotification();
    } else if (slider == m_noiseSlider) {
        if (!up) {
            // While the slider moves, noise reduction is off.
            nsLevelReloadData(0);
            return;
        }
        // On release the position snaps to a stop: 0.4 lies in the second quarter, so the slider
        // goes to 33 and level 2 is sent. Parking it exactly on a stop also lets clearNoiseAction
        // find the level again later.
        const int stop = progress < 0.25f ? 0 : progress < 0.5f ? 1 : progress < 0.75f ? 2 : 3;
        m_noiseSlider->setIntValue(kNoiseStops[stop]);
        nsLevelReloadData(stop + 1);
    }
}

void AudioSetUpView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    sliderMoved(slider, progress, false);
}

void AudioSetUpView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    sliderMoved(slider, progress, true);
}

void AudioSetUpView::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    // Each branch brings the typed text into range and writes it back first, because
    // textfieldValChange reads the number from the field. Empty or unreadable text becomes the
    // neutral value of its row: 100, 0 or 1.
    if (field == m_soundField) {
        const double v = typedNumber(field, 100.0);
        // 120.9 becomes 120 and 900 becomes 400.
        field->setIntValue(int(std::clamp(std::trunc(v), 0.0, 400.0)));
    } else if (field == m_easeInField || field == m_easeOutField) {
        const double v = typedNumber(field, 0.0);
        field->setStringValue(seconds2(std::clamp(v, 0.0, 5.0)));
    } else if (field == m_speedField) {
        const double v = typedNumber(field, 1.0);
        field->setDoubleValue(std::clamp(v, 0.1, 10.0));
    } else {
        return;
    }
    textfieldValChange(field);
}

void AudioSetUpView::textfieldValChange(RDTextField* field)
{
    if (field == m_soundField) {
        m_soundSlider->setIntValue(field->intValue());
        // Read back from the slider, so that the factor is what the slider really holds.
        const int percent = m_soundSlider->intValue();
        m_soundReset->setVisible(percent != 100);
        factorReloadData(float(percent) / 100.f);
    } else if (field == m_easeInField || field == m_easeOutField) {
        const bool in = field == m_easeInField;
        VideoSlider* slider = in ? m_easeInSlider : m_easeOutSlider;
        slider->setDoubleValue(field->doubleValue());
        (in ? m_easeInReset : m_easeOutReset)->setVisible(slider->doubleValue() != 0);
        if (in)
            easeInReloadData(fadeMicros(slider));
        else
            easeOutReadData(fadeMicros(slider));
    } else if (field == m_speedField) {
        // Has to be read before setSpeedControls rewrites the field with one decimal: 1.26 is
        // displayed as 1.3, while the speed read here is what gets stored.
        const double speed = field->doubleValue();
        setSpeedControls(speed);
        postAudioSpeedChangedNotification(speed);
        postAudioSpeedMouseUpNotification();
    }
}

void AudioSetUpView::setSpeedControls(double speed)
{
    const QString text = speed1(speed);
    // Goes through the text so that the slider stands at the number the field displays.
    m_speedSlider->setDoubleValue(text.toDouble());
    m_speedField->setStringValue(text);
    // Tests the unrounded speed: at 1.04 the field reads 1.0 and the reset is still offered.
    m_speedReset->setVisible(speed != 1.0);
}

// ---- switches, list and resets -------------------------------------------------------------------

void AudioSetUpView::clearNoiseAction()
{
    // Switching off leaves the slider where it stands, so checking the box again brings back the
    // same level.
    if (m_clearNoise->state() == 0) {
        m_noiseSlider->setSlideable(false);
        nsLevelReloadData(0);
        return;
    }
    m_noiseSlider->setSlideable(true);
    const double v = m_noiseSlider->doubleValue();
    for (int i = 0; i < 4; ++i) {
        // The exact comparison works because the stops are whole numbers and are set as such; 33
        // is found at i = 1 and sends level 2.
        if (v == kNoiseStops[i]) {
            nsLevelReloadData(i + 1);
            return;
        }
    }
    // A slider standing between stops sends nothing.
}

void AudioSetUpView::audioTypeAction()
{
    effectReloadData(m_audioComboBox->currentIndex());
}

void AudioSetUpView::refreshBtnAction(YZButton* sender)
{
    // Each branch sets its controls first and then calls the applier or the notifications, so the
    // model follows at once. A button not known here returns before it could be hidden.
    if (sender == m_speedReset) {
        setSpeedControls(1.0);
        postAudioSpeedChangedNotification(1.0);
        postAudioSpeedMouseUpNotification();
    } else if (sender == m_soundReset) {
        m_soundSlider->setIntValue(100);
        m_soundField->setIntValue(100);
        factorReloadData(1.0f);
    } else if (sender == m_easeInReset) {
        m_easeInSlider->setDoubleValue(0);
        m_easeInField->setStringValue(seconds2(0));
        easeInReloadData(0);
    } else if (sender == m_easeOutReset) {
        m_easeOutSlider->setDoubleValue(0);
        m_easeOutField->setStringValue(seconds2(0));
        easeOutReadData(0);
    } else {
        return;
    }
    sender->hide();
}

void AudioSetUpView::resetParameters()
{
    // m_audio can still hold an earlier music item in clip mode, and the speed notifications test
    // that pointer alone. Without this check, resetting a clip would also reset the speed of that
    // item.
    if (m_isMusic)
        refreshBtnAction(m_speedReset);
    refreshBtnAction(m_soundReset);
    refreshBtnAction(m_easeInReset);
    refreshBtnAction(m_easeOutReset);
    m_audioComboBox->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the effect has to be applied by this call.
    audioTypeAction();
    // Unchecked first, so that clearNoiseAction sends level 0 and locks the slider. Moving the
    // slider to 0 afterwards means the next check starts at level 1.
    m_clearNoise->setState(0);
    clearNoiseAction();
    m_noiseSlider->setIntValue(0);
}

// ---- cancel --------------------------------------------------------------------------------------

void AudioSetUpView::cancelMediaParameters(const VEMediaPtr& origin)
{
    if (m_isMusic || !m_media || !origin)
        return;
    VEMedia& m = *m_media;
    if (m.audioFactor() != origin->audioFactor()) {
        m.setAudioFactor(origin->audioFactor());
        sendFactor(origin->audioFactor());
    }
    // A difference in either fade restores both, as the engine takes them as a pair.
    if (m.audioFadeIn() != origin->audioFadeIn() || m.audioFadeOut() != origin->audioFadeOut()) {
        m.setAudioFadeIn(origin->audioFadeIn());
        m.setAudioFadeOut(origin->audioFadeOut());
        sendFades(origin->audioFadeIn(), origin->audioFadeOut());
    }
    if (m.audioEffect() != origin->audioEffect()) {
        m.setAudioEffect(origin->audioEffect());
        rdVESetMediaAudioEffect(m.hMedia(), int(origin->audioEffect()));
    }
    if (m.audioNsLevel() != origin->audioNsLevel()) {
        m.setAudioNsLevel(origin->audioNsLevel());
        rdVESetMediaAudioNsLevel(m.hMedia(), origin->audioNsLevel());
    }
}

void AudioSetUpView::cancelAudioParameters(const VEAudioPtr& origin)
{
    if (!m_isMusic || !m_audio || !origin)
        return;
    VEAudio& a = *m_audio;
    if (a.audioSpeed() != origin->audioSpeed()) {
        // This call also stores the speed in the item, which is why no setter stands here.
        postAudioSpeedChangedNotification(origin->audioSpeed());
        postAudioSpeedMouseUpNotification();
    }
    if (a.audioFactor() != origin->audioFactor()) {
        a.setAudioFactor(origin->audioFactor());
        sendFactor(origin->audioFactor());
    }
    if (a.audioFadeIn() != origin->audioFadeIn() || a.audioFadeOut() != origin->audioFadeOut()) {
        a.setAudioFadeIn(origin->audioFadeIn());
        a.setAudioFadeOut(origin->audioFadeOut());
        sendFades(origin->audioFadeIn(), origin->audioFadeOut());
    }
    if (a.audioEffect() != origin->audioEffect()) {
        a.setAudioEffect(origin->audioEffect());
        rdVESetAudioMediaEffect(a.hAudio(), origin->audioEffect());
    }
    if (a.audioNsLevel() != origin->audioNsLevel()) {
        a.setAudioNsLevel(origin->audioNsLevel());
        rdVESetAudioMediaNsLevel(a.hAudio(), origin->audioNsLevel());
    }
}
