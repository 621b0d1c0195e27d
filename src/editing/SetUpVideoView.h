#pragma once
// The first page of picture-in-picture items (video, picture, sticker): play
// speed (video, sticker), transparency (video, picture), zoom, position,
// rotation in steps of 90 degrees, flips and the display mode.
//
// Transparency and flips go to the engine from here; speed goes to the
// timeline and zoom, position, rotation and reset to the preview canvas,
// through their notifications.
#include "KFEditPage.h"
#include "PageRows.h"
#include "RDTextField.h"
#include "Sliders.h"

class KFFlippedView;
class KFLabel;
class QScrollArea;
class YZButton;

class SetUpVideoView : public KFEditPage, public ProgressSliderDelegate, public RDTextFieldDelegate {
    Q_OBJECT
public:
    explicit SetUpVideoView(const QRect& frame, QWidget* parent = nullptr);
    ~SetUpVideoView() override;

    // 0 video, 1 picture (no speed row), 2 sticker (no transparency row).
    void configData(int pipType) override;
    int pipType() const { return m_pipType; }
    void setMaterialModel(const KFTrackMaterialModelPtr& model) override { m_materialModel = model; }
    void setMedia(const VEMediaPtr& media) override;
    void setOriginMedia(const VEMediaPtr& media) override;
    void setShowRect(const SLIDE_RECT& rect) override { m_showRect = rect; }
    void resetParameters() override;
    void cancelParameters(const KFTrackMaterialModelPtr& model, const VEMediaPtr& originMedia) override;

    // The transparency shown for an opacity: (1 − alpha) × 100 cut to a whole
    // number, after a hair more than float rounding can take away, so that a
    // value typed in shows again as typed (never rounded up).
    static int transparencyOf(float alpha);

    // ---- actions ----------------------------------------------------------------------
    void leftRateAction();
    void rightRateAction();
    void hflipAction();
    void vflipAction();
    void speedRefreshAction();
    void alphaRefreshAction();
    void zoomRefreshAction();
    void locationRefreshAction();

    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

    // ---- controls, for tests ------------------------------------------------------------
    VideoSlider* zoomVideoSlider() const { return m_zoomSlider; }
    RDTextField* speedTextField() const { return m_speedField; }
    RDTextField* alphaTextField() const { return m_alphaField; }
    RDTextField* zoomTextField() const { return m_zoomField; }
    RDTextField* orighXTextField() const { return m_xField; }
    RDTextField* orighYTextField() const { return m_yField; }
    YZButton* speedRefreshButton() const { return m_speedReset; }
    YZButton* alphaRefreshButton() const { return m_alphaReset; }
    YZButton* zoomRefreshButton() const { return m_zoomReset; }
    YZButton* leftRateButton() const { return m_left; }
    YZButton* rightRateButton() const { return m_right; }
    YZButton* hflipButton() const { return m_hflip; }
    YZButton* vflipButton() const { return m_vflip; }
    const QList<QWidget*>& speedRow() const { return m_speedRow; }
    const QList<QWidget*>& alphaRow() const { return m_alphaRow; }
    VEMediaPtr media() const { return m_media; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void layoutControls();
    void sliderOpt(VideoSlider* slider);
    void setTransparency(int t);
    void postVideoSpeedChangedNotification(double speed);
    void postVideoSpeedMouseUpNotification();
    void postVideoZoomNotification(double scale);
    void postVideoLocationNotification(float x, float y);
    void postWithMedia(const QString& name);
    void reloadLocation(const QVariantMap& info);
    bool isPipItem() const;

    int m_pipType = 0;
    KFTrackMaterialModelPtr m_materialModel;
    VEMediaPtr m_media, m_originMedia;
    SLIDE_RECT m_showRect{0, 0, 0, 0};

    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
    QList<QWidget*> m_speedRow, m_alphaRow;
    QList<KFLabel*> m_labels;
    VideoSlider* m_speedSlider = nullptr;
    VideoSlider* m_alphaSlider = nullptr;
    VideoSlider* m_zoomSlider = nullptr;
    RDTextField* m_speedField = nullptr;
    RDTextField* m_alphaField = nullptr;
    RDTextField* m_zoomField = nullptr;
    RDTextField* m_xField = nullptr;
    RDTextField* m_yField = nullptr;
    editing::PositionFields m_position;
    YZButton* m_speedReset = nullptr;
    YZButton* m_alphaReset = nullptr;
    YZButton* m_zoomReset = nullptr;
    YZButton* m_locationReset = nullptr;
    YZButton* m_left = nullptr;
    YZButton* m_right = nullptr;
    YZButton* m_hflip = nullptr;
    YZButton* m_vflip = nullptr;
};
