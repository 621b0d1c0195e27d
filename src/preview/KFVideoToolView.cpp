/*
 * Drives playback of one composition at a time, the timeline's (m_isTrack) or an item preview's,
 * with a play state kept for each. Clicks, menu notifications and slider drags turn into engine
 * calls and into m_seekTime, the position in seconds behind the slider and labels. In ordinary
 * play a timer reads the engine's clock into m_seekTime; in a fast or backward shuttle the engine
 * stays paused and the timer seeks it to a time computed here. Switching modes halts the old
 * composition before its pointer is replaced. Full screen moves the parent widget into a frameless
 * window and back.
 */
#include "KFVideoToolView.h"

#include "Dispatch.h"
#include "KFEditViewManager.h"
#include "KFImageNamed.h"
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFTime.h"
#include "NotificationCenter.h"
#include "PreviewResources.h"
#include "SaturatingCast.h"
#include "VEMediaManager.h"
#include "ViewFrame.h"
#include "YZButton.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>

#include <cmath>

namespace {
const QString kSeekChanged = QStringLiteral("VideoSliderSeekChangedNotification");
const QString kTimerRunning = QStringLiteral("VideoSliderTimerRunningNotification");
const QString kZeroTime = QStringLiteral("00:00:00.00");
} // namespace

KFVideoToolView::KFVideoToolView(QWidget* parent)
    : QWidget(parent)
    , m_finishBridge(this, [this] { playComplete(); })
{
    initView();
}

KFVideoToolView::~KFVideoToolView()
{
    // The timer and the engine's callback must not outlive the bar; the
    // bridge's own end sets the callback to null.
    if (m_videoTimer) {
        m_videoTimer->stop();
        delete m_videoTimer;
        m_videoTimer = nullptr;
    }
    if (m_fullScreenWindow)
        exitFullScreen();
}

// ---- creation ------------------------------------------------------------------------------------

void KFVideoToolView::initView()
{
    preview::initResources();
    ViewFrame::setBackgroundColor(this, QColor(25, 25, 25));

    m_videoSlider = VideoSlider::fromLayout(this);
    m_videoSlider->setObjectName(QStringLiteral("videoSlider"));
    m_previousFrameButton = new YZButton(this);
    m_playPauseButton = new YZButton(this);
    m_nextFrameButton = new YZButton(this);
    m_stopButton = new YZButton(this);
    m_volumeButton = new YZButton(this);
    m_fullScreenButton = new YZMouseDownButton(this);
    m_videoPercentageButton = new QPushButton(this);
    m_videoPercentageButton->setFlat(true);
    m_videoPercentageButton->setFocusPolicy(Qt::NoFocus);
    m_playTimeField = new QLabel(kZeroTime, this);
    m_totalTimeField = new QLabel(kZeroTime, this);
    for (QLabel* field : {m_playTimeField, m_totalTimeField}) {
        QFont f = field->font();
        f.setPixelSize(12);
        field->setFont(f);
    }
    m_playTimeField->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255)"));
    m_totalTimeField->setStyleSheet(QStringLiteral("color: rgb(140, 140, 140)"));
    layoutControls();

    setAspectRationString(KFProjectManager::sharedManager().aspectRationString());
    initButton();

    m_videoSlider->pDelegate = this;
    m_videoSlider->setMinValue(0);
    // The slider runs in percent, so setSliderFromSeek writes 0 to 100, while the progress it
    // reports back is used as a fraction of the length.
    m_videoSlider->setMaxValue(100);
    m_videoSlider->setHighlighted(true);

    m_trackPlayState = KFPlayStateStopped;
    m_previewPlayState = KFPlayStateStopped;
    m_isEditStatus = false;

    auto onClick = [this](YZButton* b, void (KFVideoToolView::*action)()) {
        connect(b, &QPushButton::clicked, this, [this, action] {
            // Set for the length of the action so that isKeyWindow accepts a click in a window
            // that is not active yet; the rollback restores it on every way out. The volume and
            // full-screen buttons need no flag, since their actions don't ask isKeyWindow.
            const QScopedValueRollback click(m_inClick, true);
            (this->*action)();
        });
    };
    onClick(m_previousFrameButton, &KFVideoToolView::previousFrameAction);
    onClick(m_playPauseButton, &KFVideoToolView::playPauseAction);
    onClick(m_nextFrameButton, &KFVideoToolView::nextFrameAction);
    onClick(m_stopButton, &KFVideoToolView::stopAction);
    connect(m_volumeButton, &QPushButton::clicked, this, [this] { volumeBtnClicked(); });
    connect(m_fullScreenButton, &QPushButton::clicked, this, [this] { fullScreenAction(); });

    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("MenuPlayPauseNotification"), [this](const Notification&) { playPauseAction(); });
    nc.addObserver(this, QStringLiteral("MenuStopNotification"), [this](const Notification&) { stopAction(); });
    nc.addObserver(this, QStringLiteral("MenuPreviousFrameNotification"),
                   [this](const Notification&) { previousFrameAction(); });
    nc.addObserver(this, QStringLiteral("MenuNextFrameNotification"), [this](const Notification&) { nextFrameAction(); });
    nc.addObserver(this, QStringLiteral("MenuShuttleForwardNotification"),
                   [this](const Notification&) { shuttleForwardAction(); });
    nc.addObserver(this, QStringLiteral("MenuShuttleBackwardNotification"),
                   [this](const Notification&) { shuttleBackwardAction(); });
    nc.addObserver(this, QStringLiteral("MenuShuttlePauseNotification"),
                   [this](const Notification&) { shuttlePauseAction(); });
    nc.addObserver(this, QStringLiteral("MenuFullScreenNotification"), [this](const Notification&) { fullScreenOpt(); });
    nc.addObserver(this, QStringLiteral("MenuQuitFullScreenNotification"),
                   [this](const Notification&) { quitFullScreenOpt(); });
}

