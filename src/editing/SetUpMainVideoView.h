#pragma once
// The video page of main-track items (video, picture, sticker): speed, scale,
// position, rotation, flip and reverse playback, and the canvas background.
//
// Scale, position and rotation reach the engine through the preview (the
// page posts what changed), speed through the timeline; flips, the media
// replacement of reverse playback and the background are sent from here.
#include "KFEditPage.h"
#include "PageRows.h"
#include "RDTextField.h"
#include "Sliders.h"

#include <QPointer>

class QAbstractButton;

class KFButton;
class KFFlippedView;
class KFLabel;
class QScrollArea;
class YZButton;

class SetUpMainVideoView : public KFEditPage, public ProgressSliderDelegate, public RDTextFieldDelegate {
    Q_OBJECT
public:
    explicit SetUpMainVideoView(const QRect& frame, QWidget* parent = nullptr);
    ~SetUpMainVideoView() override;

    // 1: the "video" tab (speed and reverse rows shown), 0: the "photo" tab.
    void configData(int video) override;
    void setMaterialModel(const KFTrackMaterialModelPtr& model) override { m_materialModel = model; }
    void setMedia(const VEMediaPtr& media) override;
    void setOriginMedia(const VEMediaPtr& media) override;
    void setShowRect(const SLIDE_RECT& rect) override { m_showRect = rect; }
    void resetParameters() override;
    void cancelParameters(const KFTrackMaterialModelPtr& model, const VEMediaPtr& originMedia) override;
    void doneParameters() override;

    // ---- actions -------------------------------------------------------------------
    void leftRotateAction();
    void rightRotateAction();
    void leftFlipAction();   // horizontal
    void topFlipAction();    // vertical
    // Reset of the speed row (tag 100) or the scale row (any other tag).
    void zoomAction(YZButton* sender);
    void resetShowRectActiob();
    // The reverse switch moved to `state` (0 off, 1 on, −1 mixed).
    void playbackReveserAction(int state);
    // Puts a new engine media for `path` into the item's scene with every
    // setting of the old one and deletes the old one. False (and nothing
    // changed) when the engine gives no media for the file.
    bool changeMediaVideo(const QString& path);
    // Shows and applies the media's canvas background.
    void configMediaBackground(const VEMediaPtr& media);

    void actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

    // ---- controls, for tests --------------------------------------------------------
    VideoSlider* speedSlider() const { return m_speedSlider; }
    RDTextField* speedValueTextField() const { return m_speedField; }
    YZButton* speedRefreshBtn() const { return m_speedReset; }
    VideoSlider* zoomSlider() const { return m_zoomSlider; }
    RDTextField* scaleTextField() const { return m_scaleField; }
    YZButton* refreshScaleBtn() const { return m_scaleReset; }
    RDTextField* pointxTextField() const { return m_pointX; }
    RDTextField* pointyTextField() const { return m_pointY; }
    YZButton* leftRotateBtn() const { return m_leftRotate; }
    YZButton* rightRotateBtn() const { return m_rightRotate; }
    YZButton* horMirrorBtn() const { return m_horMirror; }
    YZButton* vetMirrorBtn() const { return m_vetMirror; }
    KFButton* reverseBtn() const { return m_reverse; }
    VEMediaPtr media() const { return m_media; }
    VEMediaPtr originMedia() const { return m_originMedia; }

    // ---- canvas background (colour, blur, picture) -------------------------------------
    void paletteAction();
    void fuzzyAction();
    void pictureAction();
    // A colour picked in the shared colour panel.
    void changeTextColor(const QColor& color);
    QAbstractButton* cunseBgColorBtn() const { return m_bgButtons[0]; }
    QAbstractButton* mohuBgColorBtn() const { return m_bgButtons[1]; }
    QAbstractButton* imageBgColorBtn() const { return m_bgButtons[2]; }
    // The button marked as chosen (0 colour, 1 blur, 2 picture; −1 none).
    int markedBackgroundButton() const;
    // The file chooser of the picture button (several files, importable
    // types, the home folder); tests answer it without a window.
    using BackgroundFileChooser = std::function<QStringList(QWidget* parent)>;
    static void setBackgroundFileChooserForTesting(BackgroundFileChooser chooser);

    // The reversed copy of a file: "%lu.mp4" of the path's hash in the reverse folder.
    static QString reversedCopyPath(const QString& filePath);
    // Runs the conversion dialog (tests answer it without a window).
    using ConversionRunner = std::function<void(class KFTransferController*)>;
    static void setConversionRunnerForTesting(ConversionRunner runner);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void buildBackgroundButtons(const std::function<class KFLabel*(const QString&)>& label);
    void markBackgroundButton(int index);
    void applyBackgroundColour();
    void layoutControls();
    void sliderProgress(VideoSlider* slider);
    // The slider's value in its field and its reset button, nothing written.
    void showSliderValue(VideoSlider* slider);
    void postSpeedChanged();
    void postSpeedMouseUp();
    void postWithMedia(const QString& name);
    void setSpeedValue(double speed, bool floored);
    void setScaleFromSlider();
    void reloadLocation(const QVariantMap& info);
    void setSwitch(bool on);
    void openConversion(const QString& outPath);
    bool isMainTrackItem() const;

    KFTrackMaterialModelPtr m_materialModel;
    VEMediaPtr m_media;
    VEMediaPtr m_originMedia;
    SLIDE_RECT m_showRect{0, 0, 0, 0};
    bool m_videoRows = true;

    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
    QList<QWidget*> m_speedRow, m_reverseRow;
    QList<KFLabel*> m_labels;
    VideoSlider* m_speedSlider = nullptr;
    RDTextField* m_speedField = nullptr;
    YZButton* m_speedReset = nullptr;
    VideoSlider* m_zoomSlider = nullptr;
    RDTextField* m_scaleField = nullptr;
    YZButton* m_scaleReset = nullptr;
    RDTextField* m_pointX = nullptr;
    RDTextField* m_pointY = nullptr;
    editing::PositionFields m_position;
    YZButton* m_resetShowRect = nullptr;
    YZButton* m_leftRotate = nullptr;
    YZButton* m_rightRotate = nullptr;
    YZButton* m_horMirror = nullptr;
    YZButton* m_vetMirror = nullptr;
    KFButton* m_reverse = nullptr;
    QAbstractButton* m_bgButtons[3] = {nullptr, nullptr, nullptr};
};
