#include "KFSubtitleToPicture.h"

#include "AtomicFile.h"
#include "Help.h"
#include "KFFileManager.h"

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

// Lays `image` at `offset`, a fraction of a pixel included: drawImage rounds a
// move to whole pixels, so the picture is blended from its four whole-pixel
// neighbours (the shadow of a small caption falls less than a pixel away).
void drawAtOffset(QPainter& p, const QImage& image, const QPointF& offset)
{
    const QPoint whole(int(std::floor(offset.x())), int(std::floor(offset.y())));
    const double fx = offset.x() - whole.x(), fy = offset.y() - whole.y();
    if (fx == 0 && fy == 0) {
        p.drawImage(whole, image);
        return;
    }
    QImage blended = newPicture(image.width() + 1, image.height() + 1);
    if (blended.isNull())
        return;
    {
        QPainter b(&blended);
        b.setCompositionMode(QPainter::CompositionMode_Plus);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
                if (weight > 0) {
                    b.setOpacity(weight);
                    b.drawImage(dx, dy, image);
                }
            }
    }
    p.drawImage(whole, blended);
}

// Paints the shape `draw` makes (in the colour it is given) once for each of `lays`,
// in order. A shape laid more than once (the text and its shadow) is drawn once, as
// coverage, and that coverage is tinted for each: drawing glyph outlines costs far
// more than tinting a picture of the caption's size.
template <class Draw> void paintShape(QPainter& p, Draw&& draw, const std::vector<Lay>& lays)
{
    if (lays.size() == 1) {
        p.save();
        p.translate(lays.front().offset);
        draw(p, lays.front().colour);
        p.restore();
        return;
    }
    const QSize size(p.device()->width(), p.device()->height());
    QImage coverage = newPicture(size.width(), size.height());
    QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull() || tinted.isNull())
        return;
    {
        QPainter c(&coverage);
        c.setRenderHints(p.renderHints());
        draw(c, QColor(Qt::white));
    }
    for (const Lay& lay : lays) {
        tinted.fill(lay.colour);
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(0, 0, coverage);
        t.end();
        drawAtOffset(p, tinted, lay.offset);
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

QFont captionFont(KFSubtitleTextModel& layer, double size)
{
    QFont font(resolveFamily(layer));
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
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
                       // a wrapping box's lines depend on its width and the picture's shape
                       QString::number(double(layer.rtShow.right) - double(layer.rtShow.left), 'g', 9),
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
    // Glyph advances at this size are fine enough that the breaks hold at any other.
    constexpr double kReference = 100;
    // A font that is not installed is measured as the picture draws it.
    QFont font(family.isEmpty() || !QFontDatabase::hasFamily(family) ? QGuiApplication::font().family() : family);
    font.setPointSizeF(kReference);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    QTextOption option;
    option.setWrapMode(wrapEm > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    const double width = wrapEm > 0 ? wrapEm * kReference : 1e7;
    WrappedLines out;
    const QFontMetricsF metrics(font, &layoutDevice());
    out.lineHeightEm = (metrics.ascent() + metrics.descent()) / kReference;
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
            out.widestEm = std::max(out.widestEm, line.naturalTextWidth() / kReference);
        }
        layout.endLayout();
        if (out.starts.size() == before) { // an empty paragraph is an empty line
            out.starts << start;
            out.lengths << 0;
        }
        start += int(paragraph.size()) + 1;
    }
    return out;
}

double wrappedHeightEm(int lines, double lineHeightEm)
{
    return lineHeightEm * lines + (lines - 1) * kLineSpaceEm + 2 * kMarginYEm;
}