void KFVideoToolView::layoutControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 6, 14, 6);
    column->setSpacing(4);
    m_videoSlider->setFixedHeight(16);
    column->addWidget(m_videoSlider);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* slash = new QLabel(QStringLiteral("/"), this);
    slash->setStyleSheet(QStringLiteral("color: rgb(140, 140, 140)"));
    row->addWidget(m_playTimeField);
    row->addWidget(slash);
    row->addWidget(m_totalTimeField);
    row->addStretch(1);
    for (YZButton* b : {m_previousFrameButton, m_playPauseButton, m_nextFrameButton, m_stopButton}) {
        b->setFixedSize(28, 28);
        row->addWidget(b);
    }
    row->addStretch(1);
    m_volumeButton->setFixedSize(28, 28);
    row->addWidget(m_volumeButton);
    m_videoPercentageButton->setFixedHeight(28);
    row->addWidget(m_videoPercentageButton);
    m_fullScreenButton->setFixedSize(28, 28);
    row->addWidget(m_fullScreenButton);
    column->addLayout(row);
    // Takes the height left over, so the controls stay at the top. In a bar 100 px high the
    // margins, slider, spacing and buttons use 6 + 16 + 4 + 28 + 6 = 60, and 40 stay empty below.
    column->addStretch(1);
}

void KFVideoToolView::initButton()
{
    m_previousFrameButton->changeImage(QStringLiteral("icon_boshang_01"), QStringLiteral("icon_boshang_select"));
    m_previousFrameButton->setExplainString(QStringLiteral("前一帧"));
    updatePlayPauseTip();
    m_playPauseButton->changeImage(QStringLiteral("icon_bofang_01"), QStringLiteral("icon_bofang_select"));
    m_nextFrameButton->changeImage(QStringLiteral("icon_boxia_01"), QStringLiteral("icon_boxia_select"));
    m_nextFrameButton->setExplainString(QStringLiteral("后一帧"));
    m_stopButton->changeImage(QStringLiteral("icon_zant_01"), QStringLiteral("icon_zant_select"));
    m_stopButton->setExplainString(QStringLiteral("停止"));
    m_volumeButton->changeImage(QStringLiteral("icon_shengtin_01"), QStringLiteral("icon_shengtin_select"));
    m_volumeButton->setExplainString(QStringLiteral("音量"));
    m_fullScreenButton->setExplainString(QStringLiteral("全屏"));
    resetDefaultImage();
}

void KFVideoToolView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
}

void KFVideoToolView::setAspectRationString(const QString& text)
{
    m_aspectRationString = text;
    m_videoPercentageButton->setText(text);
    m_videoPercentageButton->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(15, 127, 255); border: none; background: transparent; }"));
}

// ---- times ---------------------------------------------------------------------------------------

void KFVideoToolView::setSliderFromSeek()
{
    // An empty length shows the slider at its start.
    const double v = m_totalTime > 0 ? m_seekTime / m_totalTime * 100.0 : 0.0;
    // Guards against a quotient that is no number, such as infinity over infinity, which would
    // otherwise reach the slider. Normally 3 s of 12 s gives 25.
    m_videoSlider->setFloatValue(std::isfinite(v) ? float(v) : 0.0f);
}

// Clamps at the end but not at 0: with a length of 12 s, 15 becomes 12, while a negative time is
// kept, so the backward step and the shuttle clamp before they call. A negative or NaN length
// leaves position, slider and label as they were. The engine isn't moved; callers seek it
// themselves.
void KFVideoToolView::setSeekTime(double seconds)
{
    if (!(m_totalTime >= 0))
        return;
    m_seekTime = std::min(m_totalTime, seconds);
    setSliderFromSeek();
    m_playTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(m_seekTime)));
}

void KFVideoToolView::setTotalTime(double seconds)
{
    // Stored before the check: a negative length is kept, and setSeekTime then does nothing until
    // a valid one arrives. The position isn't cut to a shorter length here, so a caller that needs
    // it inside the new length sets it afterwards.
    m_totalTime = seconds;
    if (!(m_totalTime >= 0))
        return;
    setSliderFromSeek();
    m_totalTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(m_totalTime)));
}

