// Text-template layers (converting setters, description reading, placement).
#include "KFSubtitleModels.h"
#include "KFSubtitleTemplate.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

::testing::AssertionResult rectNear(const SLIDE_RECT& got, const SLIDE_RECT& want)
{
    // The edges are floats worked out from decimal fractions, such as 1 - 0.3, and need not match
    // to the last bit. On a picture 1920 wide this tolerance is about 0.002 of a pixel.
    const float eps = 1e-6f;
    if (std::abs(got.left - want.left) < eps && std::abs(got.top - want.top) < eps
        && std::abs(got.right - want.right) < eps && std::abs(got.bottom - want.bottom) < eps)
        return ::testing::AssertionSuccess();
    // Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both rectangles when
    // they differ.
    return ::testing::AssertionFailure() << "got {" << got.left << ", " << got.top << ", " << got.right << ", "
                                         << got.bottom << "} want {" << want.left << ", " << want.top << ", "
                                         << want.right << ", " << want.bottom << "}";
}

// Transparent black as a valid colour. QColor() would not do in its place: it is invalid and
// compares unequal to this one.
QColor clear() { return QColor::fromRgbF(0.f, 0.f, 0.f, 0.f); }

// Puts the description into a directory of its own, because the folder of the returned path is the
// one that the names in the description are resolved against. The file is flushed and closed when
// f goes out of scope, before the caller reads it.
QString writePackage(const QByteArray& config)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("tpl"));
    QFile f(dir + QStringLiteral("/config.json"));
    f.open(QIODevice::WriteOnly);
    f.write(config);
    return f.fileName();
}

} // namespace

// ------------------------------------------------------------------ converting setters

TEST(SubtitleConversions, ColourListsAndPlaceLists)
{
    // Exactly three numbers from 0 to 255 make an opaque colour, each divided by 255. A list of
    // another length, even four numbers with an alpha, gives the transparent colour and does not
    // leave the layer's white default in place.
    struct ColourCase { QList<double> list; QColor want; };
    const QList<ColourCase> colours = {
        {{255, 0, 0}, QColor::fromRgbF(1.f, 0.f, 0.f, 1.f)},
        {{0, 128, 255}, QColor::fromRgbF(0.f, 128.f / 255.f, 1.f, 1.f)},
        {{255, 0}, clear()},
        {{255, 0, 0, 255}, clear()},
        {{}, clear()},
    };
    for (const auto& c : colours) {
        KFSubtitleTextModel text;
        text.setFontColor(c.list);
        text.setStrokeColor(c.list);
        KFSubtitleColorModel block;
        block.setColor(c.list);
        EXPECT_EQ(text.textColor, c.want) << c.list.size();
        EXPECT_EQ(text.borderColor, c.want);
        EXPECT_EQ(block.rgbColor, c.want);
        EXPECT_EQ(text.fontColor(), c.list); // the list is kept as given
    }

    // The list holds the left and top edges, then the distances from the right and bottom sides.
    // {0.1, 0.2, 0.3, 0.4} therefore ends at 1 - 0.3 = 0.7 and 1 - 0.4 = 0.6. A list that does not
    // have four numbers gives the zero rectangle.
    struct PlaceCase { QList<double> list; SLIDE_RECT want; };
    const QList<PlaceCase> places = {
        {{0.1, 0.2, 0.3, 0.4}, {0.1f, 0.2f, 0.7f, 0.6f}},
        {{0.1, 0.2, 0.1, 0.2}, {0.1f, 0.2f, 0.9f, 0.8f}},
        {{0.1, 0.2, 0.3}, {0, 0, 0, 0}},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, {0, 0, 0, 0}},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.list.size());
        KFSubtitleTextModel t;
        t.setShowRect(p.list);
        KFSubtitleColorModel c;
        c.setShowRect(p.list);
        KFSubtitleImageModel i;
        i.setShowRect(p.list);
        KFSubtitleVideoModel v;
        v.setShowRect(p.list);
        EXPECT_TRUE(rectNear(t.textShow, p.want));
        EXPECT_TRUE(rectNear(c.colorShow, p.want));
        EXPECT_TRUE(rectNear(i.imageShow, p.want));
        EXPECT_TRUE(rectNear(v.videoShow, p.want));
        // The getter returns the list that was set, also when its length made the rectangle zero.
        EXPECT_EQ(v.showRect(), p.list);
    }
}

