// Captions laid out once: a text layer's picture drawn by the preview at its
// widget's size and by an export at any size shows the same lines with the glyphs
// in the same places. A corpus of captions generated from a table (Chinese, Latin
// and mixed texts of 1 to 200 characters, sizes 12 to 200, boxes narrower and
// wider than their text, moved and resized, outline and shadow, every shape the
// start window offers) is drawn through the engine at two preview sizes and three
// export sizes; scaled to one size, every pair agrees block by block.
#include "BlockCompare.h"
#include "KFLayerPictures.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFSubtitleTemplate.h"
#include "KFSubtitleToPicture.h"
#include "KFTextCaptionBuilder.h"
#include "rdve_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace pic = KFSubtitleToPicture;

// Every block of two pictures of one caption at least this alike, in dB, once
// each is made smaller to the compared size (160 on the long side: every drawn
// size, 480 to 1920, goes there by a whole factor, so the comparison sets drawing
// against drawing and not the pixels a fractional step cuts through; at 240 the
// densest captions, glyphs 6 pixels high, lost 0.2 dB more to the 2 2/3 step of
// the 640 picture than to drawing). A line broken elsewhere or a glyph a preview
// pixel off falls below it (TheComparisonSeesAGlyphAPreviewPixelOff).
constexpr double kAlike = 30.0;
constexpr int kComparedLongSide = 160;

const QString kChinese = QStringLiteral("这是一段很长很长的字幕文字，用来检查它在大字号时是否仍然留在画面之内不会跑出去");
const QString kLatin = QStringLiteral("Captions wrap at word boundaries as editors do, and stay inside the picture. ");
const QString kMixed = QStringLiteral("字幕 Caption 与 mixed 文字 text 混排，");

QString textOf(const QString& base, int length)
{
    QString t;
    while (t.size() < length)
        t += base;
    t.truncate(length);
    return t;
}

// A layer as the editing box leaves it: the box fitted to the text at `size`
// points on a preview `height` high, wrapped at the wrap width when wider.
std::shared_ptr<KFSubtitleTextModel> fittedLayer(const QString& text, double size, double aspect)
{
    auto l = std::make_shared<KFSubtitleTextModel>();
    l->textContent = text;
    l->fontName = QStringLiteral("DejaVu Sans");
    l->textColor = Qt::white;
    l->borderColor = QColor(220, 30, 30);
    l->shadowColor = QColor(40, 40, 200);
    l->fontSize = size;
    constexpr double kPreviewHeight = 720;
    const double W = kPreviewHeight * aspect;
    const pic::WrappedLines natural = pic::wrapLines(text, l->fontName, 0);
    double w = (natural.widestEm + 2 * pic::kMarginXEm) * size;
    pic::WrappedLines lines = natural;
    if (w > W * pic::kWrapWidthFraction) {
        w = W * pic::kWrapWidthFraction;
        lines = pic::wrapLines(text, l->fontName, w / size - 2 * pic::kMarginXEm);
    }
    const double h = pic::wrappedHeightEm(lines.count(), lines.lineHeightEm) * size;
    const double left = (W - w) / 2 / W, top = std::max(0.0, (kPreviewHeight - h) / 2 / kPreviewHeight);
    l->rtShow = SLIDE_RECT{float(left), float(top), float(left + w / W), float(top + h / kPreviewHeight)};
    return l;
}

struct Shape {
    KFAspectRationType type;
    double aspect;
    const char* name;
};
const Shape kShapes[] = {{KFAspectRationType16x9, 16.0 / 9.0, "16:9"},
                         {KFAspectRationType9x16, 9.0 / 16.0, "9:16"},
                         {KFAspectRationType4x3, 4.0 / 3.0, "4:3"}};

QSize sizeFor(const Shape& s, int longSide)
{
    return s.aspect >= 1 ? QSize(longSide, int(std::lround(longSide / s.aspect)))
                         : QSize(int(std::lround(longSide * s.aspect)), longSide);
}

