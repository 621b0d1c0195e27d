// Caption pictures: text and colour layers drawn to PNG files, their measures,
// and the helpers that name and measure caption texts.
#include "Help.h"
#include "KFFileManager.h"
#include "KFSubtitleModels.h"
#include "KFSubtitleToPicture.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace {

// A text layer in the box the editor fits to its text at `fontSize` on a
// picture 1280 x 720 (in the box's top-left corner).
std::shared_ptr<KFSubtitleTextModel> textLayer(const QString& text, double fontSize = 60)
{
    namespace pic = KFSubtitleToPicture;
    auto l = std::make_shared<KFSubtitleTextModel>();
    l->textContent = text;
    l->fontName = QStringLiteral("DejaVu Sans");
    const pic::WrappedLines lines = pic::wrapLines(text, l->fontName, 0);
    const double w = (lines.widestEm + 2 * pic::kMarginXEm) * fontSize / 1280;
    const double h = pic::wrappedHeightEm(lines.count(), lines.lineHeightEm) * fontSize / 720;
    l->rtShow = SLIDE_RECT{0.f, 0.f, float(w), float(h)};
    return l;
}

QImage render(KFSubtitleTextModel& layer, const QSizeF& target = QSizeF(1280, 720))
{
    const QString path = KFSubtitleToPicture::convertSubtitleText(layer, target);
    EXPECT_FALSE(path.isEmpty());
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Columns [first, last] holding a pixel more than half opaque in rows [y0, y1).
std::pair<int, int> inkColumns(const QImage& img, int y0, int y1)
{
    int first = -1, last = -1;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(img.pixel(x, y)) > 127) {
                if (first < 0 || x < first)
                    first = x;
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

int inkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 127;
    return n;
}

} // namespace

TEST(CaptionPictureMeasures, FontSizeFollowsTheLayerHeightAndTheTargetHeight)
{
    const struct {
        float top, bottom;
        QSizeF target;
        double low, high;
    } cases[] = {
        {0.f, 0.1f, {1280, 720}, 59.99, 60.0},  // single precision: just under 60
        {0.f, 0.1f, {0, 0}, 59.99, 60.0},       // no target counts as 720 high
        {0.f, 0.1f, {1920, 0}, 59.99, 60.0},
        {0.f, 0.1f, {1920, 1080}, 89.99, 90.0},
        {0.4f, 0.4f, {1280, 720}, 40.0, 40.0},  // empty rectangle: 40
        {0.5f, 0.4f, {1280, 720}, 40.0, 40.0},
    };
    for (const auto& c : cases) {
        const double F = KFSubtitleToPicture::fontSizeFor(SLIDE_RECT{0, c.top, 1, c.bottom}, c.target);
        EXPECT_GE(F, c.low) << c.top << " " << c.bottom << " " << c.target.height();
        EXPECT_LE(F, c.high);
        EXPECT_FALSE(F == 60.0 && c.high == 60.0) << "60 exactly would give a 7-pixel top margin";
    }
    // So a 0.1-high layer on a 720 target has margins of 15 and 6.
    const double F = KFSubtitleToPicture::fontSizeFor(SLIDE_RECT{0, 0, 1, 0.1f}, QSizeF(1280, 720));
    EXPECT_EQ(std::ceil(0.25 * F), 15);
    EXPECT_EQ(std::ceil(double(0.1f) * F), 6);
}

TEST(CaptionPictureMeasures, AnEmptyTextDrawsNothingInItsBox)
{
    auto empty = textLayer(QString());
    empty->rtShow = SLIDE_RECT{0.1f, 0.1f, 0.3f, 0.2f};
    auto space = std::make_shared<KFSubtitleTextModel>(*empty);
    space->textContent = QStringLiteral(" ");
    const QImage a = render(*empty);
    const QImage b = render(*space);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.size(), QSize(256, 72)) << "the box's share of the target";
    EXPECT_EQ(empty->textContent, QString()) << "the layer's own text is left as it was";
    EXPECT_EQ(inkPixels(a), 0);
    EXPECT_EQ(empty->numberOfLines, 1);
}

