#pragma once
// The colour page: contrast, saturation, brightness, tonality (the engine's
// white balance), sharpen and vignette of one clip, −100…100 (vignette 0…100).
#include "KFValueRowsPage.h"

class PaletteView : public KFValueRowsPage {
    Q_OBJECT
public:
    enum Row { Contrast, Saturation, Brightness, Tonality, Sharpen, Vignette };

    explicit PaletteView(const QRect& frame, QWidget* parent = nullptr);

    // Every row to 0 through its reset button.
    void resetParameters() override;

    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;

protected:
    void resetClicked(YZButton* button) override;

private:
    void sliderMoved(VideoSlider* slider);
};