// The picture the engine composes of `layer` alone on black, its caption drawn
// for a picture of `size` as every consumer draws it.
QImage composed(const KFSubtitleTextModel& source, const QSize& size, QString* error)
{
    auto layer = std::static_pointer_cast<KFSubtitleTextModel>(source.clone());
    layer->filePath = KFLayerPictures::draw(*layer, QSizeF(size));
    if (layer->filePath.isEmpty()) {
        *error = QStringLiteral("no picture at %1x%2").arg(size.width()).arg(size.height());
        return QImage();
    }
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, size.width(), size.height());
    const QByteArray path = layer->filePath.toUtf8();
    VE_CAPTION cap = rdVECreateCaption(c, path.constData(), 0, 2000000, KFTextCaptionBuilder::captionPlace(*layer));
    rdVEAddCaption(c, 0, cap);
    rdVESetCaptionStatus(c, cap, 1);
    std::vector<uint8_t> bgra(size_t(size.width()) * size_t(size.height()) * 4);
    const int drawn = rdve::testing::renderFrame(c, 1000000, size.width(), size.height(), bgra.data());
    rdVEVirtualVideoDestory(c);
    if (drawn != 1) {
        *error = QStringLiteral("the engine drew no frame");
        return QImage();
    }
    return rwtest::pictureOf(bgra, size.width(), size.height());
}

// `img` made smaller to `size`, each pixel the exact mean of the area it covers
// (fractions of pixels weighed): pictures of one scene drawn at different sizes
// come out alike, whatever the ratio.
QImage areaScaled(const QImage& source, const QSize& size)
{
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    QImage out(size, QImage::Format_RGB32);
    const double sx = double(img.width()) / size.width(), sy = double(img.height()) / size.height();
    for (int y = 0; y < size.height(); ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[3] = {0, 0, 0}, weight = 0;
            for (int v = int(y0); v < std::min(img.height(), int(std::ceil(y1))); ++v) {
                const double wy = std::min(y1, v + 1.0) - std::max(y0, double(v));
                const QRgb* in = reinterpret_cast<const QRgb*>(img.constScanLine(v));
                for (int u = int(x0); u < std::min(img.width(), int(std::ceil(x1))); ++u) {
                    const double w = wy * (std::min(x1, u + 1.0) - std::max(x0, double(u)));
                    sum[0] += w * qRed(in[u]);
                    sum[1] += w * qGreen(in[u]);
                    sum[2] += w * qBlue(in[u]);
                    weight += w;
                }
            }
            line[x] = qRgb(int(std::lround(sum[0] / weight)), int(std::lround(sum[1] / weight)),
                           int(std::lround(sum[2] / weight)));
        }
    }
    return out;
}

// The bounds of the caption's pixels (anything not near black), in fractions of the picture.
QRectF inkBounds(const QImage& img)
{
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) > 96) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0)
        return QRectF();
    return QRectF(double(x0) / img.width(), double(y0) / img.height(), double(x1 + 1 - x0) / img.width(),
                  double(y1 + 1 - y0) / img.height());
}

struct Case {
    QString name;
    std::shared_ptr<KFSubtitleTextModel> layer;
    Shape shape;
};

