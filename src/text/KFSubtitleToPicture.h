#pragma once
// Caption pictures: a text layer or a colour layer drawn into a transparent
// PNG in the caption-image folder, for the engine to show as a caption.
//
// Text: laid out once in the picture's own units (layOut), from the layer's
// text, font and box and the picture's shape, then drawn scaled to the box at
// the target size (drawLayout): the preview at any size and a file at any size
// show the same lines with the glyphs in the same places; only rasterisation
// differs. The text is fitted into its box: it wraps at the box's width (less
// margins of a quarter of the font size at each side; Chinese between
// characters, other scripts at word boundaries) at the largest font size whose
// lines fit the box's height (with margins of a tenth of the font size above and
// below, and 5 % of it between lines); the lines stand in the middle of the
// box's height. The picture is the box's shape; text never falls outside it.
// Italic is a 0.3 shear, bold a stroke of 4 % of the font size in the text
// colour, the outline a stroke of strokeWidth % (+ 4 with bold) in the border
// colour under everything, the shadow a copy kShadowOffsetEm of the font size to
// the right without blur. The layer gets back its numberOfLines, its
// heightPercentage (the box's height in font sizes: the editing box shows the
// text at the size drawn) and aspectRatio (its lines' own shape), and the family
// name of the application font when its own font is not installed.
//
// Colour: the layer's rectangle × the target size (1280 × 720 when 0 × 0)
// filled with its colour.
//
// Both answer the path of the new picture, or an empty text when nothing could
// be written (also for an empty colour block, a box without room for its text or
// a picture too large to make).
#include "KFSubtitleModels.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QImage;

namespace KFSubtitleToPicture {

QString convertSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize);
QString convertSubtitleColor(const KFSubtitleColorModel& layer, const QSizeF& videoSize);

// The text picture alone, without writing it (the layer's measures are set as
// by convertSubtitleText). A null image when the picture would be too large.
// `error`, when given, says why a picture could not be made.
QImage renderSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize, QString* error = nullptr);

// The font size a text layer is drawn at for a target size.
double fontSizeFor(const SLIDE_RECT& rtShow, const QSizeF& videoSize);

// True when the two text layers give the same picture for one target: the
// same text, font, colours, traits, alignment, outline, shadow and height.
bool drawsAlike(const KFSubtitleTextModel& a, const KFSubtitleTextModel& b);

// The shadow falls this share of the font size to the right, in the pictures and
// in the caption box over the preview alike.
constexpr double kShadowOffsetEm = 0.04;

// ---- the layout, shared with the caption box ----------------------------------------------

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
    double widestEm = 0; // the widest line without the spaces it wraps after, in font sizes
    double lineHeightEm = 0; // the family's ascent and descent
    double ascentEm = 0;
    int count() const { return int(starts.size()); }
};
WrappedLines wrapLines(const QString& text, const QString& family, double wrapEm);
// The height of `lines` lines of a wrapped box, in font sizes.
double wrappedHeightEm(int lines, double lineHeightEm);

// A caption's lines in its box, in picture heights and font sizes: the same for
// every size the picture is drawn at.
struct CaptionLayout {
    struct Line {
        int start = 0, length = 0; // in the text
        QString text;              // without the spaces it wraps after
        double baselineEm = 0;     // from the box's top, in font sizes
    };
    QString error; // why the caption cannot be drawn (then nothing else is set)
    QString text;
    QString family;
    double aspect = 0;          // the picture's width / height
    double boxWidth = 0;        // in picture heights
    double boxHeight = 0;
    double fontSize = 0;        // in picture heights
    double lineHeightEm = 0;
    double ascentEm = 0;
    double widestEm = 0;        // the widest line
    double heightEm = 0;        // of the lines with their margins
    QList<Line> lines;
    bool ok() const { return error.isEmpty(); }
};
CaptionLayout layOut(const QString& text, const QString& family, const SLIDE_RECT& box, double pictureAspect);
// The layout drawn for a picture of `target` size where the caption is `shown`
// (the box's place, or that place made smaller to fit the picture): a picture
// of the whole pixels the engine lays it over. Null, with `error` set, when it
// cannot be drawn.
QImage drawLayout(const CaptionLayout& layout, const KFSubtitleTextModel& layer, const QSizeF& target,
                  const SLIDE_RECT& shown, QString* error = nullptr);
// The glyphs of a layout (their outlines, underlines included) with its box
// spanning `box`, each line aligned in the box's text frame: what a picture
// fills and strokes. `alignment` is the layer's (0 left, 1 centre, 2 right).
QPainterPath layoutPath(const CaptionLayout& layout, bool italic, bool underline, int alignment, const QRectF& box);
// The caret in a layout drawn as layoutPath draws it into `box`: the line a
// caret before text position `index` stands on (where a line wraps, the next
// one; -1 outside the text), its place on line `line` (the line's height at the
// glyphs' x, zero wide), and the text position nearest to `point`.
int layoutLineOf(const CaptionLayout& layout, int index);
QRectF layoutCaret(const CaptionLayout& layout, int alignment, const QRectF& box, int line, int index);
int layoutIndexAt(const CaptionLayout& layout, int alignment, const QRectF& box, const QPointF& point);
// The shape (width / height) a caption is laid out for on a picture of `target`
// size: the project's when the target is of its shape but for a pixel (a
// preview widget), so that the preview and a file break the lines alike.
double pictureShape(const QSizeF& target);
// The size a picture is drawn for when asked for `videoSize` (1280 x 720 for 0 x 0).
QSizeF targetOf(const QSizeF& videoSize);
// `shown` moved out to the whole pixels of a picture of `frame` size that the
// engine lays a caption over: a text's picture drawn for that size is laid there
// pixel for pixel.
SLIDE_RECT pixelPlace(const SLIDE_RECT& shown, const QSizeF& frame);

// The shape (width / height) of a text's lines, unwrapped, with their margins.
double naturalAspect(const QString& text, const QString& family);

} // namespace KFSubtitleToPicture