// ---- states --------------------------------------------------------------------------------------

void KFVideoToolView::setTrackPlayState(KFPlayState s)
{
    m_trackPlayState = s;
    // Leaving play drops the early stop and the shuttle speed, so the next play starts at normal
    // speed and runs on. Entering play leaves both alone, which is why playPauseAction clears the
    // stop time itself and startShuttle sets its rate after the state.
    if (s != KFPlayStatePlaying) {
        m_playStopTime = -1;
        m_shuttleRate = 0;
    }
    if (s == KFPlayStatePlaying)
        m_playPauseButton->changeImage(QStringLiteral("icon_zanting_01"), QStringLiteral("icon_zanting_select"));
    else
        m_playPauseButton->changeImage(QStringLiteral("icon_bofang_01"), QStringLiteral("icon_bofang_select"));
    // The tip follows the state, also when playback ends by itself.
    updatePlayPauseTip();
    if (mDelegate)
        mDelegate->videoToolViewTrackPlayStateChanged(this, s);
}

// The item preview's counterpart of setTrackPlayState: same resets, icon and tip, but the delegate
// isn't told, as its callback is about the timeline's state.
void KFVideoToolView::setPreviewPlayState(KFPlayState s)
{
    m_previewPlayState = s;
    if (s != KFPlayStatePlaying) {
        m_playStopTime = -1;
        m_shuttleRate = 0;
    }
    if (s == KFPlayStatePlaying)
        m_playPauseButton->changeImage(QStringLiteral("icon_zanting_01"), QStringLiteral("icon_zanting_select"));
    else
        m_playPauseButton->changeImage(QStringLiteral("icon_bofang_01"), QStringLiteral("icon_bofang_select"));
    updatePlayPauseTip();
}

void KFVideoToolView::updatePlayPauseTip()
{
    // Either state may be the one playing. Both can't be at once through a mode switch, because
    // setPreviewVirualVideo pauses a playing timeline and setTrackVirualVideo stops the item
    // preview.
    const bool playing = m_trackPlayState == KFPlayStatePlaying || m_previewPlayState == KFPlayStatePlaying;
    m_playPauseButton->setExplainString(playing ? QStringLiteral("暂停（空格 或 K）")
                                                : QStringLiteral("播放（空格 或 L；再按 L 2×、4× 快放，J 向后播放）"));
}

VE_COMPOSITION KFVideoToolView::handle() const
{
    // Null while no composition is set. Callers test the handle before each engine call, so
    // positions and states still change without one.
    return m_virualVideo ? m_virualVideo->hVirualVideo() : nullptr;
}

bool KFVideoToolView::isKeyWindow() const
{
    // Menu commands and keys reach every transport bar: only the active
    // window's acts. A click acts in its own window, also when it is the
    // click that activates it.
    return m_inClick || (window() && window()->isActiveWindow());
}

bool KFVideoToolView::postsPositions() const
{
    // An item preview's positions are of interest outside the bar only while a crop, zoom or
    // mosaic editor shows the clip; a plain library preview posts nothing.
    const unsigned e = KFEditViewManager::sharedManager().editViewShowType();
    return m_isTrack || e == KFEditViewShowTypeTailor || e == KFEditViewShowTypeZoom || e == KFEditViewShowTypeMosaic;
}

void KFVideoToolView::postSeekChangedNotification(double seconds)
{
    if (!postsPositions())
        return;
    NotificationCenter::defaultCenter().post(kSeekChanged, nullptr, {{QStringLiteral("sliderSeekTime"), seconds}});
}

void KFVideoToolView::writeSharedSeekTime(double seconds)
{
    // Only timeline positions belong to the timeline's playhead.
    if (m_isTrack)
        VEMediaManager::shareVirualVideo().setSeekTime(seconds);
}

// ---- commands ------------------------------------------------------------------------------------

void KFVideoToolView::playPauseAction()
{
    if (!isKeyWindow())
        return;
    if (m_totalTime <= 0) {
        stopTimer();
        return;
    }
    // A play the user starts runs on; only an animation's demonstration stops early.
    m_playStopTime = -1;
    VE_COMPOSITION h = handle();
    const KFPlayState state = m_isTrack ? m_trackPlayState : m_previewPlayState;
    auto setState = [this](KFPlayState s) {
        if (m_isTrack)
            setTrackPlayState(s);
        else
            setPreviewPlayState(s);
    };
    if (state == KFPlayStateStopped) {
        // The playhead may have moved while playback was stopped, for example by the slider, so
        // the engine is paused and brought to m_seekTime before it runs on.
        if (h) {
            rdVEPreviewPause(h);
            rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
            rdVEPreviewConintue(h);
        }
        writeSharedSeekTime(m_seekTime);
        resumeTimer();
        setState(KFPlayStatePlaying);
    } else if (state == KFPlayStatePaused) {
        if (h) {
            rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
            rdVEPreviewConintue(h);
        }
        resumeTimer();
        setState(KFPlayStatePlaying);
    } else {
        if (h)
            rdVEPreviewPause(h);
        pauseTimer();
        setState(KFPlayStatePaused);
    }
    updatePlayPauseTip();
}