// The corpus: `count` cases from the table, each of its columns cycling at its own pace.
std::vector<Case> corpus(int count)
{
    const QString* bases[] = {&kChinese, &kLatin, &kMixed};
    const char* baseNames[] = {"zh", "latin", "mixed"};
    const int lengths[] = {1, 7, 13, 39, 81, 200};
    const double sizes[] = {12, 24, 48, 64, 90, 120, 200};
    // 0 fitted, 1 narrower than its text, 2 wider, 3 moved partly out, 4 resized smaller
    const char* boxes[] = {"fitted", "narrow", "wide", "moved", "resized"};
    std::vector<Case> out;
    for (int i = 0; i < count; ++i) {
        const int b = i % 3, len = lengths[(i / 3) % 6], box = (i / 2) % 5;
        const double size = sizes[(i * 3 + i / 7) % 7];
        const Shape shape = kShapes[(i + i / 9) % 3];
        auto l = fittedLayer(textOf(*bases[b], len), size, shape.aspect);
        SLIDE_RECT& r = l->rtShow;
        const float w = r.right - r.left, h = r.bottom - r.top;
        switch (box) {
        case 1:
            r.right = r.left + w * 0.55f;
            break;
        case 2:
            r.left = std::max(0.f, r.left - w * 0.3f);
            r.right = std::min(1.f, r.right + w * 0.3f);
            r.bottom = std::min(1.f, r.bottom + h * 0.5f);
            break;
        case 3:
            r = SLIDE_RECT{r.left - 0.12f, r.top + 0.2f, r.right - 0.12f, r.bottom + 0.2f};
            break;
        case 4:
            r = SLIDE_RECT{r.left + 0.1f, r.top + 0.05f, r.left + 0.1f + w * 0.6f, r.top + 0.05f + h * 0.6f};
            break;
        default:
            break;
        }
        l->strokeWidth = i % 4 == 1 ? 6 : 0;
        l->shadow = i % 5 == 2;
        l->textAlignment = uint64_t(i % 3);
        out.push_back({QStringLiteral("%1 %2 %3 chars at %4, %5 box, %6%7%8")
                           .arg(i)
                           .arg(QLatin1String(baseNames[b]))
                           .arg(len)
                           .arg(size)
                           .arg(QLatin1String(boxes[box]))
                           .arg(QLatin1String(shape.name))
                           .arg(l->strokeWidth > 0 ? QStringLiteral(", outline") : QString())
                           .arg(l->shadow ? QStringLiteral(", shadow") : QString()),
                       l, shape});
    }
    return out;
}

} // namespace

TEST(CaptionLayout, EveryConsumerDrawsTheSameLinesAtEverySize)
{
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const KFAspectRationType before = pm.aspectRationType();
    double worstPair = 99, worstBounds = 0;
    for (const Case& c : corpus(60)) {
        SCOPED_TRACE(c.name.toStdString());
        pm.setAspectRationType(c.shape.type);
        // The preview at two widget sizes, the export at 640, 1280 and 1920 on the
        // long side; compared at a size each is made a whole number of times
        // smaller to (glyphs drawn 18 pixels high and ones drawn 72 high made
        // smaller differ in their edges' shading, not in their places).
        QList<QSize> sizes;
        for (int longSide : {480, 800, 640, 1280, 1920})
            sizes << sizeFor(c.shape, longSide);
        const QSize common = sizeFor(c.shape, kComparedLongSide);
        std::vector<QImage> pictures;
        std::vector<QRectF> bounds;
        for (const QSize& s : sizes) {
            QString error;
            const QImage img = composed(*c.layer, s, &error);
            ASSERT_FALSE(img.isNull()) << error.toStdString();
            const QRectF ink = inkBounds(img);
            ASSERT_FALSE(ink.isEmpty()) << "no text pixels at " << s.width() << "x" << s.height();
            pictures.push_back(areaScaled(img, common));
            // With RW_CAPTION_DUMP set to a folder, the pictures are kept there.
            if (const QString dump = qEnvironmentVariable("RW_CAPTION_DUMP"); !dump.isEmpty())
                pictures.back().save(QStringLiteral("%1/%2-%3.png").arg(dump, c.name.section(QLatin1Char(' '), 0, 0)).arg(s.width()));
            bounds.push_back(ink);
        }
        for (size_t a = 0; a < pictures.size(); ++a) {
            for (size_t b = a + 1; b < pictures.size(); ++b) {
                const rwtest::BlockDifference d = rwtest::compareBlocks(pictures[a], pictures[b]);
                worstPair = std::min(worstPair, d.worst);
                EXPECT_GE(d.worst, kAlike) << sizes[a].width() << " against " << sizes[b].width() << ": "
                                         << d.text().toStdString();
                const double off = std::max({std::abs(bounds[a].left() - bounds[b].left()),
                                             std::abs(bounds[a].top() - bounds[b].top()),
                                             std::abs(bounds[a].right() - bounds[b].right()),
                                             std::abs(bounds[a].bottom() - bounds[b].bottom())});
                worstBounds = std::max(worstBounds, off);
                EXPECT_LE(off, 0.01) << sizes[a].width() << " against " << sizes[b].width();
            }
        }
    }
    pm.setAspectRationType(before);
    std::printf("caption corpus: worst block %.1f dB, text bounds apart by at most %.2f %% of the picture\n",
                worstPair, worstBounds * 100);
}