TEST(SubtitleConversions, AlignmentWordsAndBackColourInEitherOrder)
{
    // The three known words set 0, 1 and 2. An unknown word such as "justify" leaves the code that
    // was there, 0 or 2, instead of going back to left.
    struct Case { const char* word; uint64_t before; uint64_t want; };
    const Case cases[] = {
        {"left", 2, 0}, {"center", 0, 1}, {"right", 0, 2}, {"justify", 0, 0}, {"justify", 2, 2}, {"Center", 1, 1},
    };
    for (const Case& c : cases) {
        KFSubtitleTextModel t;
        t.textAlignment = c.before;
        t.setAlignment(QString::fromUtf8(c.word));
        EXPECT_EQ(t.textAlignment, c.want) << c.word;
        // The word is kept as given, also when it did not change the code.
        EXPECT_EQ(t.alignment(), QString::fromUtf8(c.word));
    }

    const QColor halfBlue = QColor::fromRgbF(0.f, 0.f, 1.f, 0.5f);
    // Colour and alpha arrive through separate setters, so each must keep its own part and build
    // the colour from both. If one setter overwrote the other's part, one of the two orders would
    // come out different.
    KFSubtitleTextModel alphaFirst;
    alphaFirst.setBackColorAlpha(0.5);
    alphaFirst.setBackColor({0, 0, 255});
    KFSubtitleTextModel colourFirst;
    colourFirst.setBackColor({0, 0, 255});
    colourFirst.setBackColorAlpha(0.5);
    EXPECT_EQ(alphaFirst.backgroundColor, halfBlue);
    EXPECT_EQ(colourFirst.backgroundColor, halfBlue);
    KFSubtitleTextModel both;
    both.setBackColor({0, 0, 255}, 0.5);
    EXPECT_EQ(both.backgroundColor, halfBlue);
    // Until an alpha is given the background stays fully transparent, even though its colour is
    // set.
    KFSubtitleTextModel noAlpha;
    noAlpha.setBackColor({0, 0, 255});
    EXPECT_EQ(noAlpha.backgroundColor.alphaF(), 0.f);
}

TEST(SubtitleConversions, NewLayersCarryTheirKindAndDefaults)
{
    KFSubtitleTextModel text;
    EXPECT_EQ(text.subtitleType, KFSubtitleTypeText);
    EXPECT_EQ(text.textColor, QColor(Qt::white));
    EXPECT_EQ(text.borderColor, QColor(Qt::white));
    EXPECT_EQ(text.shadowColor, QColor(Qt::black));
    EXPECT_EQ(text.alpha, 1); // opaque: the editing box draws the text at this opacity
    EXPECT_EQ(KFSubtitleColorModel().subtitleType, KFSubtitleTypeColor);
    EXPECT_EQ(KFSubtitleImageModel().subtitleType, KFSubtitleTypeImage);
    EXPECT_EQ(KFSubtitleVideoModel().subtitleType, KFSubtitleTypeVideo);
    // A background shares the video's kind, so code that must tell the two apart needs the class
    // and not subtitleType.
    EXPECT_EQ(KFSubtitleBackModel().subtitleType, KFSubtitleTypeVideo);
    // Zero is also the kind that the text layers read further down carry, so a plain base object
    // cannot be told from a text layer by this number.
    EXPECT_EQ(KFSubtitleBaseModel().subtitleType, 0u);

    // A clone is a full copy of the same kind.
    text.setFontColor({255, 0, 0});
    text.textContent = QStringLiteral("x");
    // The cast shows that the copy has the text class and is not cut down to its base. The red is
    // the colour worked out from the list, so the converted value has to be copied along with the
    // content.
    const auto copy = text.clone();
    auto* t = dynamic_cast<KFSubtitleTextModel*>(copy.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->textContent, QStringLiteral("x"));
    EXPECT_EQ(t->textColor, QColor(Qt::red));
}

// ------------------------------------------------------------------ template descriptions

