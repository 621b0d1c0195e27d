/*
 * Describes five beauty values of a clip as rows of a table and leaves building and storing them
 * to KFValueRowsPage. What it adds is the loading of the face model on construction and the way
 * changes reach the preview. A slider move is applied and shown at once, while a reset asks for a
 * deferred refresh.
 */
#include "SkinMainView.h"

#include "EditingResources.h"
#include "VEPreviewRefresh.h"
#include "YZButton.h"

namespace {
// The rows stand in the order of the Row enum, so a new row has to be added at the same place in
// both. Each joins the media's getter and setter with the engine call for the same value, followed
// by its lowest and highest value.
QList<KFValueRowsPage::RowSpec> skinRows()
{
    return {
        {QStringLiteral("磨皮"), &VEMedia::beautyBlurIntensity, &VEMedia::setBeautyBlurIntensity,
         &rdVESetMediaBeautyBlurIntensity, 0, 100, 100, 100},
        {QStringLiteral("美白"), &VEMedia::beautyBrightIntensity, &VEMedia::setBeautyBrightIntensity,
         &rdVESetMediaBeautyBrightIntensity, 0, 100, 101, 200},
        {QStringLiteral("红润"), &VEMedia::beautyToneIntensity, &VEMedia::setBeautyToneIntensity,
         &rdVESetMediaBeautyToneIntensity, 0, 100, 102, 300},
        {QStringLiteral("瘦脸"), &VEMedia::beautyThinFaceIntensity, &VEMedia::setBeautyThinFaceIntensity,
         &rdVESetMediaThinFaceIntensity, -100, 100, 200, 400},
        {QStringLiteral("大眼"), &VEMedia::beautyBigEyeIntensity, &VEMedia::setBeautyBigEyeIntensity,
         &rdVESetMediaBigEyeIntensity, -100, 100, 201, 500},
    };
}
} // namespace

SkinMainView::SkinMainView(const QRect& frame, QWidget* parent)
    : KFValueRowsPage(frame, parent, skinRows(), 284, QStringLiteral("btnReset"))
{
    setObjectName(QStringLiteral("SkinMainView"));
    startVEDlibFace();
}

QString SkinMainView::faceModelPath()
{
    return editing::bundleResourcePath(QStringLiteral("face_small.dat"), QString());
}

void SkinMainView::startVEDlibFace()
{
    // The bytes are held in a local so that the pointer from constData stays valid during the
    // call.
    const QByteArray path = faceModelPath().toUtf8();
    rdVEDlibFaceInit2(path.isEmpty() ? nullptr : path.constData());
}

void SkinMainView::resetParameters()
{
    for (const RowControls& r : std::as_const(m_rows))
        resetClicked(r.reset);
}

void SkinMainView::resetClicked(YZButton* button)
{
    resetRow(rowOfReset(button));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SkinMainView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    // While dragging the reset button stays as it was.
    const int row = rowOfSlider(slider);
    // A slider that belongs to no row gives a negative index and changes no value.
    if (row >= 0)
        applyValue(row, slider->intValue());
    refreshPreviewNow();
    changeValueLabelText();
}

void SkinMainView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    const int row = rowOfSlider(slider);
    if (row >= 0) {
        const int v = slider->intValue();
        applyValue(row, v);
        // The reset button is brought up to date on release, with the final value.
        showResetFor(row, v);
    }
    refreshPreviewNow();
    changeValueLabelText();
}
