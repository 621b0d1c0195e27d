/*
 * Supplies the colour settings to the generic row page and decides how their controls act. Drags
 * and releases both end in sliderMoved, which writes the value before refreshing the preview;
 * resets take a similar path through resetRow. The base class holds the rows and does the media
 * and engine work.
 */
#include "PaletteView.h"

#include "YZButton.h"

namespace {
// The order must match the Row enum, whose values serve as row indexes. The last four numbers of a
// row are its lower limit, upper limit, field tag and reset tag.
QList<KFValueRowsPage::RowSpec> paletteRows()
{
    return {
        {QStringLiteral("对比度"), &VEMedia::contrast, &VEMedia::setContrast, &rdVESetMediaContrast, -100, 100, 100, 100},
        {QStringLiteral("饱和度"), &VEMedia::saturability, &VEMedia::setSaturability, &rdVESetMediaSaturation, -100, 100, 101, 200},
        {QStringLiteral("亮度"), &VEMedia::brightness, &VEMedia::setBrightness, &rdVESetMediaBright, -100, 100, 102, 300},
        {QStringLiteral("色调"), &VEMedia::tonality, &VEMedia::setTonality, &rdVESetMediaWhiteBalance, -100, 100, 103, 400},
        {QStringLiteral("锐化"), &VEMedia::sharpen, &VEMedia::setSharpen, &rdVESetMediaSharp, -100, 100, 104, 500},
        {QStringLiteral("暗角"), &VEMedia::vignetting, &VEMedia::setVignetting, &rdVESetMediaVignette, 0, 100, 105, 600},
    };
}
} // namespace

PaletteView::PaletteView(const QRect& frame, QWidget* parent)
    : KFValueRowsPage(frame, parent, paletteRows(), 298, QStringLiteral("ButtonReset"))
{
    setObjectName(QStringLiteral("PaletteView"));
}

void PaletteView::resetParameters()
{
    // Going through resetClicked means the preview is refreshed once per row.
    for (const RowControls& r : std::as_const(m_rows))
        resetClicked(r.reset);
}

void PaletteView::resetClicked(YZButton* button)
{
    resetRow(rowOfReset(button));
    // A paused picture shows the change at once, as after a slider.
    refreshPreviewNow();
}

void PaletteView::sliderMoved(VideoSlider* slider)
{
    const int row = rowOfSlider(slider);
    // A slider of no row changes no value, but the preview refresh and the field update below
    // still run.
    if (row >= 0) {
        const int v = slider->intValue();
        applyValue(row, v);
        showResetFor(row, v);
    }
    refreshPreviewNow();
    // Rewrites the fields of all rows from their sliders, not just the moved one.
    changeValueLabelText();
}

void PaletteView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    sliderMoved(slider);
}

void PaletteView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    sliderMoved(slider);
}
