#pragma once
// The transport bar under the preview picture: previous frame, play/pause,
// next frame, stop, volume, full screen, the position slider, the position
// and total time fields and the picture-shape label.
//
// It drives the engine's playback of one composition at a time, in one of
// two modes: timeline mode (the shared timeline composition; positions are
// timeline seconds) or item mode (the canvas's item composition; positions
// are seconds from its start). While playing, a precise 10 ms timer polls the
// engine's position, moves the slider and the time field, stops at the end
// and tells the rest of the editor where the playhead is.
//
// The shared composition's seekTime is the timeline's playhead: the bar
// writes it only in timeline mode, and a timeline stop writes 0 there. The
// engine's play-finished callback reaches the bar through a bridge that never
// hands the engine the bar itself, and the bar unregisters it when it goes.

#include "Sliders.h"
#include "VEPlayFinishBridge.h"
#include "VEVirualVideo.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace dispatch {
class Timer;
}
class KFVideoToolView;
class QLabel;
class QPushButton;
class YZButton;
class YZMouseDownButton;

using KFPlayState = int64_t;
enum : KFPlayState {
    KFPlayStateStopped = -1,
    KFPlayStatePaused = 0,
    KFPlayStatePlaying = 1,
};

class KFVideoToolViewDelegate {
public:
    virtual ~KFVideoToolViewDelegate() = default;
    // Every time trackPlayState is set, also to the same value.
    virtual void videoToolViewTrackPlayStateChanged(KFVideoToolView*, KFPlayState) {}
    // After each full-screen toggle.
    virtual void videoToolViewIsEnterFullScreen(KFVideoToolView*, bool) {}
};

class KFVideoToolView : public QWidget, public ProgressSliderDelegate {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 10;
    explicit KFVideoToolView(QWidget* parent = nullptr);
    ~KFVideoToolView() override;

    KFVideoToolViewDelegate* mDelegate = nullptr;
    // Run by the volume button.
    std::function<void()> volumeSettingBlock;

    // ---- modes ----
    void setTrackVirualVideo(VEVirualVideo* composition, double seek, double total);
    void setPreviewVirualVideo(VEVirualVideo* composition, double seek, double total);
    void pauseTrackVirualVideo(VEVirualVideo* composition, double seek, double total);
    void deletePreviewVirualVideo();
    // Shows an animation just applied: from seek, and when isNeedPlay, plays and pauses
    // by itself at stopAt (when later than seek), so the preview stays within the clip.
    void editDynamicPlayAction(double seek, bool isNeedPlay, double stopAt = -1);

    // ---- commands ----
    void playPauseAction();
    void previousFrameAction();
    void nextFrameAction();
    void stopAction();
    // The J, K and L keys. L plays forward; pressed again while playing it
    // plays at 2× and then 4×. J plays backwards at 1×, 2× and 4× the same
    // way; L after J (or J after L) turns back to 1× the other way. K pauses.
    // Playback other than forward at 1× shows the pictures by seeking the
    // preview along (without sound); it pauses at the start and the end.
    void shuttleForwardAction();
    void shuttleBackwardAction();
    void shuttlePauseAction();
    // 0 when not playing, else the signed speed (1 the normal play).
    int playRate() const;
    void volumeBtnClicked();
    void fullScreenAction();
    void fullScreenOpt();
    void quitFullScreenOpt();

    // ---- state ----
    bool isTrack() const { return m_isTrack; }
    void setIsEditStatus(bool v) { m_isEditStatus = v; }
    VEVirualVideo* virualVideo() const { return m_virualVideo; }
    double seekTime() const { return m_seekTime; }
    // Where the current playback pauses by itself; negative: it runs on to the end.
    void setSeekTime(double seconds);
    double totalTime() const { return m_totalTime; }
    void setTotalTime(double seconds);
    KFPlayState trackPlayState() const { return m_trackPlayState; }
    void setTrackPlayState(KFPlayState s);
    KFPlayState previewPlayState() const { return m_previewPlayState; }
    void setPreviewPlayState(KFPlayState s);
    QString aspectRationString() const { return m_aspectRationString; }
    void setAspectRationString(const QString& text);
    // Absent, suspended or running.
    bool hasTimer() const { return m_videoTimer != nullptr; }
    bool timerRunning() const;
    bool isFullScreen() const { return m_fullScreenWindow != nullptr; }

    // ---- controls ----
    YZButton* previousFrameButton() const { return m_previousFrameButton; }
    YZButton* playPauseButton() const { return m_playPauseButton; }
    YZButton* nextFrameButton() const { return m_nextFrameButton; }
    YZButton* stopButton() const { return m_stopButton; }
    YZButton* volumeButton() const { return m_volumeButton; }
    YZMouseDownButton* fullScreenButton() const { return m_fullScreenButton; }
    VideoSlider* videoSlider() const { return m_videoSlider; }
    QLabel* playTimeField() const { return m_playTimeField; }
    QLabel* totalTimeField() const { return m_totalTimeField; }

    // ProgressSliderDelegate
    void actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider*, float progress) override;
    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider*, float progress) override;

    // One timer tick (the engine's position read and shown).
    void getPlayBackTime();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void initView();
    void initButton();
    void layoutControls();
    VE_COMPOSITION handle() const;
    bool isKeyWindow() const;
    bool postsPositions() const;
    void postSeekChangedNotification(double seconds);
    void writeSharedSeekTime(double seconds);
    void updatePlayPauseTip();
    void resetDefaultImage();
    void setSliderFromSeek();
    void seekFromSlider(float progress);
    void playComplete();
    void pauseAtStopTime();
    void postTimerRunning();

    // Plays at `rate` (±2, ±4, −1) by seeking along from the present place.
    void startShuttle(int rate);
    void shuttleTick();
    void setPlayingState(KFPlayState s);

    void startTimer();
    void pauseTimer();
    void resumeTimer();
    void stopTimer();

    void stopTrackVirualVideo();
    void stopPreviewVirualVideo();

    void enterFullScreen();
    void exitFullScreen();

    bool m_isTrack = false;
    bool m_isEditStatus = false;
    bool m_inClick = false;  // a click on a button of the bar is being handled
    VEVirualVideo* m_virualVideo = nullptr;
    double m_seekTime = 0;
    double m_totalTime = 0;
    double m_playStopTime = -1;
    int m_shuttleRate = 0;  // 0: the engine plays (or nothing does)
    double m_shuttleFrom = 0;
    QElapsedTimer m_shuttleClock;
    QString m_aspectRationString;
    KFPlayState m_trackPlayState = KFPlayStateStopped;
    KFPlayState m_previewPlayState = KFPlayStateStopped;

    YZButton* m_previousFrameButton = nullptr;
    YZButton* m_playPauseButton = nullptr;
    YZButton* m_nextFrameButton = nullptr;
    YZButton* m_stopButton = nullptr;
    YZButton* m_volumeButton = nullptr;
    YZMouseDownButton* m_fullScreenButton = nullptr;
    VideoSlider* m_videoSlider = nullptr;
    QPushButton* m_videoPercentageButton = nullptr;
    QLabel* m_playTimeField = nullptr;
    QLabel* m_totalTimeField = nullptr;
    dispatch::Timer* m_videoTimer = nullptr;
    VEPlayFinishBridge m_finishBridge;

    // Full screen: the preview area, where it stood, and the window holding it.
    QPointer<QWidget> m_fullScreenWindow;
    QPointer<QWidget> m_fullScreenArea;
    QPointer<QWidget> m_areaParent;
    int m_areaLayoutIndex = -1;
    int m_areaStretch = 0;
    QRect m_areaGeometry;
};