namespace {

// The lines a wrapping caption box showed for this layer, and the font size it
// showed them at in picture pixels; false when the layer is no wrapping box.
// The box is the wrap width wide; of the line counts, the one whose font size
// (from the box's height) leaves a wrap width giving that many lines is it.
bool findWrappedLayout(KFSubtitleTextModel& layer, const QString& text, const QSizeF& target, WrappedLines* lines,
                       double* fontSize)
{
    const double wFrac = double(layer.rtShow.right) - double(layer.rtShow.left);
    const double hFrac = double(layer.rtShow.bottom) - double(layer.rtShow.top);
    if (!(std::abs(wFrac - kWrapWidthFraction) < 1e-4) || !(hFrac > 0) || !std::isfinite(hFrac))
        return false;
    const QString family = resolveFamily(layer);
    const double aspect = target.width() / target.height();
    const auto layoutFor = [&](int n, double* size) {
        const double ps = hFrac * target.height() / wrappedHeightEm(n, lines->lineHeightEm);
        *size = ps;
        return wrapLines(text, family, kWrapWidthFraction * aspect * target.height() / ps - 2 * kMarginXEm);
    };
    *lines = wrapLines(text, family, 0);
    // More lines mean a smaller font and room for more on each line: the
    // lines laid out for a count fall as the count rises, and meet it once.
    int low = lines->count(), high = int(text.size()) + lines->count();
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        double size = 0;
        const WrappedLines laid = layoutFor(mid, &size);
        if (laid.count() == mid) {
            *lines = laid;
            *fontSize = size;
            return size > 0 && std::isfinite(size);
        }
        if (laid.count() > mid)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return false;
}

QImage renderWrapped(KFSubtitleTextModel& layer, const QString& text, const QSizeF& target, const WrappedLines& wl,
                     double F)
{
    const double W = std::ceil((double(layer.rtShow.right) - double(layer.rtShow.left)) * target.width());
    const double H = std::ceil((double(layer.rtShow.bottom) - double(layer.rtShow.top)) * target.height());
    if (!sizeAllowed(qint64(W), qint64(H)) || !sizeAllowed(qint64(std::ceil(F)), qint64(std::ceil(F))))
        return QImage();
    const QFont font = captionFont(layer, F);
    const double mx = kMarginXEm * F, my = kMarginYEm * F;
    const double frameWidth = W - 2 * mx;
    const double shear = layer.italic ? kItalicShear : 0.0;
    QPainterPath glyphs;
    for (int i = 0; i < wl.count(); ++i) {
        // The spaces a line wraps after take no room.
        QString part = text.mid(wl.starts[i], wl.lengths[i]);
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        const Line l = layOutLine(part, font);
        double x = mx;
        if (layer.textAlignment == 1)
            x += (frameWidth - l.width) / 2;
        else if (layer.textAlignment == 2)
            x += frameWidth - l.width;
        const double top = my + i * (wl.lineHeightEm + kLineSpaceEm) * F;
        addLinePath(glyphs, l, QPointF(x, top + l.ascent), shear, layer.underline);
    }
    glyphs.setFillRule(Qt::WindingFill);
    QImage img = newPicture(int(W), int(H));
    if (img.isNull())
        return img;
    paintCaption(img, glyphs, layer, F);
    layer.aspectRatio = W / H;
    layer.numberOfLines = wl.count();
    layer.heightPercentage = wrappedHeightEm(wl.count(), wl.lineHeightEm);
    return img;
}

} // namespace

QImage renderSubtitleText(KFSubtitleTextModel& layer, const QSizeF& videoSize)
{
    const QString T = layer.textContent.isEmpty() ? QStringLiteral(" ") : layer.textContent;
    const bool endsWithLineFeed = T.endsWith(QLatin1Char('\n'));
    const QString laid = endsWithLineFeed ? T + QLatin1Char(' ') : T;
    {
        const QSizeF target = (videoSize.width() == 0 || videoSize.height() == 0) ? QSizeF(1280, 720) : videoSize;
        WrappedLines wrapped;
        double size = 0;
        if (findWrappedLayout(layer, T, target, &wrapped, &size))
            return renderWrapped(layer, T, target, wrapped, size);
    }
    const double F = fontSizeFor(layer.rtShow, videoSize);
    const double mx = std::ceil(0.25 * F);
    const double my = std::ceil(double(0.1f) * F);
    if (!sizeAllowed(qint64(std::ceil(F)), qint64(std::ceil(F))))
        return QImage();

    const QFont font = captionFont(layer, F);
    std::vector<Line> lines;
    for (const QString& paragraph : laid.split(QLatin1Char('\n')))
        lines.push_back(layOutLine(paragraph, font));

    const double lineGap = double(0.05f) * F;
    double w = 0, h = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        w = std::max(w, lines[i].width);
        h += lines[i].ascent + lines[i].descent;
        if (i + 1 < lines.size())
            h += std::max(lines[i].leading, lineGap);
    }
    const double Wd = std::ceil(w + 2 * mx);
    const double Hd = std::ceil(h + 2 * my);
    if (!sizeAllowed(qint64(Wd), qint64(Hd)))
        return QImage();
    const int W = int(Wd), H = int(Hd);
    layer.aspectRatio = Wd / Hd;

    // Lines from the top of the text frame, each aligned inside the frame width.
    const double frameWidth = std::ceil(Wd - 2 * mx);
    const double shear = layer.italic ? kItalicShear : 0.0;
    QPainterPath glyphs;
    double top = my;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        double x = mx;
        if (layer.textAlignment == 1)
            x += (frameWidth - l.width) / 2;
        else if (layer.textAlignment == 2)
            x += frameWidth - l.width;
        addLinePath(glyphs, l, QPointF(x, top + l.ascent), shear, layer.underline);
        top += l.ascent + l.descent + std::max(l.leading, lineGap);
    }
    glyphs.setFillRule(Qt::WindingFill);

    QImage img = newPicture(W, H);
    if (img.isNull())
        return img;
    paintCaption(img, glyphs, layer, F);

    // A text ending in a line feed counts its last, empty line twice over: once
    // laid out as a space and once more for the line feed itself.
    const qint64 counted = qint64(lines.size()) + (endsWithLineFeed ? 1 : 0);
    const double ad = lines.empty() ? 0.0 : lines.front().ascent + lines.front().descent;
    layer.numberOfLines = counted;
    layer.heightPercentage = ad / F * double(counted) + double(float(counted - 1) * 0.1f + 0.2f);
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