TEST(TextTemplate, ReadsLayersInOrderAndPlacesThemInTheBox)
{
    // Besides good entries this holds some that must not stop the reading: a text colour with two
    // numbers, a bare 7 among the images and an unknown key. The 7 gives no layer, so one
    // background, one video, one image, one colour block and two texts make six.
    const QByteArray config = R"({
        "name": "tpl", "width": 0.5, "height": 0.4, "centerX": 0.5, "centerY": 0.6,
        "text": [
            {"textContent": "A", "fontName": "Noto Sans", "fontSize": 40, "fontColor": [255, 0, 0],
             "alignment": "right", "textAlignment": 0, "showRect": [0.1, 0.2, 0.1, 0.2],
             "motion": 3, "motionTime": 1.5, "angle": 30, "editable": true, "multiLine": 2, "level": 4},
            {"textContent": "B", "fontColor": [255, 0]}
        ],
        "colorRect": [ {"color": [0, 255, 0], "showRect": [0, 0, 0.5, 0.5]} ],
        "Image": [ {"name": "img.png", "showRect": [0, 0, 0, 0]}, 7 ],
        "Video": [ {"name": "v.mp4", "thumb": "sub/v.jpg", "showRect": [0.5, 0.5, 0, 0]} ],
        "background": {"type": "png", "count": 3, "frameArray": [1, 2, 3], "stretchability": 1},
        "unknownKey": {"ignored": true}
    })";
    const QString path = writePackage(config);
    const QString folder = QFileInfo(path).absolutePath();
    const auto r = KFSubtitleTemplate::readDescription(path);
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    ASSERT_EQ(r.layers.size(), 6);

    // background, videos, images, colour blocks, texts
    const QList<uint64_t> kinds = {4, 4, 2, 1, 0, 0};
    // The kinds also pin the order of the layers, which is not the order of the keys in the
    // description: texts are written first and come last.
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(r.layers[i]->subtitleType, kinds[i]) << i;

    // Box: left 0.25, top 0.4, width 0.5, height 0.4.
    EXPECT_TRUE(rectNear(r.layers[0]->rtShow, {0.25f, 0.4f, 0.75f, 0.8f}));
    // The file name is put together from the description's name, the number 0 and the type: "tpl",
    // "0", ".png".
    EXPECT_EQ(r.layers[0]->filePath, folder + QStringLiteral("/tpl0.png")); // one picture whatever the count
    const auto video = std::dynamic_pointer_cast<KFSubtitleVideoModel>(r.layers[1]);
    EXPECT_EQ(video->videoPath, folder + QStringLiteral("/v.mp4"));
    EXPECT_EQ(video->imagePath, folder + QStringLiteral("/sub/v.jpg"));
    EXPECT_EQ(video->filePath, video->videoPath);
    // Each rectangle is taken as a part of the box. Here left is 0.25 + 0.5 * 0.5 = 0.5 and top is
    // 0.4 + 0.5 * 0.4 = 0.6, while right and bottom are the box's own.
    EXPECT_TRUE(rectNear(video->rtShow, {0.5f, 0.6f, 0.75f, 0.8f}));
    EXPECT_EQ(r.layers[2]->filePath, folder + QStringLiteral("/img.png"));
    EXPECT_TRUE(rectNear(r.layers[2]->rtShow, {0.25f, 0.4f, 0.75f, 0.8f}));
    EXPECT_TRUE(rectNear(r.layers[3]->rtShow, {0.25f, 0.4f, 0.5f, 0.6f}));
    EXPECT_TRUE(r.layers[3]->filePath.isEmpty()); // drawn later by the renderer

    const auto a = std::dynamic_pointer_cast<KFSubtitleTextModel>(r.layers[4]);
    EXPECT_EQ(a->textContent, QStringLiteral("A"));
    EXPECT_EQ(a->textColor, QColor(Qt::red));
    EXPECT_EQ(a->textAlignment, 2u); // the word wins over the code
    // textShow stays relative to the box and rtShow is the same area on the whole picture: left
    // 0.25 + 0.1 * 0.5 = 0.3, bottom 0.4 + 0.8 * 0.4 = 0.72.
    EXPECT_TRUE(rectNear(a->textShow, {0.1f, 0.2f, 0.9f, 0.8f}));
    EXPECT_TRUE(rectNear(a->rtShow, {0.3f, 0.48f, 0.7f, 0.72f}));
    EXPECT_EQ(a->motion, 3);
    EXPECT_EQ(a->motionTime, 1.5);
    EXPECT_EQ(a->angle, 30);
    EXPECT_TRUE(a->editable);
    EXPECT_EQ(a->multiLine, 2);
    EXPECT_EQ(a->level, 4);
    const auto b = std::dynamic_pointer_cast<KFSubtitleTextModel>(r.layers[5]);
    // The two-number colour makes this text transparent; it does not fall back to white.
    EXPECT_EQ(b->textColor, clear());
    EXPECT_EQ(b->alpha, 1); // no "alpha": opaque, so the box over the preview shows the text
    EXPECT_EQ(b->fontSize, 0);
    // The model keeps the whole frame list, although the background gave a single layer.
    EXPECT_EQ(r.model->background->frameArray.size(), 3);
}

