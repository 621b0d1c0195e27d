#include "KFSubtitleToPicture.h"

#include "AtomicFile.h"
#include "Help.h"
#include "KFFileManager.h"
#include "KFProjectManager.h"
#include "KFSubtitleTemplate.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace KFSubtitleToPicture {

namespace {

// Pictures beyond this are refused rather than made (a damaged project can
// carry any rectangle).
constexpr qint64 kMaxSide = 16384;
constexpr qint64 kMaxPixels = 64ll * 1024 * 1024;

constexpr double kItalicShear = 0.3;
// Captions are laid out with glyphs of this size, then scaled: every picture
// size shows the same lines with the glyphs in the same places.
constexpr double kReferenceSize = 100;
constexpr double kBoldStroke = 4.0; // percent of the font size

bool sizeAllowed(qint64 w, qint64 h)
{
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// A paint device of 72 dots per inch: font points are then pixels. One per
// thread: text layers are drawn on the pool's threads as well.
QImage& layoutDevice()
{
    thread_local QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(2835);
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return device;
}

QImage newPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    img.fill(Qt::transparent);
    return img;
}

QString writePicture(const QImage& img)
{
    if (img.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG", 80))
        return QString();
    const QString folder = KFFileManager::sharedManager().subtitlesImagePath();
    // The folder may have gone with the user's caches while the editor runs.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + Help::getTimestampFileName(QStringLiteral("png"));
    if (!AtomicFile::writeCached(path, png))
        return QString();
    return path;
}

// One shape of the glyphs (their fill or a stroke) laid down in a colour at an offset.
struct Lay {
    QColor colour;
    QPointF offset;
};

// Paints the shape `draw` makes (in the colour it is given) once for each of `lays`,
// in order, each moved by its offset before it is rasterised: a shadow a fraction
// of a pixel away is covered exactly as the text is, at every picture size (a
// picture of the coverage moved by blending neighbouring pixels would be blurred
// by a share of a pixel that differs from size to size).
template <class Draw> void paintShape(QPainter& p, Draw&& draw, const std::vector<Lay>& lays)
{
    for (const Lay& lay : lays) {
        p.save();
        p.translate(lay.offset);
        draw(p, lay.colour);
        p.restore();
    }
}

// One laid-out line: its layout (which owns the glyphs), its width and metrics.
struct Line {
    std::unique_ptr<QTextLayout> layout;
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

// The layer's font family, or the application's when its own is not installed
// (the layer then takes that name).
QString resolveFamily(KFSubtitleTextModel& layer)
{
    if (layer.fontName.isEmpty() || !QFontDatabase::hasFamily(layer.fontName))
        layer.fontName = QGuiApplication::font().family();
    return layer.fontName;
}

Line layOutLine(const QString& text, const QFont& font)
{
    Line l;
    l.layout = std::make_unique<QTextLayout>(text, font, &layoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    l.layout->setTextOption(option);
    l.layout->beginLayout();
    QTextLine line = l.layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    l.layout->endLayout();
    if (line.isValid()) {
        l.width = std::max(line.naturalTextWidth(), line.horizontalAdvance());
        l.ascent = line.ascent();
        l.descent = line.descent();
        l.leading = line.leading();
    }
    return l;
}

// The outlines of a line's glyphs (and its underline) with the line's origin at
// `origin` (left end of the baseline), slanted by `shear` about the baseline.
void addLinePath(QPainterPath& path, const Line& l, const QPointF& origin, double shear, bool underline)
{
    if (l.layout->lineCount() == 0)
        return;
    const QTextLine line = l.layout->lineAt(0);
    const double baselineInLayout = line.ascent();
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPointF p = positions.at(i);
            const QTransform t(1, 0, -shear, 1, origin.x() + p.x(), origin.y() + (p.y() - baselineInLayout));
            path.addPath(t.map(raw.pathForGlyph(glyphs.at(i))));
        }
    }
    if (underline && l.width > 0) {
        const QRawFont raw = QRawFont::fromFont(l.layout->font());
        const double thickness = std::max(1.0, raw.isValid() ? raw.lineThickness() : 1.0);
        const double position = raw.isValid() ? raw.underlinePosition() : thickness;
        path.addRect(QRectF(origin.x(), origin.y() + position, l.width, thickness));
    }
}

// The glyphs drawn into the picture: outline, then bold stroke and fill with
// their shadow.
void paintCaption(QImage& img, const QPainterPath& glyphs, const KFSubtitleTextModel& layer, double F)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const auto stroke = [&](double percent) {
        return [&glyphs, width = percent / 100.0 * F](QPainter& q, const QColor& colour) {
            q.strokePath(glyphs, QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        };
    };
    const auto fill = [&glyphs](QPainter& q, const QColor& colour) { q.fillPath(glyphs, colour); };
    if (layer.strokeWidth > 0) // the outline lies under everything and casts no shadow
        paintShape(p, stroke(layer.strokeWidth + (layer.bold ? kBoldStroke : 0.0)), {{layer.borderColor, {}}});
    const QPointF shadowOffset(kShadowOffsetEm * F, 0);
    std::vector<Lay> lays;
    if (layer.shadow)
        lays.push_back({layer.shadowColor, shadowOffset});
    lays.push_back({layer.textColor, {}});
    if (layer.bold)
        paintShape(p, stroke(kBoldStroke), lays);
    paintShape(p, fill, lays);
    p.end();
}

// Text pictures already written, by everything that decides their pixels and
// the measures handed back to the layer: the same text drawn again at the same
// size (an export after an export, a template used twice, a preview and an
// export of one size) reuses its file instead of drawing and compressing it.
struct DrawnText {
    QString path;
    double aspectRatio = 0;
    qint64 numberOfLines = 0;
    double heightPercentage = 0;
};

QMutex g_drawnMutex;
QHash<QString, DrawnText> g_drawn;
// Colour pictures by colour and size.
QHash<QString, QString> g_drawnColours;

QString contentKey(KFSubtitleTextModel& layer, const QSizeF& videoSize)
{
    const auto colour = [](const QColor& c) { return QString::number(c.rgba64(), 16); };
    return QStringList{layer.textContent,
                       resolveFamily(layer),
                       QString::number(fontSizeFor(layer.rtShow, videoSize), 'g', 17),
                       // the lines depend on the box's width and the picture's shape; the
                       // picture holds the box where it falls between whole pixels
                       QString::number(double(layer.rtShow.right) - double(layer.rtShow.left), 'g', 9),
                       QString::number(double(layer.rtShow.left), 'g', 9),
                       QString::number(double(layer.rtShow.top), 'g', 9),
                       QString::number(KFProjectManager::sharedManager().aspectRationValue(), 'g', 9),
                       QString::number(videoSize.width(), 'g', 17) + QLatin1Char('x')
                           + QString::number(videoSize.height(), 'g', 17),
                       QString::number(int(layer.bold) | int(layer.italic) << 1 | int(layer.underline) << 2 |
                                       int(layer.shadow) << 3),
                       QString::number(layer.textAlignment),
                       QString::number(layer.strokeWidth, 'g', 17),
                       colour(layer.textColor),
                       colour(layer.borderColor),
                       colour(layer.shadowColor)}
        .join(QChar(0x1f));
}

// The shape a picture of `target` size is laid out for: the project's when the
// target is of its shape but for a pixel (a preview widget), so that the
// preview and a file break the lines alike; rounded, so that no rounding of a
// size flips a break.
double shapeOfTarget(const QSizeF& target)
{
    double aspect = target.width() / target.height();
    const double project = KFProjectManager::sharedManager().aspectRationValue();
    if (project > 0 && std::isfinite(project) && std::abs(aspect / project - 1) < 0.02)
        aspect = project;
    return std::round(aspect * 1e6) / 1e6;
}

} // namespace

double fontSizeFor(const SLIDE_RECT& rtShow, const QSizeF& videoSize)
{
    const double V = (videoSize.width() == 0 || videoSize.height() == 0) ? 720.0 : videoSize.height();
    const float layerHeight = rtShow.bottom - rtShow.top;
    const double F = double(layerHeight) * V / double(1.2f);
    return (F > 0 && std::isfinite(F)) ? F : 40.0;
}

bool drawsAlike(const KFSubtitleTextModel& a, const KFSubtitleTextModel& b)
{
    return a.textContent == b.textContent && a.fontName == b.fontName && a.textColor == b.textColor
        && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.shadow == b.shadow
        && a.shadowColor == b.shadowColor && a.textAlignment == b.textAlignment && a.strokeWidth == b.strokeWidth
        && a.borderColor == b.borderColor && a.rtShow.bottom - a.rtShow.top == b.rtShow.bottom - b.rtShow.top
        && a.rtShow.right - a.rtShow.left == b.rtShow.right - b.rtShow.left;
}

WrappedLines wrapLines(const QString& text, const QString& family, double wrapEm)
{
    // A font that is not installed is measured as the picture draws it.
    QFont font(family.isEmpty() || !QFontDatabase::hasFamily(family) ? QGuiApplication::font().family() : family);
    font.setPointSizeF(kReferenceSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    QTextOption option;
    option.setWrapMode(wrapEm > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    const double width = wrapEm > 0 ? wrapEm * kReferenceSize : 1e7;
    WrappedLines out;
    const QFontMetricsF metrics(font, &layoutDevice());
    // Lines are spaced by the family's own measures, as the editing box spaces them.
    const double ascent = metrics.ascent(), descent = metrics.descent();
    int start = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font, &layoutDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = out.starts.size();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            out.starts << start + line.textStart();
            out.lengths << line.textLength();
            // The spaces a line wraps after take no room.
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            const double natural = part.size() == line.textLength() ? line.naturalTextWidth()
                                                                   : line.cursorToX(int(part.size()));
            out.widestEm = std::max(out.widestEm, natural / kReferenceSize);
        }
        layout.endLayout();
        if (out.starts.size() == before) { // an empty paragraph is an empty line
            out.starts << start;
            out.lengths << 0;
        }
        start += int(paragraph.size()) + 1;
    }
    out.ascentEm = ascent / kReferenceSize;
    out.lineHeightEm = (ascent + descent) / kReferenceSize;
    return out;
}

double wrappedHeightEm(int lines, double lineHeightEm)
{
    return lineHeightEm * lines + (lines - 1) * kLineSpaceEm + 2 * kMarginYEm;
}

CaptionLayout layOut(const QString& text, const QString& family, const SLIDE_RECT& box, double pictureAspect)
{
    CaptionLayout out;
    out.text = text.isEmpty() ? QStringLiteral(" ") : text;
    out.family = family;
    out.aspect = pictureAspect;
    const double wb = (double(box.right) - double(box.left)) * pictureAspect;
    const double hb = double(box.bottom) - double(box.top);
    if (!(pictureAspect > 0) || !std::isfinite(pictureAspect) || !(wb > 0) || !(hb > 0) || !std::isfinite(wb)
        || !std::isfinite(hb)) {
        out.error = QStringLiteral("the caption's box has no size");
        return out;
    }
    out.boxWidth = wb;
    out.boxHeight = hb;
    // The lines at font size s (in picture heights), and whether they fit the box.
    const auto linesAt = [&](double s) { return wrapLines(out.text, family, wb / s - 2 * kMarginXEm); };
    const auto fits = [&](double s, WrappedLines* lines) {
        if (!(wb / s - 2 * kMarginXEm > 0))
            return false;
        *lines = linesAt(s);
        // A tenth of a thousandth of slack: a box fitted to its text in whole
        // pixels holds that text, not one a rounding short of it.
        constexpr double kSlack = 1 + 1e-4;
        return s * wrappedHeightEm(lines->count(), lines->lineHeightEm) <= hb * kSlack
            && s * (lines->widestEm + 2 * kMarginXEm) <= wb * kSlack;
    };
    // The largest size is no larger than the paragraphs, unwrapped, allow in height.
    const WrappedLines natural = wrapLines(out.text, family, 0);
    double high = hb / wrappedHeightEm(natural.count(), natural.lineHeightEm);
    WrappedLines lines;
    if (fits(high, &lines)) {
        out.fontSize = high;
    } else {
        // A smaller size has room for more on each line and needs no more
        // lines: what fits at one size fits at every smaller one, so the
        // largest that fits is found by halving (on a log scale).
        double low = high * 1e-4;
        WrappedLines atLow;
        if (!fits(low, &atLow)) {
            out.error = QStringLiteral("the caption's box is too small for its text");
            return out;
        }
        lines = atLow;
        for (int i = 0; i < 48 && high / low > 1 + 1e-7; ++i) {
            const double mid = std::sqrt(low * high);
            WrappedLines at;
            if (fits(mid, &at)) {
                low = mid;
                lines = at;
            } else {
                high = mid;
            }
        }
        out.fontSize = low;
    }
    out.lineHeightEm = lines.lineHeightEm;
    out.ascentEm = lines.ascentEm;
    out.widestEm = lines.widestEm;
    out.heightEm = wrappedHeightEm(lines.count(), lines.lineHeightEm);
    // The lines stand in the middle of the box's height: a box fitted to its
    // text leaves no room above or below.
    const double s = out.fontSize;
    const double top = (hb / s - out.heightEm) / 2 + kMarginYEm;
    for (int i = 0; i < lines.count(); ++i) {
        QString part = out.text.mid(lines.starts[i], lines.lengths[i]);
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        CaptionLayout::Line l;
        l.start = lines.starts[i];
        l.length = lines.lengths[i];
        l.text = part;
        l.baselineEm = top + i * (lines.lineHeightEm + kLineSpaceEm) + lines.ascentEm;
        out.lines.push_back(l);
    }
    return out;
}

double naturalAspect(const QString& text, const QString& family)
{
    const WrappedLines natural = wrapLines(text.isEmpty() ? QStringLiteral(" ") : text, family, 0);
    return (natural.widestEm + 2 * kMarginXEm) / wrappedHeightEm(natural.count(), natural.lineHeightEm);
}

namespace {

// Pictures for targets less high than this are drawn finer and averaged down.
constexpr double kFineHeight = 2160;
constexpr int kMostFiner = 4;

// `fine` with each k x k block of pixels averaged into one (premultiplied: the
// mean of the colours each covers).
QImage averaged(const QImage& fine, int k)
{
    QImage out = newPicture(fine.width() / k, fine.height() / k);
    if (out.isNull())
        return out;
    const int n = k * k;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int v = 0; v < k; ++v) {
                const QRgb* in = reinterpret_cast<const QRgb*>(fine.constScanLine(y * k + v)) + x * k;
                for (int u = 0; u < k; ++u) {
                    a += qAlpha(in[u]);
                    r += qRed(in[u]);
                    g += qGreen(in[u]);
                    b += qBlue(in[u]);
                }
            }
            line[x] = qRgba((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, (a + n / 2) / n);
        }
    }
    return out;
}

} // namespace

