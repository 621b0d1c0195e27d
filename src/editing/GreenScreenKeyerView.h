#pragma once
// The chroma-key page: the key colour of a clip (sampled from the screen),
// its edge size and lower alpha threshold, sent together with the enable
// flag and the upper threshold in one engine call on every change.
//
// No page list holds this page (tab kind 11): the panel can host it, and it
// is reached from code and tests. The key settings live only in the clip's
// media; the project file does not carry them.
//
// Also here: SelectedColorView, the swatch that opens the shared colour
// panel, and CustomColorPanel, an application-modal colour dialog with its
// own OK and Cancel buttons that hands back a packed colour.
#include "KFEditPage.h"
#include "RDTextField.h"
#include "Sliders.h"

#include <QColorDialog>

#include <functional>
#include <optional>

class KFButton;
class KFImageView;
class KFLabel;
class YZButton;

class SelectedColorMouseDownDelegate {
public:
    virtual ~SelectedColorMouseDownDelegate() = default;
    virtual void selectColorClick() {}
};

class SelectedColorView : public QWidget {
    Q_OBJECT
public:
    explicit SelectedColorView(QWidget* parent = nullptr);
    // The "none" picture, or a colour.
    void showNoColor();
    void showColor(const QColor& color);
    bool showsColor() const { return m_color.isValid(); }
    QColor color() const { return m_color; }
    void setBorderColor(const QColor& c);
    SelectedColorMouseDownDelegate* pDelegate = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QColor m_color;
    QColor m_border{153, 153, 153};
    QImage m_noColor, m_arrow;
};

class CustomColorPanel : public QColorDialog {
    Q_OBJECT
public:
    static CustomColorPanel* shareInstance();
    // The colour packed as blue << 24 | green << 16 | red << 8 (each 0-255,
    // truncated), and the colour itself.
    std::function<void(uint32_t, const QColor&)> okBlock;
    // Dresses the panel and shows it, application-modal.
    void initView();
    void colorPanelOKAction();
    void closeColorPanel();
    KFButton* colorOkButton() const { return m_ok; }
    KFButton* colorCancelButton() const { return m_cancel; }
    static uint32_t packedColor(const QColor& c);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    CustomColorPanel();
    KFButton* m_ok = nullptr;
    KFButton* m_cancel = nullptr;
};

class GreenScreenKeyerView : public KFEditPage,
                             public ProgressSliderDelegate,
                             public RDTextFieldDelegate,
                             public SelectedColorMouseDownDelegate {
    Q_OBJECT
public:
    explicit GreenScreenKeyerView(const QRect& frame, QWidget* parent = nullptr);
    ~GreenScreenKeyerView() override;

    void setMedia(const VEMediaPtr& media) override;
    void setOriginMedia(const VEMediaPtr& media) override { m_originMedia = media; }
    void resetParameters() override;
    void cancelParameters(const VEMediaPtr& originMedia) override;

    // Samples a colour from the screen: the colour under the next click, or
    // nothing when cancelled. Tests answer through the seam.
    using ColorSampler = std::function<void(QWidget* page, std::function<void(std::optional<QColor>)> done)>;
    static void setColorSamplerForTesting(ColorSampler sampler);

    void colorSelectorAction();
    void selectColorClick() override;
    void didTextChangeColor(const QColor& color);
    void edgeRefreshAction();
    void alphaRefreshAction();

    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

    // ---- controls, for tests --------------------------------------------------------
    VideoSlider* edgeProcessSlider() const { return m_edgeSlider; }
    RDTextField* edgeProcessTextField() const { return m_edgeField; }
    YZButton* edgeRefreshButton() const { return m_edgeReset; }
    VideoSlider* alphaLowThresholdSlider() const { return m_alphaSlider; }
    RDTextField* alphaLowThresholdTextField() const { return m_alphaField; }
    YZButton* alphaRefreshButton() const { return m_alphaReset; }
    SelectedColorView* colorSelectView() const { return m_swatch; }
    YZButton* selectColorButton() const { return m_pick; }
    bool isOnLook() const { return m_onLook; }

private:
    void initMedia();
    void resetView();
    void defaultValueSet();
    void textFieldSliderEditable();
    void showOrHiddenRefreshButton();
    void reloadTextField(VideoSlider* slider, float progress);
    void sendChromaKey();
    void applySample(const std::optional<QColor>& color);
    static void screenSample(QWidget* page, std::function<void(std::optional<QColor>)> done);

    VEMediaPtr m_media, m_originMedia;
    bool m_onLook = false;
    KFLabel* m_edgeTitle = nullptr;
    KFLabel* m_alphaTitle = nullptr;
    KFLabel* m_colorTitle = nullptr;
    VideoSlider* m_edgeSlider = nullptr;
    VideoSlider* m_alphaSlider = nullptr;
    RDTextField* m_edgeField = nullptr;
    RDTextField* m_alphaField = nullptr;
    YZButton* m_edgeReset = nullptr;
    YZButton* m_alphaReset = nullptr;
    SelectedColorView* m_swatch = nullptr;
    YZButton* m_pick = nullptr;
};