TEST(CaptionPictureMeasures, LinesBreakAtLineFeedsAndAtTheBoxsWidth)
{
    namespace pic = KFSubtitleToPicture;
    const struct {
        QString text;
        int64_t lines;
    } cases[] = {
        {QStringLiteral("ab"), 1},
        {QStringLiteral("ab\ncd"), 2},
        {QStringLiteral("ab\n"), 2},
        {QStringLiteral("a\n\nb"), 3},
        {QStringLiteral("a line of caption text that never wraps"), 1},
    };
    for (const auto& c : cases) {
        auto l = textLayer(c.text);
        const QImage img = render(*l);
        EXPECT_EQ(l->numberOfLines, c.lines) << c.text.toStdString();
        // The box fitted to the text at 60 is drawn at 60: its height is that many font sizes.
        EXPECT_NEAR(l->heightPercentage * 60, img.height(), 1.0) << c.text.toStdString();
        EXPECT_NEAR(l->aspectRatio, double(img.width()) / img.height(), 0.005 * l->aspectRatio) << c.text.toStdString();
    }
    // The long line in a box 0.6 as wide and two lines high: two lines at the same size.
    auto l = textLayer(cases[4].text);
    l->rtShow.right *= 0.6f;
    l->rtShow.bottom = float(l->rtShow.bottom * 2 - (2 * pic::kMarginYEm - pic::kLineSpaceEm) * 60 / 720);
    const QImage img = render(*l);
    EXPECT_EQ(l->numberOfLines, 2);
    EXPECT_NEAR(l->rtShow.bottom * 720 / l->heightPercentage, 60, 1);
}

TEST(CaptionPictureMeasures, SameHeightLayersShareTheFontSizeAndDifferInWidth)
{
    auto shortLayer = textLayer(QStringLiteral("Hi"));
    auto longLayer = textLayer(QStringLiteral("Hello there, world"));
    const QImage a = render(*shortLayer);
    const QImage b = render(*longLayer);
    EXPECT_EQ(a.height(), b.height());
    EXPECT_GT(b.width(), 3 * a.width() / 2);
    EXPECT_LT(shortLayer->aspectRatio, longLayer->aspectRatio);
}

TEST(CaptionPictureDrawing, AlignmentPlacesEachLineInTheTextFrame)
{
    // A wide first line and a narrow second one: the second shows the alignment.
    const struct {
        uint64_t alignment;
        int where; // 0 left, 1 centre, 2 right
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}};
    for (const auto& c : cases) {
        auto l = textLayer(QStringLiteral("MMMMMMMM\nI"));
        l->textAlignment = c.alignment;
        const QImage img = render(*l);
        const double F = 60;
        const int mx = int(std::ceil(0.25 * F));
        const auto [first, last] = inkColumns(img, img.height() * 3 / 4 - 5, img.height() * 3 / 4 + 5);
        ASSERT_GE(first, 0) << c.alignment;
        const double centre = (first + last) / 2.0;
        switch (c.where) {
        case 0:
            EXPECT_LT(first - mx, 0.2 * F) << c.alignment;
            break;
        case 1:
            EXPECT_NEAR(centre, img.width() / 2.0, 0.1 * F) << c.alignment;
            break;
        default:
            EXPECT_LT(img.width() - mx - last, 0.2 * F) << c.alignment;
        }
    }
}