// The signed speed of the active mode: 0 when not playing, 1 for the engine's own play, otherwise
// the shuttle rate. Both shuttle actions choose their next step from it.
int KFVideoToolView::playRate() const
{
    const KFPlayState state = m_isTrack ? m_trackPlayState : m_previewPlayState;
    if (state != KFPlayStatePlaying)
        return 0;
    return m_shuttleRate != 0 ? m_shuttleRate : 1;
}

void KFVideoToolView::setPlayingState(KFPlayState s)
{
    if (m_isTrack)
        setTrackPlayState(s);
    else
        setPreviewPlayState(s);
}

// Repeated calls go 0, 1, 2, 4 and then stay at 4. From a backward play the shuttle is paused
// first, which makes the state Paused, so playPauseAction resumes at normal speed; called while
// the state is still Playing it would pause instead.
void KFVideoToolView::shuttleForwardAction()
{
    if (!isKeyWindow() || m_totalTime <= 0)
        return;
    const int rate = playRate();
    if (rate == 1 || rate == 2)
        startShuttle(rate * 2);
    else if (rate < 1) {
        if (rate < 0)
            shuttlePauseAction();
        playPauseAction();
    }
}

// From rest or any forward speed the first call starts at -1, and further calls give -2 and -4,
// where it stays. Even -1 is a shuttle, driven by seeks from the timer, because the engine's own
// play only serves rate 1 here.
void KFVideoToolView::shuttleBackwardAction()
{
    if (!isKeyWindow() || m_totalTime <= 0)
        return;
    const int rate = playRate();
    if (rate == -1 || rate == -2)
        startShuttle(rate * 2);
    else if (rate >= 0)
        startShuttle(-1);
}

void KFVideoToolView::shuttlePauseAction()
{
    if (!isKeyWindow() || playRate() == 0)
        return;
    if (VE_COMPOSITION h = handle()) {
        rdVEPreviewPause(h);
        // A shuttle moves the engine by seeks, so it is put on the exact position shown. This test
        // has to come before setPlayingState, which sets m_shuttleRate to 0.
        if (m_shuttleRate != 0)
            rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
    }
    pauseTimer();
    setPlayingState(KFPlayStatePaused);
    writeSharedSeekTime(m_seekTime);
    postSeekChangedNotification(m_seekTime);
    updatePlayPauseTip();
}

// Starts a shuttle or changes its speed. The engine is paused in each case, and the position then
// follows from a start point, a rate and a clock: from 10 s at rate -2, after 1.5 s the picture is
// at 7 s. A speed change takes the last tick's position as the new start point, so the picture
// doesn't jump.
void KFVideoToolView::startShuttle(int rate)
{
    VE_COMPOSITION h = handle();
    const KFPlayState state = m_isTrack ? m_trackPlayState : m_previewPlayState;
    if (state == KFPlayStateStopped && h) {
        // As a play from the stop: the preview shows the playhead's picture.
        rdVEPreviewPause(h);
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
    } else if (h) {
        rdVEPreviewPause(h);
    }
    // Where the engine's play had got to.
    if (m_shuttleRate == 0 && state == KFPlayStatePlaying && h)
        setSeekTime(double(rdVEGetCurrentPlaybackTime(h)) / 1000000.0);
    m_playStopTime = -1;
    setPlayingState(KFPlayStatePlaying);
    // Set after setPlayingState so that the rate belongs to the new play; from here on timer ticks
    // go to shuttleTick instead of reading the engine's clock.
    m_shuttleRate = rate;
    m_shuttleFrom = m_seekTime;
    m_shuttleClock.start();
    resumeTimer();
    updatePlayPauseTip();
}

void KFVideoToolView::shuttleTick()
{
    // Computed anew from the start point at each tick rather than added up, so late or lost ticks
    // cause no drift. The clamp holds the position at 0 or at the end: from 1 s at rate -4, half a
    // second later gives -1, which becomes 0.
    const double t = std::clamp(m_shuttleFrom + m_shuttleRate * (double(m_shuttleClock.nsecsElapsed()) / 1e9), 0.0,
                                m_totalTime);
    setSeekTime(t);
    m_playTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(t)));
    if (VE_COMPOSITION h = handle())
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(t));
    writeSharedSeekTime(t);
    // Reaching either end pauses and doesn't stop, so the playhead stays where it arrived. The
    // state change also clears the rate, which ends the shuttle. The last position is still posted
    // below.
    if ((m_shuttleRate < 0 && t <= 0) || (m_shuttleRate > 0 && t >= m_totalTime)) {
        pauseTimer();
        setPlayingState(KFPlayStatePaused);
        updatePlayPauseTip();
    }
    postTimerRunning();
}

