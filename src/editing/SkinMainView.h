#pragma once
// The beauty page: skin blur, brightening and tone (0…100), thin face and big
// eyes (−100…100) of one clip. The engine finds faces with a face model that
// the page loads when it is built.
#include "KFValueRowsPage.h"

class SkinMainView : public KFValueRowsPage {
    Q_OBJECT
public:
    enum Row { Blur, Bright, Tone, ThinFace, BigEye };

    explicit SkinMainView(const QRect& frame, QWidget* parent = nullptr);

    // rdVEDlibFaceInit2 with the face model's path (null when it is not installed).
    void startVEDlibFace() override;
    // The file of the face model: Debian's 68-point landmark model; "" when absent.
    static QString faceModelPath();

    // Every row through its reset button (five deferred refreshes).
    void resetParameters() override;

    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;

protected:
    void resetClicked(YZButton* button) override;
};