TEST(CaptionPictureDrawing, OutlineLiesUnderTheBoldStrokeAndTheFill)
{
    // A 300-pixel "I": strokes are centred on the glyph edge, so the outline
    // reaches (strokeWidth + 4 with bold) / 2 % of the font size beyond it.
    const QColor fill(255, 0, 0), border(0, 0, 255);
    auto plain = textLayer(QStringLiteral("I"), 300);
    const QImage base = render(*plain, QSizeF(1280, 720));
    const int row = base.height() / 2;
    const int plainEdge = inkColumns(base, row, row + 1).first;
    ASSERT_GT(plainEdge, 0);

    const struct {
        bool bold;
        double strokeWidth;
        double reach;        // pixels beyond the plain edge
        QColor outermost;
    } cases[] = {
        {false, 0, 0, fill},
        {false, -2, 0, fill},
        {false, 2, 3, border},
        {true, 0, 6, fill},
        {true, 2, 9, border},
    };
    for (const auto& c : cases) {
        auto l = textLayer(QStringLiteral("I"), 300);
        l->textColor = fill;
        l->borderColor = border;
        l->bold = c.bold;
        l->strokeWidth = c.strokeWidth;
        const QImage img = render(*l, QSizeF(1280, 720));
        ASSERT_EQ(img.size(), base.size()) << "strokes leave the picture's size alone";
        const int edge = inkColumns(img, row, row + 1).first;
        EXPECT_NEAR(plainEdge - edge, c.reach, 1.0) << c.bold << " " << c.strokeWidth;
        const QColor outer = img.pixelColor(edge + 1, row);
        EXPECT_EQ(outer.red() > outer.blue(), c.outermost == fill) << c.bold << " " << c.strokeWidth;
        // Inside the glyph the fill is on top.
        const QColor inner = img.pixelColor(plainEdge + 6, row);
        EXPECT_GT(inner.red(), 200);
        EXPECT_LT(inner.blue(), 60);
        if (c.bold && c.strokeWidth > 0) {
            // Between the outline's reach and the bold stroke's: the bold overdraw.
            const QColor bold = img.pixelColor(plainEdge - 4, row);
            EXPECT_GT(bold.red(), 200);
            EXPECT_LT(bold.blue(), 60);
        }
    }
}

TEST(CaptionPictureDrawing, ShadowFallsAShareOfTheFontSizeToTheRightAndItalicSlants)
{
    // A share of the font, not a pixel: the preview's small picture and the export's
    // large one show the same shadow (one pixel is heavy in the one, pale in the other).
    for (const double size : {200.0, 50.0}) {
        SCOPED_TRACE(size);
        auto plain = textLayer(QStringLiteral("I"), size);
        const QImage base = render(*plain);
        const int row = base.height() / 2;
        const int right = inkColumns(base, row, row + 1).second;

        auto shadowed = textLayer(QStringLiteral("I"), size);
        shadowed->shadow = true;
        shadowed->shadowColor = QColor(0, 255, 0);
        const QImage s = render(*shadowed);
        const double offset = KFSubtitleToPicture::kShadowOffsetEm * size;
        EXPECT_NEAR(inkColumns(s, row, row + 1).second, right + offset, 1.0);
        EXPECT_GT(s.pixelColor(right + int(std::ceil(offset)) - 1, row).green(), 150);
    }
    // Drawn for a picture three times as high, the shadow falls three times as far.
    auto small = textLayer(QStringLiteral("I"), 100), large = textLayer(QStringLiteral("I"), 100);
    small->shadow = large->shadow = true;
    small->shadowColor = large->shadowColor = QColor(0, 255, 0);
    const auto shadowWidth = [](KFSubtitleTextModel& layer, const QSizeF& target) {
        const QImage img = render(layer, target);
        const int row = img.height() / 2;
        double green = 0;
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, row);
            green += std::max(0, c.green() - c.red()) / 255.0 * c.alphaF();
        }
        return green;
    };
    EXPECT_NEAR(shadowWidth(*large, {1920, 1080}) / shadowWidth(*small, {640, 360}), 3.0, 0.5);

    // Italic: the top of the glyph leans right of its foot.
    auto italic = textLayer(QStringLiteral("I"), 200);
    italic->italic = true;
    const QImage i = render(*italic);
    const int top = int(i.height() * 0.3), foot = int(i.height() * 0.7);
    EXPECT_GT(inkColumns(i, top, top + 1).first - inkColumns(i, foot, foot + 1).first, 20);
}

TEST(CaptionPictureDrawing, UnknownFontFallsBackAndChineseTextShowsGlyphs)
{
    auto l = textLayer(QStringLiteral("Fallback"));
    l->fontName = QStringLiteral("No Such Font Family 4711");
    const QImage img = render(*l);
    EXPECT_GT(inkPixels(img), 100);
    EXPECT_EQ(l->fontName, QGuiApplication::font().family());

    auto zh = textLayer(QStringLiteral("片头标题"));
    zh->fontName = QStringLiteral("Noto Sans CJK SC");
    const QImage z = render(*zh);
    const double F = 60;
    // Four full-width glyphs, each about one font size wide, and well inked.
    EXPECT_NEAR(z.width() - 2 * 0.25 * F, 4 * F, 0.3 * F);
    EXPECT_GT(inkPixels(z), int(4 * F * F * 0.15));
}

