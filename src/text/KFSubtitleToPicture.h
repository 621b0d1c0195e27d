#pragma once
// Caption pictures: a text layer or a colour layer drawn into a transparent
// PNG in the caption-image folder, for the engine to show as a caption.
//
// Text: the font size is the layer's height × the target height / 1.2 (a
// target of 0 × 0 counts as 720 high); lines break only at line feeds; the
// picture is the laid-out text plus margins of a quarter (sides) and a tenth
// (top and bottom) of the font size. Italic is a 0.3 shear, bold a stroke of
// 4 % of the font size in the text colour, the outline a stroke of
// strokeWidth % (+ 4 with bold) in the border colour under everything, the
// shadow a copy kShadowOffsetEm of the font size to the right without blur (a
// share of the font, not a pixel: the picture is the same at every size, so
// the preview, drawn small, shows the caption the export draws large). The
// layer gets back its aspectRatio, numberOfLines and heightPercentage, and the
// family name of the application font when its own font is not installed.
//
// A text wider than the picture wraps: the caption box over the preview is
// then the wrap width wide (kWrapWidthFraction of the picture) and grows in
// height. Such a layer is drawn with the same lines: its font size follows
// from its height and line count, and the lines come from wrapLines at the
// width that size leaves, so box and picture break at the same characters.
// A text that fits is drawn as above, one line per paragraph.
//
// Colour: the layer's rectangle × the target size (1280 × 720 when 0 × 0)
// filled with its colour.
//
// Both answer the path of the new picture, or an empty text when nothing could
// be written (also for an empty colour block or a picture too large to make).
#include "KFSubtitleModels.h"

#include <QList>
#include <QSizeF>
#include <QString>

class QImage;

namespace KFSubtitleToPicture {

QString convertSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize);
QString convertSubtitleColor(const KFSubtitleColorModel& layer, const QSizeF& videoSize);

// The text picture alone, without writing it (the layer's measures are set as
// by convertSubtitleText). A null image when the picture would be too large.
QImage renderSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize);

// The font size a text layer is drawn at for a target size.
double fontSizeFor(const SLIDE_RECT& rtShow, const QSizeF& videoSize);

// True when the two text layers give the same picture for one target: the
// same text, font, colours, traits, alignment, outline, shadow and height.
bool drawsAlike(const KFSubtitleTextModel& a, const KFSubtitleTextModel& b);

// The shadow falls this share of the font size to the right, in the pictures and
// in the caption box over the preview alike.
constexpr double kShadowOffsetEm = 0.04;

// ---- wrapped captions, shared with the caption box --------------------------------------

// A wrapping caption box is this share of the picture's width.
constexpr double kWrapWidthFraction = 0.9;
constexpr double kMarginXEm = 0.25;             // sides, in font sizes
constexpr double kMarginYEm = double(0.1f);     // top and bottom
constexpr double kLineSpaceEm = double(0.05f);  // between lines

// The lines of a text that may be `wrapEm` font sizes wide (0 or less: lines
// break at line feeds only). Measured once at a reference size, so that every
// size breaks at the same places: Chinese between characters, other scripts
// at word boundaries (anywhere within a word longer than the width).
struct WrappedLines {
    QList<int> starts;   // of each line in the text
    QList<int> lengths;  // without a line feed that ends it
    double widestEm = 0; // the widest line, in font sizes
    double lineHeightEm = 0;
    int count() const { return int(starts.size()); }
};
WrappedLines wrapLines(const QString& text, const QString& family, double wrapEm);
// The height of `lines` lines of a wrapped box, in font sizes.
double wrappedHeightEm(int lines, double lineHeightEm);

} // namespace KFSubtitleToPicture