TEST(TextTemplate, ZeroWidthUsesPictureRectanglesAndOnlyTextGivesTexts)
{
    // With a width of 0 there is no box to place layers in, so a showRect counts from the whole
    // picture and the background covers all of it.
    const auto r = KFSubtitleTemplate::readDescriptionText(R"({
        "name": "t", "width": 0, "background": {"count": 1},
        "text": [ {"textContent": "1", "showRect": [0.1, 0.2, 0.1, 0.2]}, {"textContent": "2"} ]
    })", QStringLiteral("/pkg"));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.layers.size(), 3);
    EXPECT_TRUE(rectNear(r.layers[0]->rtShow, {0, 0, 1, 1}));
    EXPECT_TRUE(rectNear(r.layers[1]->rtShow, {0.1f, 0.2f, 0.9f, 0.8f}));

    // A background with a count of 0 gives no layer, which leaves the texts at indexes 0 and 1.
    const auto onlyText = KFSubtitleTemplate::readDescriptionText(
        R"({"text": [ {"textContent": "x"}, {"textContent": "y"} ], "background": {"count": 0}})", QStringLiteral("/pkg"));
    ASSERT_TRUE(onlyText.ok());
    ASSERT_EQ(onlyText.layers.size(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<KFSubtitleTextModel>(onlyText.layers[1])->textContent, QStringLiteral("y"));
}

TEST(TextTemplate, MissingInvalidOrEscapingPackagesFail)
{
    const QString dir = rwtest::makeTempDir();
    // The directory exists but the file does not; the message has to name the file.
    const auto missing = KFSubtitleTemplate::readDescription(dir + QStringLiteral("/config.json"));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.errorMessage.contains(QStringLiteral("config.json")));

    // The first four are broken or wrongly shaped JSON, the rest name files outside the package
    // folder. "a/../../x.mp4" goes down one level and up two. The thumb's doubled backslash is a
    // single one once the JSON is read, so a backslash separates folders too. The background's
    // picture name is built from the description's name, which is why that one is checked as well.
    const QList<std::pair<const char*, QByteArray>> bad = {
        {"empty", ""},
        {"not JSON", "{\"text\": ["},
        {"top level array", "[1, 2]"},
        {"deep", QByteArray(5000, '[')},
        {"image climbs out", R"({"Image": [ {"name": "../../etc/passwd"} ]})"},
        {"absolute image", R"({"Image": [ {"name": "/etc/passwd"} ]})"},
        {"video climbs out", R"({"Video": [ {"name": "a/../../x.mp4", "thumb": "t.png"} ]})"},
        {"thumb climbs out", R"({"Video": [ {"name": "x.mp4", "thumb": "..\\t.png"} ]})"},
        {"background climbs out", R"({"name": "../evil", "background": {"count": 1}})"},
    };
    for (const auto& [name, text] : bad) {
        const auto r = KFSubtitleTemplate::readDescriptionText(text, dir);
        // A failure is complete: there is a message, and no layers are handed out, not even ones
        // read before the bad entry.
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_FALSE(r.errorMessage.isEmpty()) << name;
        EXPECT_TRUE(r.layers.isEmpty()) << name;
    }

    // Two dots inside a name, as in "a..b.png", are not a step to the parent folder, and an empty
    // name is accepted too.
    for (const char* name : {"a.png", "sub/a.png", "a..b.png", "./a.png", ""})
        EXPECT_TRUE(KFSubtitleTemplate::isSafePackageName(QString::fromUtf8(name))) << name;
    // An unused background may carry any name.
    EXPECT_TRUE(KFSubtitleTemplate::readDescriptionText(R"({"name": "../x", "background": {"count": 0}})", dir).ok());
}