TEST(CaptionPictureDrawing, ColourBlocksFillTheirShareOfTheTarget)
{
    const struct {
        SLIDE_RECT rect;
        QSizeF target;
        QSize size; // empty: no picture
    } cases[] = {
        {{0.25f, 0.5f, 0.75f, 0.75f}, {1280, 720}, {640, 180}},
        {{0.25f, 0.5f, 0.75f, 0.75f}, {0, 0}, {640, 180}},
        {{0.f, 0.f, 1.f, 1.f}, {1920, 1080}, {1920, 1080}},
        {{0.3f, 0.3f, 0.3f, 0.6f}, {1280, 720}, {}},
        {{0.f, 0.f, 1e9f, 1.f}, {1280, 720}, {}}, // a damaged rectangle makes no giant picture
    };
    for (const auto& c : cases) {
        KFSubtitleColorModel layer;
        layer.setColor({10, 200, 30});
        layer.rtShow = c.rect;
        const QString path = KFSubtitleToPicture::convertSubtitleColor(layer, c.target);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        const QImage img(path);
        ASSERT_EQ(img.size(), c.size);
        for (const QPoint p : {QPoint(0, 0), QPoint(c.size.width() - 1, c.size.height() - 1)}) {
            const QColor px = img.pixelColor(p);
            EXPECT_EQ(px.red(), 10);
            EXPECT_EQ(px.green(), 200);
            EXPECT_EQ(px.blue(), 30);
            EXPECT_EQ(px.alpha(), 255);
        }
    }
}

TEST(CaptionPictureFiles, PicturesLieInTheCaptionFolderAndNeverShareAName)
{
    const QString folder = KFFileManager::sharedManager().subtitlesImagePath();
    const QRegularExpression form(QStringLiteral("^\\d{16}\\.png$"));
    std::set<QString> seen;
    for (int i = 0; i < 20; ++i) {
        auto l = textLayer(QStringLiteral("x%1").arg(i));
        const QString path = KFSubtitleToPicture::convertSubtitleText(*l, QSizeF(640, 360));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_TRUE(form.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        EXPECT_TRUE(seen.insert(path).second) << "two renders share " << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path));
    }

    // A name already taken in the folder steps on to a free one.
    const QString name = Help::getTimestampFileName(QStringLiteral("png"));
    const qint64 n = name.section(QLatin1Char('.'), 0, 0).toLongLong();
    for (qint64 k = 1; k <= 200; ++k) {
        QFile f(folder + QLatin1Char('/') + QString::number(n + k) + QStringLiteral(".png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString next = Help::getTimestampFileName(QStringLiteral("png"));
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + next)) << next.toStdString();
    EXPECT_GT(next.section(QLatin1Char('.'), 0, 0).toLongLong(), n);
}

