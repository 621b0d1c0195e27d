// The export's option lists per container, the settings they reset to, and
// the property-list reader they come through.
#include "KFExportParameters.h"
#include "KFProjectManager.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

namespace {

// The entry behind which a value can be typed. Tests compare against this exact text, since the
// lists hold it as an ordinary title and not as a flag.
const QString kCustom = QStringLiteral("自定义");

// Builds a list in the form a property list's array takes, a QVariantList of strings, so that
// records can be written by hand. The literals are read as UTF-8.
QVariantList strings(std::initializer_list<const char*> items)
{
    QVariantList out;
    for (const char* s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

// The shape lives in the shared project manager and outlasts a test. The destructor puts 16:9 back
// on every way out, a failed ASSERT's early return included, so later tests don't depend on the
// order they run in. It sets 16:9 whatever the shape was before.
struct ShapeGuard {
    ~ShapeGuard() { KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9); }
};

} // namespace

TEST(ExportFormats, CodesNameTheirContainers)
{
    // The position in the array is the format's code, so a new container must be added at its own
    // code, with the loop's bound moved along.
    const char* names[] = {"mp4", "avi", "wmv", "mkv", "mov", "gif", "mp3", "aac", ""};
    for (KFExportFormat f = 0; f <= 8; ++f)
        EXPECT_EQ(KFExportFormatEnum::stringFromFormat(f), QString::fromLatin1(names[f])) << f;
    EXPECT_EQ(KFExportFormatEnum::stringFromFormat(1u << 20), QString());
}

TEST(ExportFormats, EachContainerOffersItsEncodersAndRates)
{
    ShapeGuard guard;
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    // An object of its own rather than the shared one, so nothing chosen here reaches the tests
    // that work on the shared settings.
    KFExportParameterData data(KFExportParameterData::bundledConfig());
    ASSERT_FALSE(data.configDictionary().isEmpty()) << "the bundled option lists are readable";
    const struct {
        KFExportFormat format;
        QStringList vcodec, acodec;
        QString r, b, ab;
    } cases[] = {
        {KFExportFormatMp4, {"h264", "mpeg4"}, {"aac"}, "25", "8000", "128"},
        {KFExportFormatMov, {"h264", "mpeg4"}, {"aac"}, "25", "8000", "128"},
        {KFExportFormatMkv, {"h264", "mpeg4"}, {"aac", "mp3"}, "25", "8000", "128"},
        {KFExportFormatAvi, {"mpeg4"}, {"mp3"}, "25", "8000", "128"},
        {KFExportFormatWmv, {"wmv2"}, {"wmav2"}, "25", "8000", "128"},
        {KFExportFormatGif, {"gif"}, {}, "15", "7000", ""},
        {KFExportFormatMp3, {}, {"mp3"}, "", "", "128"},
        {KFExportFormatAac, {}, {"aac"}, "", "", "128"},
    };
    for (const auto& c : cases) {
        // One object goes through all formats in turn, so each row also checks that nothing is
        // left of the row before: gif follows wmv and must show no sound encoder although wmav2
        // was just loaded.
        data.setParameterArrayWithFormat(c.format);
        const QString name = data.exportFormatString();
        EXPECT_EQ(name, KFExportFormatEnum::stringFromFormat(c.format));
        EXPECT_EQ(data.vcodec, c.vcodec) << name.toStdString();
        EXPECT_EQ(data.acodec, c.acodec) << name.toStdString();
        const KFExportModel& m = data.exportModel;
        // value(0) gives a null string for an empty list, so the same comparison serves formats
        // without a picture or without sound. first() may not be called on an empty list.
        EXPECT_EQ(m.vcodec, c.vcodec.value(0)) << name.toStdString();
        EXPECT_EQ(m.acodec, c.acodec.value(0)) << name.toStdString();
        EXPECT_EQ(m.r, c.r) << name.toStdString();
        EXPECT_EQ(m.b, c.b) << name.toStdString();
        EXPECT_EQ(m.ab, c.ab) << name.toStdString();
        EXPECT_EQ(m.hasVideo(), !c.vcodec.isEmpty()) << name.toStdString();
        EXPECT_EQ(m.hasAudio(), !c.acodec.isEmpty()) << name.toStdString();
        if (c.vcodec.isEmpty()) {
            EXPECT_EQ(m.s(), QString());
            EXPECT_EQ(m.width, 0);
            EXPECT_EQ(m.height, 0);
        } else {
            EXPECT_EQ(m.s(), data.s_169.first());
        }
        if (!c.acodec.isEmpty()) {
            EXPECT_EQ(m.ar, QStringLiteral("44100"));
            EXPECT_EQ(m.ac, QStringLiteral("2"));
        }
        // "自定义" closes the frame rates, bit rates and sizes, and nothing else.
        for (const QStringList* l : {&data.r, &data.b, &data.s_169, &data.s_916, &data.s_43, &data.s_34, &data.s_11,
                                     &data.s_67}) {
            ASSERT_FALSE(l->isEmpty());
            EXPECT_EQ(l->last(), kCustom) << name.toStdString();
            EXPECT_EQ(l->count(kCustom), 1) << name.toStdString();
            // Compared as two truths, this holds both ways: without a picture encoder the custom
            // entry stands alone, and with one there must be at least one real choice before it.
            EXPECT_EQ(l->size() == 1, c.vcodec.isEmpty()) << name.toStdString();
        }
        for (const QStringList* l : {&data.vcodec, &data.acodec, &data.ab, &data.ar, &data.ac})
            EXPECT_FALSE(l->contains(kCustom)) << name.toStdString();
    }
    // The loop ended on aac. Going back to wmv must replace the sound rates rather than add to
    // them.
    data.setParameterArrayWithFormat(KFExportFormatWmv);
    EXPECT_EQ(data.ab, (QStringList{"128", "192"}));
}

TEST(ExportFormats, EveryShapeGetsTheFirstSizeOfItsList)
{
    ShapeGuard guard;
    KFExportParameterData data(KFExportParameterData::bundledConfig());
    // The sizes are the first of each shape's list: 924x1078 is 6 x 154 by 7 x 154. A project
    // without a shape gets the 1:1 size.
    const struct {
        KFAspectRationType shape;
        const char* size;
        int64_t w, h;
    } cases[] = {
        {KFAspectRationType16x9, "1920x1080", 1920, 1080},
        {KFAspectRationType9x16, "1080x1920", 1080, 1920},
        {KFAspectRationType4x3, "1440x1080", 1440, 1080},
        {KFAspectRationType3x4, "1080x1440", 1080, 1440},
        {KFAspectRationType1x1, "1080x1080", 1080, 1080},
        {KFAspectRationType6x7, "924x1078", 924, 1078},
        {KFAspectRationTypeNone, "1080x1080", 1080, 1080},
    };
    for (const auto& c : cases) {
        // The shape comes before the format, because loading the format is what picks the size
        // list and resets the size.
        KFProjectManager::sharedManager().setAspectRationType(c.shape);
        data.setParameterArrayWithFormat(KFExportFormatMp4);
        EXPECT_EQ(data.exportModel.s(), QString::fromLatin1(c.size)) << c.shape;
        EXPECT_EQ(data.exportModel.width, c.w) << c.shape;
        EXPECT_EQ(data.exportModel.height, c.h) << c.shape;
    }
    // A shape never set reads as 0 and counts as unset.
    EXPECT_EQ(&data.sizesForAspect(0.0), &data.s_11);
}

TEST(ExportFormats, RecordsMergeAndCodesWithoutContainerChangeNothing)
{
    ShapeGuard guard;
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    QVariantMap mp4{{"vcodec", strings({"h264"})}, {"s_169", strings({"1280x720"})}, {"b", strings({"5000"})},
                    {"r", strings({"30"})}, {"acodec", strings({"aac"})}, {"ab", strings({"96", "128"})},
                    {"ar", strings({"48000"})}, {"ac", strings({"1"})}};
    // avi lacks "ab" and has an empty 16:9 list.
    QVariantMap avi{{"vcodec", strings({"mpeg4"})}, {"s_169", QVariantList()}, {"acodec", strings({"mp3"})}};
    // The encoder is a plain string here and not an array, and must still read as an empty list.
    QVariantMap mp3{{"vcodec", QString()}, {"acodec", strings({"mp3"})}};
    KFExportParameterData data(QVariantMap{{"mp4", mp4}, {"avi", avi}, {"mp3", mp3}});

    // mp4 has to be loaded first: its sound rates are what avi, which has none, is expected to
    // keep.
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.setParameterArrayWithFormat(KFExportFormatAvi);
    EXPECT_EQ(data.ab, (QStringList{"96", "128"})) << "a key the record lacks keeps the earlier list";
    // The setting is reset even when the list is kept, to the first entry, 96.
    EXPECT_EQ(data.exportModel.ab, QStringLiteral("96"));
    EXPECT_EQ(data.exportModel.vcodec, QStringLiteral("mpeg4"));
    EXPECT_EQ(data.exportModel.s(), kCustom) << "an empty size list leaves only the custom entry";
    // The size's text is now the custom title itself, in which there is no number to read.
    EXPECT_EQ(data.exportModel.width, 0);

    data.setParameterArrayWithFormat(KFExportFormatMp3);
    EXPECT_TRUE(data.vcodec.isEmpty());
    // The mp3 record has no frame rates either, yet here the earlier 30 must go: without a picture
    // encoder the picture's lists shrink to the custom entry, and the rate setting is cleared
    // rather than set to that title.
    EXPECT_EQ(data.r, QStringList{kCustom});
    EXPECT_EQ(data.exportModel.vcodec, QString());
    EXPECT_EQ(data.exportModel.r, QString());
    EXPECT_EQ(data.exportModel.acodec, QStringLiteral("mp3"));

    // A code without a container: only the format name changes.
    const QStringList acodecBefore = data.acodec;
    const QString abBefore = data.exportModel.ab;
    data.setParameterArrayWithFormat(8);
    EXPECT_EQ(data.exportFormatString(), QString());
    EXPECT_EQ(data.acodec, acodecBefore);
    EXPECT_EQ(data.exportModel.ab, abBefore);

    // A missing resource: only the custom entries, no settings.
    KFExportParameterData none{QVariantMap()};
    // The object above is made with braces because QVariantMap() in parentheses would turn the
    // line into a function declaration.
    none.setParameterArrayWithFormat(KFExportFormatMp4);
    EXPECT_EQ(none.b, QStringList{kCustom});
    EXPECT_FALSE(none.exportModel.hasVideo());
    EXPECT_FALSE(none.exportModel.hasAudio());
}

TEST(ExportFormats, PictureSizeTextGivesWidthAndHeight)
{
    // Only a small x separates the sides. Without one, the number the text starts with counts for
    // both, so 1280X720 gives 1280 by 1280. Blanks before a number are skipped, and a negative
    // side passes unbounded.
    const struct {
        const char* text;
        int64_t w, h;
    } cases[] = {
        {"1280x720", 1280, 720}, {"1280", 1280, 1280}, {"1280X720", 1280, 1280}, {"", 0, 0},
        {" 640x 360", 640, 360}, {"自定义", 0, 0},     {"-5x7", -5, 7},
    };
    for (const auto& c : cases) {
        KFExportModel m;
        m.setS(QString::fromUtf8(c.text));
        EXPECT_EQ(m.width, c.w) << c.text;
        EXPECT_EQ(m.height, c.h) << c.text;
        EXPECT_EQ(m.s(), QString::fromUtf8(c.text));
    }
    // Too many digits for 64 bits: the value stops at the largest one instead of wrapping round.
    EXPECT_EQ(KFExportModel::intValue(QStringLiteral("99999999999999999999999")), INT64_MAX);
}

TEST(PropertyLists, ValuesOfEveryKindAndDamagedFilesRefused)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>list</key><array><string>a</string><integer>-3</integer><real>2.5</real><true/><false/></array>
  <key>inner</key><dict><key>x</key><string>y</string></dict>
  <key>empty</key><array/>
</dict></plist>)";
    QString error;
    const QVariantMap m = PropertyList::readData(xml, &error).toMap();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QVariantList list = m.value("list").toList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0], QVariant(QStringLiteral("a")));
    EXPECT_EQ(list[1].toLongLong(), -3);
    EXPECT_DOUBLE_EQ(list[2].toDouble(), 2.5);
    // The type is checked too, since a string "true" would also pass toBool.
    EXPECT_EQ(list[3].typeId(), QMetaType::Bool);
    EXPECT_TRUE(list[3].toBool());
    EXPECT_FALSE(list[4].toBool());
    EXPECT_EQ(m.value("inner").toMap().value("x").toString(), QStringLiteral("y"));
    // An empty array must arrive as a list. A missing key would give an invalid value, which
    // toList would turn into an empty list just the same.
    EXPECT_EQ(m.value("empty").typeId(), QMetaType::QVariantList);

    // In turn: a key without a value, a value without a key, a number that is none, a foreign
    // root, a file cut short, and no data. Each must give an invalid value together with an error
    // text.
    for (const QByteArray& bad : {QByteArray("<plist><dict><key>a</key></dict></plist>"),
                                  QByteArray("<plist><dict><string>a</string></dict></plist>"),
                                  QByteArray("<plist><array><integer>x</integer></array></plist>"),
                                  QByteArray("<html/>"), QByteArray("<plist><dict>"), QByteArray()}) {
        QString e;
        EXPECT_FALSE(PropertyList::readData(bad, &e).isValid()) << bad.constData();
        EXPECT_FALSE(e.isEmpty());
    }
    // 200 arrays, one inside the other and none closed, must be refused as well. The error
    // argument is left out here, as it may be.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 200; ++i)
        deep += "<array>";
    EXPECT_FALSE(PropertyList::readData(deep).isValid());
    EXPECT_TRUE(PropertyList::readDictionary(QStringLiteral("/no/such/file.plist")).isEmpty());
}