void KFVideoToolView::previousFrameAction()
{
    if (!isKeyWindow())
        return;
    VE_COMPOSITION h = handle();
    // Without a composition the frame rate is passed as 0 and frameStepTime has to settle the
    // step. The lower clamp is needed here because setSeekTime only limits the upper end.
    setSeekTime(std::max(KFPVE::frameStepTime(m_seekTime, h ? rdVEGetPreviewFrameRate(h) : 0.0, -1), 0.0));
    if (h) {
        rdVEPreviewPause(h);
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
    }
    writeSharedSeekTime(m_seekTime);
    postSeekChangedNotification(m_seekTime);
    // A step while playing ends in a pause, in whichever mode is active. That also ends a shuttle,
    // whose next tick would otherwise overwrite the stepped position.
    if (m_isTrack && m_trackPlayState == KFPlayStatePlaying) {
        pauseTimer();
        setTrackPlayState(KFPlayStatePaused);
    } else if (!m_isTrack && m_previewPlayState == KFPlayStatePlaying) {
        pauseTimer();
        setPreviewPlayState(KFPlayStatePaused);
    }
    updatePlayPauseTip();
}

void KFVideoToolView::nextFrameAction()
{
    if (!isKeyWindow())
        return;
    VE_COMPOSITION h = handle();
    // The forward twin of previousFrameAction, clamped at the end: a step from the last frame
    // stays at m_totalTime.
    setSeekTime(std::min(KFPVE::frameStepTime(m_seekTime, h ? rdVEGetPreviewFrameRate(h) : 0.0, 1), m_totalTime));
    if (h) {
        rdVEPreviewPause(h);
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
    }
    writeSharedSeekTime(m_seekTime);
    postSeekChangedNotification(m_seekTime);
    if (m_isTrack && m_trackPlayState == KFPlayStatePlaying) {
        pauseTimer();
        setTrackPlayState(KFPlayStatePaused);
    } else if (!m_isTrack && m_previewPlayState == KFPlayStatePlaying) {
        pauseTimer();
        setPreviewPlayState(KFPlayStatePaused);
    }
    updatePlayPauseTip();
}

void KFVideoToolView::stopAction()
{
    if (!isKeyWindow())
        return;
    if (m_isTrack) {
        stopTrackVirualVideo();
        // Has to follow stopTrackVirualVideo, which leaves the position at the end of the
        // timeline, as suits a play that ran out. A stop by the user goes back to 0.
        setSeekTime(0);
        if (VE_COMPOSITION h = handle()) {
            rdVEPreview(h);
            rdVEPreviewPause(h);
            // The engine may have started its clock between the two calls
            // (a busy machine): the picture and position go back to 0 exactly.
            rdVEPreviewSeek(h, 0);
        }
        // The playhead goes back with the picture.
        writeSharedSeekTime(0);
        postSeekChangedNotification(0);
        m_playTimeField->setText(kZeroTime);
    } else {
        stopPreviewVirualVideo();
    }
    updatePlayPauseTip();
}

// Used both when playback runs out and by stopAction. stopTimer comes first, because it does
// nothing once the state is Stopped. The position is left at m_totalTime, so a following
// postTimerRunning reports the end.
void KFVideoToolView::stopTrackVirualVideo()
{
    stopTimer();
    if (VE_COMPOSITION h = handle())
        rdVEPreviewPause(h);
    setTrackPlayState(KFPlayStateStopped);
    setSeekTime(m_totalTime);
}

// Ends the item preview and, unlike the timeline's end, returns to 0 even when the play ran out.
// The timer must go before the state becomes Stopped, since stopTimer looks at the states.
void KFVideoToolView::stopPreviewVirualVideo()
{
    stopTimer();
    if (VE_COMPOSITION h = handle()) {
        rdVEPreview(h);
        rdVEPreviewPause(h);
        rdVEPreviewSeek(h, 0);  // exactly 0, as for the timeline's stop
    }
    setPreviewPlayState(KFPlayStateStopped);
    setSeekTime(0);
    m_playTimeField->setText(kZeroTime);
    postSeekChangedNotification(0);
}

void KFVideoToolView::volumeBtnClicked()
{
    if (volumeSettingBlock)
        volumeSettingBlock();
}

// ---- slider --------------------------------------------------------------------------------------

void KFVideoToolView::seekFromSlider(float progress)
{
    m_playStopTime = -1;
    // Progress is a fraction of the length: 0.25 of 40 s seeks to 10 s.
    setSeekTime(double(progress) * m_totalTime);
    if (m_shuttleRate != 0) {
        // A fast or backward play goes on from the place sought.
        m_shuttleFrom = m_seekTime;
        m_shuttleClock.start();
    }
    VE_COMPOSITION h = handle();
    // An item preview that hasn't been played is started and paused at once, so the engine has a
    // picture to seek in, and counts as Paused from then on. The timeline keeps its state, and a
    // later play from the stop begins at the m_seekTime set here.
    if (!m_isTrack && m_previewPlayState == KFPlayStateStopped) {
        if (h) {
            rdVEPreview(h);
            rdVEPreviewPause(h);
        }
        setPreviewPlayState(KFPlayStatePaused);
    }
    if (h)
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
    writeSharedSeekTime(m_seekTime);
    postSeekChangedNotification(m_seekTime);
}