// A text drawn again as it was (another export, a template used twice) reuses its
// picture and hands back the same measures; any change that shows draws a new one,
// and so does a picture that was removed meanwhile.
TEST(CaptionPictureFiles, TheSameTextIsDrawnOnceAndAMissingPictureAgain)
{
    const QDir folder(KFFileManager::sharedManager().subtitlesImagePath());
    auto first = textLayer(QStringLiteral("Drawn once\n两行"));
    first->bold = true;
    first->strokeWidth = 3;
    const QString path = KFSubtitleToPicture::convertSubtitleText(*first, QSizeF(1920, 1080));
    ASSERT_FALSE(path.isEmpty());
    const qsizetype files = folder.entryList(QDir::Files).size();

    auto again = textLayer(QStringLiteral("Drawn once\n两行"));
    again->bold = true;
    again->strokeWidth = 3;
    EXPECT_EQ(KFSubtitleToPicture::convertSubtitleText(*again, QSizeF(1920, 1080)), path);
    EXPECT_EQ(folder.entryList(QDir::Files).size(), files);
    EXPECT_EQ(again->aspectRatio, first->aspectRatio);
    EXPECT_EQ(again->numberOfLines, first->numberOfLines);
    EXPECT_EQ(again->heightPercentage, first->heightPercentage);
    EXPECT_EQ(again->fontName, first->fontName);

    const std::function<void(KFSubtitleTextModel&)> changes[] = {
        [](KFSubtitleTextModel& l) { l.textContent += QLatin1Char('!'); },
        [](KFSubtitleTextModel& l) { l.bold = false; },
        [](KFSubtitleTextModel& l) { l.italic = true; },
        [](KFSubtitleTextModel& l) { l.underline = true; },
        [](KFSubtitleTextModel& l) { l.shadow = true; },
        [](KFSubtitleTextModel& l) { l.textAlignment = 2; },
        [](KFSubtitleTextModel& l) { l.strokeWidth = 4; },
        [](KFSubtitleTextModel& l) { l.textColor = QColor(250, 10, 10); },
        [](KFSubtitleTextModel& l) { l.borderColor = QColor(10, 250, 10); },
        [](KFSubtitleTextModel& l) { l.shadowColor = QColor(10, 10, 250); },
        [](KFSubtitleTextModel& l) { l.rtShow.bottom *= 1.5f; },
        [](KFSubtitleTextModel& l) { l.fontName = QStringLiteral("DejaVu Serif"); },
    };
    std::set<QString> seen{path};
    for (size_t i = 0; i < std::size(changes); ++i) {
        KFSubtitleTextModel changed = *first;
        changes[i](changed);
        EXPECT_TRUE(seen.insert(KFSubtitleToPicture::convertSubtitleText(changed, QSizeF(1920, 1080))).second) << i;
    }
    KFSubtitleTextModel smaller = *first;
    EXPECT_NE(KFSubtitleToPicture::convertSubtitleText(smaller, QSizeF(1280, 720)), path);

    ASSERT_TRUE(QFile::remove(path));
    const QString redrawn = KFSubtitleToPicture::convertSubtitleText(*again, QSizeF(1920, 1080));
    EXPECT_NE(redrawn, path);
    EXPECT_TRUE(QFileInfo::exists(redrawn));

    // The whole caption folder removed meanwhile (the user's caches cleared): the
    // picture is drawn into it anew.
    ASSERT_TRUE(QDir(folder.absolutePath()).removeRecursively());
    const QString intoNewFolder = KFSubtitleToPicture::convertSubtitleText(*again, QSizeF(1920, 1080));
    EXPECT_FALSE(intoNewFolder.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(intoNewFolder));
}

TEST(CaptionTextMeasuring, LineFeedBoxesAndFontFiles)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const QFontMetricsF fm(font);
    const QSizeF box = Help::sizeLineFeedWithFont(font, QSizeF(1000, 1000), QTextCharFormat(), QStringLiteral("a\nbbbbbb"));
    EXPECT_NEAR(box.width(), fm.horizontalAdvance(QStringLiteral("bbbbbb")) + 10, 1.0);
    EXPECT_GE(box.height(), 2 * fm.height());
    // The widest line is bounded by the box offered.
    const QSizeF narrow = Help::sizeLineFeedWithFont(font, QSizeF(30, 1000), QTextCharFormat(), QStringLiteral("bbbbbbbbbbbb"));
    EXPECT_LE(narrow.width(), 30);

    const QRectF r = Help::getHeightOfText(QStringLiteral("one"), 500, 600, nullptr);
    EXPECT_GT(r.height(), 30);

    EXPECT_TRUE(Help::customFontArrayWithPath(QString()).isEmpty());
    EXPECT_TRUE(Help::customFontArrayWithPath(rwtest::sandboxDir() + QStringLiteral("/missing.ttf")).isEmpty());
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (QFileInfo::exists(dejavu)) {
        EXPECT_TRUE(Help::customFontArrayWithPath(dejavu).contains(QStringLiteral("DejaVuSans")));
    }
}
