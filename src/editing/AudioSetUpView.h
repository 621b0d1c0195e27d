#pragma once
// The audio page: volume, fade-in, fade-out, voice effect and noise reduction
// of one item, and the playback speed of a music item.
//
// Two modes share the controls: a clip (its VEMedia, sent on the media handle)
// and a music item (its VEAudio, sent on the audio handle). Every change is
// stored in the live object and sent at once; the speed of a music item is
// only stored and announced, for the timeline to resize and re-time it.
// The volume sent is always the item's factor times the preview's volume,
// and the page keeps acting on the item it showed last when the preview's
// volume changes, also after the panel closed.
#include "KFEditPage.h"
#include "RDTextField.h"
#include "Sliders.h"

#include <QList>
#include <QStringList>

class KFButton;
class KFFlippedView;
class KFLabel;
class QComboBox;
class QScrollArea;
class YZButton;

class AudioSetUpView : public KFEditPage, public ProgressSliderDelegate, public RDTextFieldDelegate {
    Q_OBJECT
public:
    explicit AudioSetUpView(const QRect& frame, QWidget* parent = nullptr);
    ~AudioSetUpView() override;

    // The voice effects, in engine-code order.
    static QStringList typeArray();
    static constexpr int kVolumeFieldTag = 101;

    // ---- hand-over (host order: isMusic, model, media + copy, audio + copy) ------
    void setIsMusic(bool music) override;
    bool isMusic() const { return m_isMusic; }
    void setMaterialModel(const KFTrackMaterialModelPtr& model) override { m_materialModel = model; }
    void setMedia(const VEMediaPtr& media) override;
    void setOriginMedia(const VEMediaPtr& media) override { m_originMedia = media; }
    void setAudio(const VEAudioPtr& audio) override;
    void setOriginAudio(const VEAudioPtr& audio) override { m_originAudio = audio; }

    void resetParameters() override;
    // Only what differs from the copy is stored and sent again; the controls
    // stay as they are.
    void cancelMediaParameters(const VEMediaPtr& originMedia) override;
    void cancelAudioParameters(const VEAudioPtr& originAudio) override;

    // ---- actions -----------------------------------------------------------------
    void refreshBtnAction(YZButton* sender);
    void clearNoiseAction();
    void audioTypeAction();

    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

    // ---- controls, for tests ------------------------------------------------------
    VideoSlider* speedSlider() const { return m_speedSlider; }
    RDTextField* speedValTextField() const { return m_speedField; }
    YZButton* speedRefreshBtn() const { return m_speedReset; }
    VideoSlider* soundSlider() const { return m_soundSlider; }
    RDTextField* soundTextField() const { return m_soundField; }
    YZButton* soundRefreshBtn() const { return m_soundReset; }
    VideoSlider* easeInSlider() const { return m_easeInSlider; }
    RDTextField* easeInTextField() const { return m_easeInField; }
    YZButton* easeInRefreshBtn() const { return m_easeInReset; }
    VideoSlider* easeOutSlider() const { return m_easeOutSlider; }
    RDTextField* easeOutTextField() const { return m_easeOutField; }
    KFButton* clearNoiseBtn() const { return m_clearNoise; }
    VideoSlider* audioSlider() const { return m_noiseSlider; }
    QComboBox* audioComboBox() const { return m_audioComboBox; }
    QScrollArea* scrollView() const { return m_scrollView; }
    // The five views of the speed row.
    const QList<QWidget*>& speedViews() const { return m_speedRow; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void layoutControls();
    void initMedia();
    void initAudio();
    void showVolume(float factor);
    void showFades(int64_t fadeIn, int64_t fadeOut);
    void showEffect(int64_t code);
    void showNoiseLevel(int level);
    void sliderMoved(VideoSlider* slider, float progress, bool up);
    void textfieldValChange(RDTextField* field);
    void setSpeedControls(double speed);

    // Appliers: store into the model of the current mode and call the engine.
    void factorReloadData(float factor);
    void easeInReloadData(int64_t fadeIn);
    void easeOutReadData(int64_t fadeOut);
    void nsLevelReloadData(int level);
    void effectReloadData(int code);
    void sendFactor(float factor);
    void sendFades(int64_t fadeIn, int64_t fadeOut);
    void postAudioSpeedChangedNotification(double speed);
    void postAudioSpeedMouseUpNotification();
    void volumeChangedNotification();

    // A fade slider's seconds as whole microseconds (single precision, truncated).
    static int64_t fadeMicros(const VideoSlider* slider);
    bool hasModel() const { return m_isMusic ? bool(m_audio) : bool(m_media); }

    bool m_isMusic = false;
    KFTrackMaterialModelPtr m_materialModel;
    VEMediaPtr m_media, m_originMedia;
    VEAudioPtr m_audio, m_originAudio;

    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
    QList<QWidget*> m_speedRow;
    QList<KFLabel*> m_labels;
    VideoSlider* m_speedSlider = nullptr;
    RDTextField* m_speedField = nullptr;
    YZButton* m_speedReset = nullptr;
    VideoSlider* m_soundSlider = nullptr;
    RDTextField* m_soundField = nullptr;
    YZButton* m_soundReset = nullptr;
    VideoSlider* m_easeInSlider = nullptr;
    RDTextField* m_easeInField = nullptr;
    YZButton* m_easeInReset = nullptr;
    VideoSlider* m_easeOutSlider = nullptr;
    RDTextField* m_easeOutField = nullptr;
    YZButton* m_easeOutReset = nullptr;
    KFButton* m_clearNoise = nullptr;
    VideoSlider* m_noiseSlider = nullptr;
    QComboBox* m_audioComboBox = nullptr;
};