TEST(TextTemplate, TextBoxFitsTheRenderedPicture)
{
    const SLIDE_RECT box{0.1f, 0.1f, 0.9f, 0.3f}; // 0.8 wide, 0.2 high
    // One line: a picture 2:1 in a 16:9 project: r = 2 / (16/9) = 1.125 < 4, narrowed.
    const SLIDE_RECT narrowed = KFSubtitleTemplate::fitTextRect(box, 2.0, 1, 16.0 / 9.0);
    // Dividing by the project's aspect turns the picture's pixel ratio into a ratio of fractions,
    // comparable with the box's 0.8 / 0.2 = 4. The width becomes 1.125 * 0.2 = 0.225, so right
    // moves to 0.325 while left stays.
    EXPECT_TRUE(rectNear(narrowed, {0.1f, 0.1f, float(0.1 + 1.125 * 0.2), 0.3f}));
    // Several lines: the width stays, the height follows.
    const SLIDE_RECT taller = KFSubtitleTemplate::fitTextRect(box, 2.0, 2, 16.0 / 9.0);
    // The height becomes 0.8 / 1.125, about 0.711, measured down from the unchanged top.
    EXPECT_TRUE(rectNear(taller, {0.1f, 0.1f, 0.9f, float(0.1 + 0.8 / 1.125)}));
    // Degenerate input stays as it is.
    EXPECT_TRUE(rectNear(KFSubtitleTemplate::fitTextRect({0, 0, 0, 0}, 2.0, 1, 1.0), {0, 0, 0, 0}));
    // A project aspect of 0 would otherwise be a divisor, so the box comes back untouched.
    EXPECT_TRUE(rectNear(KFSubtitleTemplate::fitTextRect(box, 2.0, 1, 0.0), box));
}

TEST(TextTemplate, TextEntryRecordMapsItsKeys)
{
    const auto m = TextFiledModel::fromJson(nlohmann::json::parse(R"({
        "delay": true, "fadeInTime": 2, "backColor": [0, 0, 255], "fontFile": "f.ttf", "fontName": "Sans",
        "fontColor": [255, 255, 255], "useBackClr": 1, "duration": 5, "showRect": [0.1, 0.2, 0.3, 0.4],
        "italic": 1, "angle": 45.7, "fadeOutTime": 3, "bold": 1, "shadow": 1, "motion": 2, "alpha": 0.5,
        "level": 1, "motionTime": 1.5, "fontSize": 30, "multiLine": 2, "maxNum": 10, "editable": 1,
        "alignment": "center", "textContent": "hi", "vertical": 1
    })"));
    // The record stores plain values of its own types: true becomes 1, and the angle 45.7 is cut
    // to 45, not rounded.
    EXPECT_EQ(m->textDelay, 1.f);
    EXPECT_EQ(m->textFadeInTime, 2);
    EXPECT_EQ(m->textBackColor, QColor(Qt::blue));
    EXPECT_EQ(m->textFontColor, QColor(Qt::white));
    // Here the list stays as written; it is not turned into edges as the layers' setShowRect does.
    // The alignment stays a word in the same way.
    EXPECT_EQ(m->textShowRect, (QList<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(m->textAngle, 45);
    EXPECT_EQ(m->textMotionTime, 1.5f);
    EXPECT_EQ(m->textAlignment, QStringLiteral("center"));
    EXPECT_EQ(m->textContent, QStringLiteral("hi"));
    EXPECT_EQ(m->textVertical, 1);
    EXPECT_EQ(m->textMaxNum, 10.f);

    // The body reads each entry of "text" into a record and keeps their order.
    const auto body = TextBodyModel::fromJson(nlohmann::json::parse(
        R"({"width": 0.5, "text": [ {"textContent": "a"}, {"textContent": "b"} ], "backgroundArr": ["x"]})"));
    ASSERT_EQ(body->textModelArray.size(), 2);
    EXPECT_EQ(body->textModelArray[1]->textContent, QStringLiteral("b"));
    EXPECT_EQ(body->width, 0.5f);
    EXPECT_EQ(body->backgroundArr, QVariantList{QStringLiteral("x")});
}

// ------------------------------------------------------------------ fuzz findings

TEST(TextTemplateFuzzReplay, EveryKeptInputReadsWithoutCrashing)
{
    // Whatever files lie in this folder are replayed, so a new input is covered by adding its
    // file. With an empty folder the loop has nothing to check.
    const QDir crashes(QStringLiteral(RW_TEST_DATA_DIR "/projectfile/crashes/template"));
    for (const QFileInfo& f : crashes.entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto r = KFSubtitleTemplate::readDescriptionText(file.readAll(), QStringLiteral("/pkg"));
        // An input may read well or fail; both are accepted, but a failure must come with a
        // message.
        if (!r.ok()) {
            EXPECT_FALSE(r.errorMessage.isEmpty()) << f.fileName().toStdString();
        }
        // Whatever the input, a layer's path is either empty or below the package folder.
        for (const auto& layer : r.layers)
            EXPECT_TRUE(layer->filePath.isEmpty() || layer->filePath.startsWith(QStringLiteral("/pkg/")));
    }
}