void KFVideoToolView::actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider*, float progress)
{
    seekFromSlider(progress);
}

void KFVideoToolView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider*, float progress)
{
    seekFromSlider(progress);
}

// ---- the timer -----------------------------------------------------------------------------------

bool KFVideoToolView::timerRunning() const
{
    return m_videoTimer && m_videoTimer->isActive();
}

// Creates the timer once; an existing one, even if idle, is left alone, and resumeTimer restarts
// it. The tick holds a QPointer, so a call arriving after the bar is gone does nothing.
void KFVideoToolView::startTimer()
{
    if (m_videoTimer)
        return;
    m_videoTimer = new dispatch::Timer(this);
    m_videoTimer->setPrecise(true);
    QPointer<KFVideoToolView> self(this);
    m_videoTimer->start(kTimerIntervalMs, true, [self] {
        if (self)
            self->getPlayBackTime();
    }, true);
}

// Keeps the timer object for resumeTimer, unlike stopTimer, which gives it up.
void KFVideoToolView::pauseTimer()
{
    if (m_videoTimer)
        m_videoTimer->stop();
}

void KFVideoToolView::resumeTimer()
{
    if (!m_videoTimer) {
        startTimer();
        return;
    }
    QPointer<KFVideoToolView> self(this);
    m_videoTimer->start(kTimerIntervalMs, true, [self] {
        if (self)
            self->getPlayBackTime();
    }, true);
}

// Gives up the timer, and pauses the engine if something plays. It acts only while one of the two
// states is Playing or Paused, so callers must call it before they set Stopped; in the other order
// a running timer would go on ticking.
void KFVideoToolView::stopTimer()
{
    if (!m_videoTimer)
        return;
    const bool playing = m_previewPlayState == KFPlayStatePlaying || m_trackPlayState == KFPlayStatePlaying;
    const bool paused = m_previewPlayState == KFPlayStatePaused || m_trackPlayState == KFPlayStatePaused;
    if (!playing && !paused)
        return;
    // The engine's pause returns once playback has stopped: no wait needed.
    if (playing) {
        if (VE_COMPOSITION h = handle())
            rdVEPreviewPause(h);
    }
    // Ended later: this may run inside the timer's own tick.
    m_videoTimer->stop();
    m_videoTimer->deleteLater();
    m_videoTimer = nullptr;
}

void KFVideoToolView::getPlayBackTime()
{
    if (m_shuttleRate != 0) {
        shuttleTick();
        return;
    }
    VE_COMPOSITION h = handle();
    if (!h)
        return;
    const int64_t t = rdVEGetCurrentPlaybackTime(h);
    setSeekTime(double(t) / 1000000.0);
    // Shows the engine's own time, which can lie slightly past the length that setSeekTime has
    // just clamped to.
    m_playTimeField->setText(KFTime::hundredthsText(t));
    // The early stop counts only before the end of the composition. With a stop at 6 s and a
    // length of 6 s, the tick that reaches 6 takes the ordinary end below.
    if (m_playStopTime >= 0 && m_seekTime >= m_playStopTime && m_seekTime < m_totalTime) {
        pauseAtStopTime();
        return;
    }
    if (m_seekTime >= m_totalTime) {
        if (m_isTrack)
            stopTrackVirualVideo();
        else
            stopPreviewVirualVideo();
    }
    postTimerRunning();
}

void KFVideoToolView::pauseAtStopTime()
{
    // Copied first, because the change to Paused below resets m_playStopTime to -1 and the
    // position and label still need it.
    const double stop = m_playStopTime;
    VE_COMPOSITION h = handle();
    if (h) {
        // The engine shows one microsecond before the stop, while position and label show the stop
        // itself: for 2 s it seeks to 1999999 and the label reads 2 s. The lower limit covers a
        // stop at 0.
        rdVEPreviewPause(h);
        // The last frame before the stop, not the first of what follows it.
        rdVEPreviewSeek(h, std::max<int64_t>(KFPVE::secondsToSignedMicros(stop) - 1, 0));
    }
    pauseTimer();
    if (m_isTrack)
        setTrackPlayState(KFPlayStatePaused);
    else
        setPreviewPlayState(KFPlayStatePaused);
    setSeekTime(stop);
    m_playTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(stop)));
    postTimerRunning();
}

void KFVideoToolView::postTimerRunning()
{
    const unsigned e = KFEditViewManager::sharedManager().editViewShowType();
    const bool editor = e == KFEditViewShowTypeTailor || e == KFEditViewShowTypeZoom || e == KFEditViewShowTypeMosaic;
    if (editor || m_isTrack) {
        // In an editor the position is relative to the clip's start, so it is posted but must not
        // overwrite the timeline's playhead.
        if (!editor)
            VEMediaManager::shareVirualVideo().setSeekTime(m_seekTime);
        NotificationCenter::defaultCenter().post(kTimerRunning, nullptr,
                                                 {{QStringLiteral("sliderSeekTime"), m_seekTime}});
    }
}