namespace {

QFont referenceFont(const QString& family)
{
    QFont font(family);
    font.setPointSizeF(kReferenceSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Where a line of `widthEm` font sizes starts in the box, from its left edge.
double lineLeftEm(const CaptionLayout& layout, int alignment, double widthEm)
{
    const double frameEm = layout.boxWidth / layout.fontSize - 2 * kMarginXEm;
    if (alignment == 1)
        return kMarginXEm + (frameEm - widthEm) / 2;
    if (alignment == 2)
        return kMarginXEm + frameEm - widthEm;
    return kMarginXEm;
}

// Font sizes from the box's top-left corner to pixels: the box's width and
// height each fill the box's pixels.
QTransform emToBox(const CaptionLayout& layout, const QRectF& box)
{
    const double ems = layout.boxWidth / layout.fontSize, emsHigh = layout.boxHeight / layout.fontSize;
    return QTransform(box.width() / ems, 0, 0, box.height() / emsHigh, box.x(), box.y());
}

// A line of the layout shaped for the caret: the drawn glyphs (its text without
// the spaces it wraps after, which place it) and the whole line (which the
// caret walks through, those spaces included).
struct CaretLine {
    Line drawn;
    Line whole;
    double leftEm = 0;
};

CaretLine caretLine(const CaptionLayout& layout, int alignment, int i)
{
    const QFont font = referenceFont(layout.family);
    const CaptionLayout::Line& line = layout.lines.at(i);
    CaretLine c{layOutLine(line.text, font), layOutLine(layout.text.mid(line.start, line.length), font), 0};
    c.leftEm = lineLeftEm(layout, alignment, c.drawn.width / kReferenceSize);
    return c;
}

} // namespace

QPainterPath layoutPath(const CaptionLayout& layout, bool italic, bool underline, int alignment, const QRectF& box)
{
    const QFont font = referenceFont(layout.family);
    const double shear = italic ? kItalicShear : 0.0;
    QPainterPath em; // in font sizes, from the box's top-left corner
    for (const CaptionLayout::Line& line : layout.lines) {
        const Line l = layOutLine(line.text, font);
        const double x = lineLeftEm(layout, alignment, l.width / kReferenceSize);
        QPainterPath path;
        addLinePath(path, l, QPointF(0, 0), shear, underline);
        em.addPath(QTransform(1 / kReferenceSize, 0, 0, 1 / kReferenceSize, x, line.baselineEm).map(path));
    }
    QPainterPath out = emToBox(layout, box).map(em);
    out.setFillRule(Qt::WindingFill);
    return out;
}

int layoutLineOf(const CaptionLayout& layout, int index)
{
    const int n = int(layout.lines.size());
    for (int i = 0; i < n; ++i) {
        const CaptionLayout::Line& l = layout.lines.at(i);
        const int end = l.start + l.length;
        // Where a line wraps (no line feed ends it), the caret stands at the start of the next one.
        const bool wrapsHere = i + 1 < n && index == end && !(end < layout.text.size() && layout.text.at(end) == QLatin1Char('\n'));
        if (l.start <= index && index <= end && !wrapsHere)
            return i;
    }
    return -1;
}

QRectF layoutCaret(const CaptionLayout& layout, int alignment, const QRectF& box, int line, int index)
{
    if (!layout.ok() || line < 0 || line >= layout.lines.size())
        return QRectF();
    const CaptionLayout::Line& l = layout.lines.at(line);
    const CaretLine c = caretLine(layout, alignment, line);
    const QTextLine tl = c.whole.layout->lineAt(0);
    const double x = tl.isValid() ? tl.cursorToX(std::clamp(index - l.start, 0, l.length)) / kReferenceSize : 0;
    const double top = l.baselineEm - layout.ascentEm;
    return emToBox(layout, box).mapRect(QRectF(c.leftEm + x, top, 0, layout.lineHeightEm));
}

int layoutIndexAt(const CaptionLayout& layout, int alignment, const QRectF& box, const QPointF& point)
{
    if (!layout.ok() || layout.lines.isEmpty())
        return 0;
    const QPointF em = emToBox(layout, box).inverted().map(point);
    // The first line whose baseline lies below the point; below them all, the last.
    int i = 0;
    while (i + 1 < layout.lines.size() && layout.lines.at(i).baselineEm <= em.y())
        ++i;
    const CaptionLayout::Line& l = layout.lines.at(i);
    const CaretLine c = caretLine(layout, alignment, i);
    const QTextLine tl = c.whole.layout->lineAt(0);
    const int at = tl.isValid() ? tl.xToCursor((em.x() - c.leftEm) * kReferenceSize) : 0;
    return l.start + std::clamp(at, 0, l.length);
}

QImage drawLayout(const CaptionLayout& layout, const KFSubtitleTextModel& layer, const QSizeF& target,
                  const SLIDE_RECT& shown, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (!layout.ok())
        return fail(layout.error);
    // The picture covers the whole pixels the place rounds to, the box in it at
    // its exact place: laid on those pixels (pixelPlace), nothing is resampled.
    const double l = double(shown.left) * target.width(), r = double(shown.right) * target.width();
    const double t = double(shown.top) * target.height(), b = double(shown.bottom) * target.height();
    const auto lim = [](double v) { return std::clamp(v, -1.0e7, 1.0e7); };
    const double X0 = std::round(lim(l)), Y0 = std::round(lim(t));
    const double W = std::max(1.0, std::round(lim(r)) - X0), H = std::max(1.0, std::round(lim(b)) - Y0);
    if (!(r > l) || !(b > t) || !sizeAllowed(qint64(W), qint64(H)))
        return fail(QStringLiteral("the caption's picture would be too large"));
    // A small picture (the preview's) is drawn at a whole multiple of its size and
    // each block of pixels averaged: its glyphs' edges are shaded as a large
    // picture's are when it is shown small.
    const int k = int(std::clamp(std::ceil(kFineHeight / target.height()), 1.0, double(kMostFiner)));
    QImage fine = newPicture(int(W) * k, int(H) * k);
    if (fine.isNull())
        return fail(QStringLiteral("no memory for the caption's picture"));
    const QPainterPath glyphs = layoutPath(layout, layer.italic, layer.underline, int(layer.textAlignment),
                                           QRectF((l - X0) * k, (t - Y0) * k, (r - l) * k, (b - t) * k));
    // The shown place may be the box made smaller to fit the picture: the font with it.
    const double F = layout.fontSize * (b - t) / layout.boxHeight * k;
    paintCaption(fine, glyphs, layer, F);
    return k == 1 ? fine : averaged(fine, k);
}

double pictureShape(const QSizeF& target)
{
    return shapeOfTarget(target);
}

QSizeF targetOf(const QSizeF& videoSize)
{
    return (videoSize.width() == 0 || videoSize.height() == 0) ? QSizeF(1280, 720) : videoSize;
}

SLIDE_RECT pixelPlace(const SLIDE_RECT& shown, const QSizeF& frame)
{
    const double W = frame.width(), H = frame.height();
    const double l = double(shown.left) * W, r = double(shown.right) * W;
    const double t = double(shown.top) * H, b = double(shown.bottom) * H;
    if (!(W > 0) || !(H > 0) || !(r > l) || !(b > t) || !std::isfinite(r - l) || !std::isfinite(b - t))
        return shown;
    const auto lim = [](double v) { return std::clamp(v, -1.0e7, 1.0e7); };
    const double X0 = std::round(lim(l)), Y0 = std::round(lim(t));
    const double X1 = X0 + std::max(1.0, std::round(lim(r)) - X0), Y1 = Y0 + std::max(1.0, std::round(lim(b)) - Y0);
    return SLIDE_RECT{float(X0 / W), float(Y0 / H), float(X1 / W), float(Y1 / H)};
}

QImage renderSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize, QString* error)
{
    const QSizeF target = targetOf(videoSize);
    const CaptionLayout layout = layOut(layer.textContent, resolveFamily(layer), layer.rtShow, shapeOfTarget(target));
    QImage img = drawLayout(layout, layer, target, KFSubtitleTemplate::keepInPicture(layer.rtShow), error);
    if (img.isNull())
        return img;
    layer.aspectRatio = (layout.widestEm + 2 * kMarginXEm) / layout.heightEm;
    layer.numberOfLines = layout.lines.size();
    // The box is this many font sizes high: the editing box shows the text at the size drawn here.
    layer.heightPercentage = layout.boxHeight / layout.fontSize;
    return img;
}

QString convertSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize)
{
    const QString key = contentKey(layer, videoSize);
    {
        QMutexLocker lock(&g_drawnMutex);
        const auto it = g_drawn.constFind(key);
        // A picture removed from the folder since is drawn again.
        if (it != g_drawn.cend() && QFileInfo::exists(it->path)) {
            layer.aspectRatio = it->aspectRatio;
            layer.numberOfLines = it->numberOfLines;
            layer.heightPercentage = it->heightPercentage;
            return it->path;
        }
    }
    const QString path = writePicture(renderSubtitleText(layer, videoSize));
    if (!path.isEmpty()) {
        QMutexLocker lock(&g_drawnMutex);
        g_drawn.insert(key, DrawnText{path, layer.aspectRatio, layer.numberOfLines, layer.heightPercentage});
    }
    return path;
}