// The comparison is fine enough to see what it is for: the 39-character caption
// drawn for a 640 preview and set one pixel to the right is told apart from the
// 1920 file, which the one in place matches.
TEST(CaptionLayout, TheComparisonSeesAGlyphAPreviewPixelOff)
{
    const Shape wide = kShapes[0];
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const KFAspectRationType before = pm.aspectRationType();
    pm.setAspectRationType(wide.type);
    auto layer = fittedLayer(kChinese, 64, wide.aspect);
    QString error;
    const QImage preview = composed(*layer, sizeFor(wide, 640), &error);
    const QImage file = composed(*layer, sizeFor(wide, 1920), &error);
    ASSERT_FALSE(preview.isNull() || file.isNull()) << error.toStdString();
    QImage moved(preview.size(), preview.format());
    moved.fill(Qt::black);
    QPainter(&moved).drawImage(1, 0, preview);
    const QSize common = sizeFor(wide, kComparedLongSide);
    const QImage target = areaScaled(file, common);
    EXPECT_GE(rwtest::compareBlocks(areaScaled(preview, common), target).worst, kAlike);
    EXPECT_LT(rwtest::compareBlocks(areaScaled(moved, common), target).worst, kAlike);
    pm.setAspectRationType(before);
}

TEST(CaptionLayout, ALongCaptionAtALargeSizeIsDrawnAtEverySizeOrSaysWhyNot)
{
    // The 39 characters at 120 wrapped in the wrap-width box, and at 48 in a box
    // set to 0.1 - 0.9 by hand: drawn at every export size with the same lines.
    auto wrapped = fittedLayer(kChinese, 120, 16.0 / 9.0);
    auto byHand = fittedLayer(kChinese, 48, 16.0 / 9.0);
    byHand->rtShow = SLIDE_RECT{0.1f, 0.3f, 0.9f, 0.8f};
    for (const auto& layer : {wrapped, byHand}) {
        std::vector<int64_t> lines;
        for (const QSizeF size : {QSizeF(854, 480), QSizeF(1280, 720), QSizeF(1920, 1080)}) {
            KFSubtitleTextModel copy = *layer;
            QString error;
            const QImage img = pic::renderSubtitleText(copy, size, &error);
            ASSERT_FALSE(img.isNull()) << size.width() << ": " << error.toStdString();
            // The picture fills the caption's place (the box, made smaller when it is larger than the picture).
            const SLIDE_RECT shown = KFSubtitleTemplate::keepInPicture(layer->rtShow);
            EXPECT_NEAR(img.width(), (shown.right - shown.left) * size.width(), 1.0);
            EXPECT_NEAR(img.height(), (shown.bottom - shown.top) * size.height(), 1.0);
            lines.push_back(copy.numberOfLines);
        }
        EXPECT_GT(lines.front(), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), 3);
    }
    // A box with no room at all is an error with its reason, never an empty picture.
    KFSubtitleTextModel none = *wrapped;
    none.rtShow = SLIDE_RECT{0.5f, 0.5f, 0.5f, 0.6f};
    QString error;
    EXPECT_TRUE(pic::renderSubtitleText(none, QSizeF(1920, 1080), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(CaptionLayout, TheLayoutIsInThePicturesUnitsWhateverItsSize)
{
    // A preview widget a pixel off the project's shape lays the caption out as
    // the project's shape does: the same lines as every file.
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const KFAspectRationType before = pm.aspectRationType();
    pm.setAspectRationType(KFAspectRationType16x9);
    for (const QString& text : {kChinese, kLatin.repeated(3), kMixed.repeated(4)}) {
        auto l = fittedLayer(text, 64, 16.0 / 9.0);
        l->rtShow.right -= 0.0017f; // a box a little narrower than its text: lines on the edge of a break
        std::vector<int64_t> lines;
        for (const QSizeF size : {QSizeF(641, 360), QSizeF(640, 361), QSizeF(1920, 1080)}) {
            KFSubtitleTextModel copy = *l;
            ASSERT_FALSE(pic::renderSubtitleText(copy, size).isNull());
            lines.push_back(copy.numberOfLines);
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), 3) << text.toStdString();
    }
    pm.setAspectRationType(before);

    // The box the editor fits to a text that must wrap (the 13 characters at
    // 120 break after 的 in the editor) keeps the editor's lines and size.
    for (const QString& text : {kChinese.left(13), kChinese + kChinese, kLatin.repeated(2)}) {
        SCOPED_TRACE(text.toStdString());
        auto wrapped = fittedLayer(text, 120, 16.0 / 9.0);
        const pic::CaptionLayout w = pic::layOut(wrapped->textContent, wrapped->fontName, wrapped->rtShow, 16.0 / 9.0);
        ASSERT_TRUE(w.ok()) << w.error.toStdString();
        const pic::WrappedLines editor = pic::wrapLines(wrapped->textContent, wrapped->fontName,
                                                        720 * 16.0 / 9.0 * pic::kWrapWidthFraction / 120
                                                            - 2 * pic::kMarginXEm);
        ASSERT_GT(editor.count(), 1);
        ASSERT_EQ(w.lines.size(), editor.count());
        for (int i = 0; i < editor.count(); ++i)
            EXPECT_EQ(w.lines[i].start, editor.starts[i]) << i;
        EXPECT_NEAR(w.fontSize * 720, 120, 0.5);
    }
}

TEST(CaptionLayout, EverySizeShadesTheGlyphsAlike)
{
    // The glyphs are rasterised alike at every size (outlines from one reference
    // size, no hinting, the same coverage): a caption drawn at one size is the one
    // drawn at a whole multiple of it made exactly smaller, block by block, to
    // within the rounding of 8-bit pixels and the blending of a shadow's edge under
    // the text's (43 dB); a shadow moved by blending pixels fell to 38, a grid
    // snapped per size or a different antialiasing falls far below. (Made smaller by a fraction of a pixel, as the
    // corpus makes 640 into 240, the pixels the smaller grid cuts spread: that,
    // not the drawing, is what keeps the corpus's densest captions near 30 dB.)
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const KFAspectRationType before = pm.aspectRationType();
    const std::vector<Case> all = corpus(60);
    // The densest captions of the corpus, with an outline, a shadow, mixed scripts and a moved box.
    for (int index : {15, 33, 12, 35, 6}) {
        const Case& c = all.at(size_t(index));
        SCOPED_TRACE(c.name.toStdString());
        pm.setAspectRationType(c.shape.type);
        for (const auto& [small, large] : {std::pair(640, 1920), std::pair(480, 1920), std::pair(640, 1280)}) {
            QString error;
            const QSize size = sizeFor(c.shape, small);
            const QImage drawn = composed(*c.layer, size, &error);
            ASSERT_FALSE(drawn.isNull()) << error.toStdString();
            const QImage big = composed(*c.layer, sizeFor(c.shape, large), &error);
            ASSERT_FALSE(big.isNull()) << error.toStdString();
            const rwtest::BlockDifference d = rwtest::compareBlocks(drawn, areaScaled(big, size));
            EXPECT_GE(d.worst, 40.0) << small << " against " << large << " made smaller: " << d.text().toStdString();
        }
    }
    pm.setAspectRationType(before);
}