void KFVideoToolView::playComplete()
{
    // Read before the stop below changes the state. If the timer saw the end first, the state is
    // already Stopped and the end isn't posted a second time.
    const bool wasPlaying = (m_isTrack ? m_trackPlayState : m_previewPlayState) != KFPlayStateStopped;
    if (m_isTrack)
        stopTrackVirualVideo();
    else
        stopPreviewVirualVideo();
    // The engine's end can come before the timer sees it: the end position
    // is reported as a last tick would report it.
    if (wasPlaying)
        postTimerRunning();
}

// ---- modes ---------------------------------------------------------------------------------------

void KFVideoToolView::setTrackVirualVideo(VEVirualVideo* composition, double seek, double total)
{
    if (total < 0)
        return;
    // Runs while m_virualVideo still points to the item preview's composition, so handle() stops
    // the right one. The timer goes before the state for the reason given at stopTimer.
    if (!m_isTrack && m_previewPlayState != KFPlayStateStopped) {
        if (VE_COMPOSITION h = handle())
            rdVEPreviewStop(h);
        stopTimer();
        setPreviewPlayState(KFPlayStateStopped);
    }
    // A timeline that is playing keeps its timer, so it plays on with the new composition.
    if (m_trackPlayState != KFPlayStatePlaying)
        stopTimer();
    m_virualVideo = composition;
    m_isTrack = true;
    m_seekTime = seek;
    m_totalTime = total;
    setSliderFromSeek();
    m_playTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(m_seekTime)));
    m_totalTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(m_totalTime)));
    // The end-of-play callback has to move to the composition now driven, or playComplete wouldn't
    // hear of its end.
    m_finishBridge.attach(handle());
}

void KFVideoToolView::setPreviewVirualVideo(VEVirualVideo* composition, double seek, double total)
{
    if (total < 0)
        return;
    // The timeline is paused, not stopped, so its state doesn't send the playhead to the end. This
    // must happen before the pointer changes, as handle() still means the timeline's composition.
    if (m_isTrack && m_trackPlayState == KFPlayStatePlaying) {
        if (VE_COMPOSITION h = handle())
            rdVEPreviewPause(h);
        stopTimer();
        setTrackPlayState(KFPlayStatePaused);
    }
    if (!m_isTrack)
        stopTimer();
    m_virualVideo = composition;
    m_isTrack = false;
    setPreviewPlayState(KFPlayStateStopped);
    m_seekTime = seek;
    m_totalTime = total;
    setSliderFromSeek();
    m_playTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(m_seekTime)));
    m_totalTimeField->setText(KFTime::hundredthsText(KFPVE::secondsToSignedMicros(m_totalTime)));
    m_finishBridge.attach(handle());
}

// Brings the bar to a paused timeline. The composition passed is taken only when coming from an
// item preview; in timeline mode the current one stays.
void KFVideoToolView::pauseTrackVirualVideo(VEVirualVideo* composition, double seek, double total)
{
    if (!m_isTrack) {
        if (VE_COMPOSITION h = handle())
            rdVEPreviewStop(h);
        stopTimer();
        setPreviewPlayState(KFPlayStateStopped);
        m_virualVideo = composition;
        m_isTrack = true;
    }
    // The length comes first because setSeekTime clamps against it. A seek of 0 or less keeps the
    // current position instead of going to the start.
    setTotalTime(total);
    if (seek > 0)
        setSeekTime(seek);
    VE_COMPOSITION h = handle();
    if (h) {
        rdVEPreviewPause(h);
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(m_seekTime));
    }
    writeSharedSeekTime(m_seekTime);
    stopTimer();
    setTrackPlayState(KFPlayStatePaused);
}

void KFVideoToolView::deletePreviewVirualVideo()
{
    // Must come first: it still needs the handle to halt the engine, and the pointer is dropped
    // just below.
    stopPreviewVirualVideo();
    if (!m_isTrack && m_virualVideo) {
        // The item preview's composition is about to be destroyed by its owner.
        m_finishBridge.detach(handle());
        m_virualVideo = nullptr;
    }
    setTotalTime(0);
    m_videoSlider->setFloatValue(0);
    m_playTimeField->setText(kZeroTime);
    m_totalTimeField->setText(kZeroTime);
}

void KFVideoToolView::editDynamicPlayAction(double seek, bool isNeedPlay, double stopAt)
{
    if (!m_isTrack)
        return;
    VE_COMPOSITION h = handle();
    // A playing timeline is paused first for a second reason: playPauseAction toggles, so with the
    // state still Playing it would pause instead of starting from the new place.
    if (m_trackPlayState == KFPlayStatePlaying) {
        if (h)
            rdVEPreviewPause(h);
        pauseTimer();
        setTrackPlayState(KFPlayStatePaused);
    }
    if (isNeedPlay) {
        setSeekTime(seek);
        playPauseAction();
        // playPauseAction may refuse, for instance when the window isn't active, and it clears
        // m_playStopTime, so the stop is set afterwards and only if play began. From 4 s with a
        // stop at 6 s, two seconds play; a stop not after the start is ignored and the play runs
        // on.
        const bool playing = (m_isTrack ? m_trackPlayState : m_previewPlayState) == KFPlayStatePlaying;
        if (playing && stopAt > seek)
            m_playStopTime = stopAt;
    } else if (h) {
        dispatch::mainAfter(100, [h] { rdVEPreviewRefresh(h); });
    }
}