QString convertSubtitleColor(const KFSubtitleColorModel& layer, const QSizeF& videoSize)
{
    QSizeF size = videoSize;
    if (size.width() == 0 || size.height() == 0)
        size = QSizeF(1280, 720);
    const double w = std::ceil(double(layer.rtShow.right - layer.rtShow.left) * size.width());
    const double h = std::ceil(double(layer.rtShow.bottom - layer.rtShow.top) * size.height());
    if (!(w > 0) || !(h > 0) || !sizeAllowed(qint64(w), qint64(h)))
        return QString();
    // One picture per colour and size, as long as its file is there.
    const QString key = QStringLiteral("%1 %2x%3").arg(layer.rgbColor.name(QColor::HexArgb)).arg(w).arg(h);
    {
        QMutexLocker lock(&g_drawnMutex);
        const auto it = g_drawnColours.constFind(key);
        if (it != g_drawnColours.cend() && QFileInfo::exists(*it))
            return *it;
    }
    QImage img = newPicture(int(w), int(h));
    if (img.isNull())
        return QString();
    QPainter p(&img);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(img.rect(), layer.rgbColor);
    p.restore();
    p.end();
    const QString path = writePicture(img);
    if (!path.isEmpty()) {
        QMutexLocker lock(&g_drawnMutex);
        g_drawnColours.insert(key, path);
    }
    return path;
}

} // namespace KFSubtitleToPicture