// ---- full screen ---------------------------------------------------------------------------------

void KFVideoToolView::resetDefaultImage()
{
    if (isFullScreen())
        m_fullScreenButton->changeImage(QStringLiteral("btnRestoreFullScreen_Normal"),
                                        QStringLiteral("btnRestoreFullScreen_Down"));
    else
        m_fullScreenButton->changeImage(QStringLiteral("icon_quanp_01"), QStringLiteral("icon_quanp_select"));
}

void KFVideoToolView::fullScreenAction()
{
    if (m_isEditStatus)
        return;
    if (isFullScreen()) {
        exitFullScreen();
        m_fullScreenButton->setExplainString(QStringLiteral("全屏"));
        if (mDelegate)
            mDelegate->videoToolViewIsEnterFullScreen(this, false);
    } else {
        m_fullScreenButton->setExplainString(QStringLiteral("退出全屏"));
        // An open modal dialog would block input to the full-screen window, so it is closed as
        // cancelled first.
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
        enterFullScreen();
        if (mDelegate)
            mDelegate->videoToolViewIsEnterFullScreen(this, true);
    }
    // Comes after the switch, since the image is chosen from the state just reached.
    resetDefaultImage();
}

void KFVideoToolView::fullScreenOpt()
{
    if (m_isEditStatus || !isKeyWindow())
        return;
    fullScreenAction();
    // The command came from the menu or keyboard, so the button's hover mark is cleared before its
    // image is drawn again.
    m_fullScreenButton->setMouseIn(false);
    resetDefaultImage();
    m_fullScreenButton->updateImage();
}

void KFVideoToolView::quitFullScreenOpt()
{
    // Esc outside full screen leaves the preview where it is.
    if (!isFullScreen() || !isKeyWindow())
        return;
    fullScreenAction();
    m_fullScreenButton->setMouseIn(false);
    resetDefaultImage();
    m_fullScreenButton->updateImage();
}

void KFVideoToolView::enterFullScreen()
{
    QWidget* area = parentWidget();
    if (!area || m_fullScreenWindow)
        return;
    // Parent, geometry, layout index and stretch are noted before the move, because adding the
    // area to the new layout takes it out of the old one. An index of -1 means it wasn't in a box
    // layout, and exitFullScreen then restores the geometry.
    m_fullScreenArea = area;
    m_areaParent = area->parentWidget();
    m_areaGeometry = area->geometry();
    m_areaLayoutIndex = -1;
    m_areaStretch = 0;
    if (m_areaParent) {
        if (auto* box = qobject_cast<QBoxLayout*>(m_areaParent->layout())) {
            m_areaLayoutIndex = box->indexOf(area);
            if (m_areaLayoutIndex >= 0)
                m_areaStretch = box->stretch(m_areaLayoutIndex);
        }
    }
    auto* holder = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    holder->setObjectName(QStringLiteral("previewFullScreenWindow"));
    // The menu's commands (play, steps, leaving full screen) keep working there.
    if (QWidget* main = area->window(); main && main != area)
        holder->addActions(main->findChildren<QAction*>());
    holder->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);  // takes it out of the main window's layout
    area->show();
    m_fullScreenWindow = holder;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        holder->setGeometry(screen->geometry());
    holder->showFullScreen();
    holder->activateWindow();
    QApplication::setActiveWindow(holder);
}

void KFVideoToolView::exitFullScreen()
{
    QPointer<QWidget> holder = m_fullScreenWindow;
    // Cleared at the start, with the window kept in a local pointer: the area must be moved out
    // before the window is deleted, since a Qt parent deletes its children.
    m_fullScreenWindow = nullptr;
    QWidget* area = m_fullScreenArea;
    if (area) {
        if (m_areaParent) {
            auto* box = qobject_cast<QBoxLayout*>(m_areaParent->layout());
            if (box && m_areaLayoutIndex >= 0) {
                // The layout may have shrunk meanwhile: a remembered index of 2 in a layout that
                // now holds one item becomes 1, the end.
                box->insertWidget(std::min(m_areaLayoutIndex, box->count()), area, m_areaStretch);
            } else {
                area->setParent(m_areaParent);
                area->setGeometry(m_areaGeometry);
            }
            // Changing a widget's parent hides it in Qt, so it has to be shown again.
            area->show();
            if (QWidget* main = m_areaParent->window()) {
                main->activateWindow();
                QApplication::setActiveWindow(main);
            }
        } else {
            area->setParent(nullptr);
        }
    }
    if (holder) {
        holder->hide();
        holder->deleteLater();
    }
}
