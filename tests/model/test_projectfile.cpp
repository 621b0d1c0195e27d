// The project file: header and lines of a save, the file's exact text,
// reading back, and clean failures on damaged files.
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"

#include "ColorUtils.h"
#include "JsonFields.h"
#include "TestEnv.h"
#include "test_save_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include <sys/stat.h>

namespace {
// Allocations made through operator new on one thread while it counts them:
// how a test tells that a read built nothing of a file before it turned it away.
thread_local bool t_countingAllocations = false;
thread_local std::size_t t_allocations = 0;

struct AllocationCount {
    AllocationCount() { t_allocations = 0, t_countingAllocations = true; }
    ~AllocationCount() { t_countingAllocations = false; }
    std::size_t made() const { return t_allocations; }
};
} // namespace

// Replaces the program's allocation functions (one definition for all of test_model).
void* operator new(std::size_t size)
{
    if (t_countingAllocations)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const QString kDataDir = QStringLiteral(RW_TEST_DATA_DIR "/projectfile");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Compares with a golden file; RW_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const QByteArray& text, const QString& name)
{
    const QString path = kDataDir + QLatin1Char('/') + name;
    if (qEnvironmentVariableIntValue("RW_UPDATE_GOLDEN") == 1) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return;
    }
    const QByteArray golden = readAll(path);
    ASSERT_FALSE(golden.isEmpty()) << "missing golden file " << path.toStdString();
    EXPECT_EQ(text.toStdString(), golden.toStdString()) << "differs from " << path.toStdString();
}

nlohmann::json parseJson(const QByteArray& text)
{
    return nlohmann::json::parse(text.constData(), text.constData() + text.size());
}

KFPVEMaterialModelPtr item(uint64_t start = 0)
{
    auto m = std::make_shared<KFPVEMaterialModel>();
    m->FilePath = QStringLiteral("\\Users\\me\\a.mp4");
    m->StartTimeLine = start;
    return m;
}

// Fixed machine facts, so that the text does not depend on the machine.
void pinMachineFacts(KFProjectModel& p)
{
    p.DisplayDevice = QStringLiteral("Test GPU");
    p.OperatingSystem = QStringLiteral("TestOS 1.0");
    p.ProjectVer = QStringLiteral("0.1.0");
    p.ScreenWidth = 1920;
    p.ScreenHeight = 1080;
}

// A project that exercises every value form of the format.
KFProjectModelPtr sampleProject()
{
    auto video = std::make_shared<KFPVEMaterialModel>();
    video->MaterialPath = QStringLiteral("/Users/me/rev/1.mp4");
    video->FilePath = QStringLiteral("\\Users\\me\\视频\\a.mp4");
    video->MaterialCover = QStringLiteral("\\Users\\me\\a.jpg");
    video->strDisplayText = QString::fromUtf8("\xe8\xa7\x86\xe9\xa2\x91"); // 视频: U+89C6 U+9891
    video->HasAudioTrack = true;
    video->StartTimeLine = 0;
    video->TotalTime = 10000000;
    video->EndTimeLine = 10000000;
    video->StartCutTime = 500000;
    video->EndCutTime = 4500000;
    video->Trans = std::make_shared<KFPVETransitionModel>();
    video->Trans->TransFile = QStringLiteral("*transition\\fade\\config.json");
    video->Trans->TransCover = QStringLiteral("*transition\\fade\\cover.png");
    video->Trans->strDisplayText = QStringLiteral("Fade");
    video->Trans->strMaterialType = QStringLiteral("image");
    KFPVE::setTransitionTimes(*video->Trans, 4.5);
    video->Width = 1920;
    video->Height = 1080;
    video->rcMediaPos = {0.f, 1.f, 0.25f, 0.75f};
    video->Speed = 1.5;
    video->ReversePlay = true;
    video->ReverseFile = QStringLiteral("/Users/me/rev/1.mp4");
    video->Angle = 90;
    video->HFlip = true;
    video->VideoTransparency = 0.8f;
    video->bkType = 1;
    video->bkImage = QStringLiteral("/Users/me/bg.png");
    video->bkColor = uint64_t(kf::decimalBGRIntValue(QColor(0x10, 0x20, 0x30)));
    video->Contrast = -20;
    video->BeautyThinFace = 40;
    video->Vignette = 10;
    video->MediaBlend = 3;
    video->MediaMask = KFPVE::maskReference(QStringLiteral("heart"));
    video->MA_StartTime = 0;
    video->MA_DurationTime = 1500000;
    video->MA_Config = QStringLiteral("*mediaAnimate\\12\\config.json");
    video->MA_EndAnimation = 2000000;
    video->Volume = 0.5f;
    video->FadeIn = 1000000;
    video->AudioNsLevel = -3;
    video->rcCrop = {0.1f, 0.9f, 0.1f, 0.9f};
    video->Scale.append({0.1f, 0.6f, 0.2f, 0.7f, 1000000, 3000000});
    video->MosaicList.append({0.2f, 0.4f, 0.2f, 0.4f});
    video->DelogoList.append({0.f, 0.1f, 0.8f, 1.f});

    auto title = std::make_shared<KFPVEMaterialModel>();
    title->FilePath = QStringLiteral("*text\\7\\config.json");
    title->strDisplayText = QString::fromUtf8("Caf\xc3\xa9 \xe3\x81\x8b"); // é and a kana stay UTF-8
    title->StartTimeLine = 2000000;
    title->Speed = 1;
    title->VideoTransparency = 1;
    title->Volume = 1;
    auto text = std::make_shared<KFPVETextModel>();
    text->rcTextPos = {0.2f, 0.4f, 0.1f, 0.9f};
    text->TextType = 0;
    text->FontName = QStringLiteral("PingFang SC");
    text->Text = QStringLiteral("a\nb");
    text->TextColor = uint64_t(kf::decimalBGRIntValue(QColor(255, 0, 0)));
    text->FontSize = 48;
    text->Bold = 1;
    text->TextAlignment = 1;
    text->Transpancy = 1;
    text->TextAngle = -12.5;
    text->StrokeColor = 16711680;
    text->ShadowColor = 0;
    text->Animation = 4;
    text->MotionTime = 2;
    auto block = std::make_shared<KFPVETextModel>();
    block->TextType = 1;
    block->clrRect = 255;
    title->TextParam = {text, block};

    ProjectFileWriter::Header header;
    header.aspectRationType = 0;
    header.totalTime = 10000000;
    header.seekTime = 2500000;
    auto project = ProjectFileWriter::buildProjectModel(header, {{0, {video}}, {2, {title}}, {5, {}}});
    pinMachineFacts(*project);
    return project;
}

} // namespace

// ------------------------------------------------------------------ header and lines

TEST(ProjectFileHeader, LinesAndCountsFollowTheTracks)
{
    struct Case {
        const char* name;
        QList<ProjectFileWriter::Track> tracks;
        QList<std::pair<uint64_t, int64_t>> lines; // LineType, LineIndex
        int64_t pip, text, filter, overlay, music;
    };
    const QList<Case> cases = {
        {"no items still counts every track", {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}, {5, {}}}, {}, 1, 1, 1, 1, 2},
        {"two adjacent text tracks", {{2, {item()}}, {2, {item()}}}, {{1, 0}, {1, 1}}, 0, 2, 0, 0, 0},
        {"text, picture-in-picture, text", {{2, {item()}}, {1, {item()}}, {2, {item()}}}, {{1, 0}, {6, 0}, {1, 0}}, 1, 2, 0, 0, 0},
        {"empty text track before a text track", {{2, {}}, {2, {item()}}}, {{1, 1}}, 0, 2, 0, 0, 0},
        {"main, empty pip, music", {{0, {item()}}, {1, {}}, {5, {item()}}}, {{0, 0}, {4, 0}}, 1, 0, 0, 0, 1},
        {"every kind once", {{0, {item()}}, {1, {item()}}, {2, {item()}}, {3, {item()}}, {4, {item()}}, {5, {item()}}},
         {{0, 0}, {6, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = ProjectFileWriter::buildProjectModel({}, c.tracks);
        ASSERT_EQ(p->TimeLine.size(), c.lines.size());
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(p->TimeLine[i]->LineType, c.lines[i].first) << "line " << i;
            EXPECT_EQ(p->TimeLine[i]->LineIndex, c.lines[i].second) << "line " << i;
            EXPECT_TRUE(p->TimeLine[i]->Used);
            for (const auto& m : p->TimeLine[i]->MaterialList)
                EXPECT_EQ(m->MaterialType, c.lines[i].first);
        }
        EXPECT_EQ(p->PictureInVideoCount, c.pip);
        EXPECT_EQ(p->TextCount, c.text);
        EXPECT_EQ(p->FilterCount, c.filter);
        EXPECT_EQ(p->OverlayCount, c.overlay);
        EXPECT_EQ(p->MusicCount, c.music);
        EXPECT_EQ(p->AduioTextCount, 0);
    }
}

TEST(ProjectFileHeader, HeaderFactsAndArchiveZoom)
{
    ProjectFileWriter::Header h;
    h.aspectRationType = 2;
    h.totalTime = 12345678;
    h.seekTime = 42;
    auto saved = ProjectFileWriter::buildProjectModel(h, {});
    EXPECT_EQ(saved->AspectRation, 2);
    EXPECT_EQ(saved->TotalTime, 12345678);
    EXPECT_EQ(saved->SeekTime, 42);
    EXPECT_EQ(saved->TimeZoom, 0);
    EXPECT_FALSE(saved->OperatingSystem.isEmpty());
    EXPECT_TRUE(saved->OpenGLVer.isNull());
    EXPECT_TRUE(saved->TimeLine.isEmpty());
    // The screen is what the header was handed, never read by the writer itself.
    EXPECT_EQ(saved->ScreenWidth, 0);
    EXPECT_EQ(saved->ScreenHeight, 0);
    h.screen = QSize(2560, 1440);
    EXPECT_EQ(ProjectFileWriter::buildProjectModel(h, {})->ScreenWidth, 2560);
    EXPECT_EQ(ProjectFileWriter::buildProjectModel(h, {})->ScreenHeight, 1440);
    // An empty TimeLine is still written, OpenGLVer never is.
    const QByteArray text = ProjectFileWriter::toText(*saved);
    EXPECT_TRUE(text.contains("\"TimeLine\":[]"));
    EXPECT_FALSE(text.contains("OpenGLVer"));

    h.isArchive = true;
    EXPECT_EQ(ProjectFileWriter::buildProjectModel(h, {})->TimeZoom, 360);
}

// ------------------------------------------------------------------ the text

TEST(ProjectFileText, GoldenProjectAndTheFormsItCarries)
{
    const QByteArray text = ProjectFileWriter::toText(*sampleProject());
    expectGolden(text, QStringLiteral("sample.pve"));

    // Paths: each separator a JSON-escaped backslash, no escaped slashes.
    EXPECT_TRUE(text.contains(R"("FilePath":"\\Users\\me\\视频\\a.mp4")"));
    EXPECT_TRUE(text.contains(R"("ReverseFile":"/Users/me/rev/1.mp4")"));
    EXPECT_FALSE(text.contains("\\/"));
    // Every name and text as UTF-8, Chinese too: a search of the file finds what was typed.
    EXPECT_TRUE(text.contains(R"("strDisplayText":"视频")"));
    EXPECT_TRUE(text.contains("\"strDisplayText\":\"Caf\xc3\xa9 \xe3\x81\x8b\""));
    EXPECT_FALSE(text.contains("\\u"));
    // A line break in a caption is the escape pair for CR LF.
    EXPECT_TRUE(text.contains(R"("Text":"a\r\nb")"));
    // Blue-green-red colours: red is 255, blue 16711680.
    EXPECT_TRUE(text.contains(R"("TextColor":255,)"));
    EXPECT_TRUE(text.contains(R"("bkColor":3153936,)")); // 0x30 * 65536 + 0x20 * 256 + 0x10
    EXPECT_TRUE(text.contains(R"("MediaMask":"|Images\\MediaMask\\detail\\heart.png")"));
    // The transition of a clip whose out point is 4.5 s starts at 3.5 s.
    EXPECT_TRUE(text.contains(R"("StartTimeLine":3500000,"EndTimeLine":4500000})"));

    // What a JSON reader sees.
    const auto doc = parseJson(text);
    const auto& m = doc["TimeLine"][0]["MaterialList"][0];
    const std::string filePath = m["FilePath"].get<std::string>();
    EXPECT_EQ(filePath.rfind("\\Users", 0), 0u);
    EXPECT_EQ(doc["TimeLine"][1]["MaterialList"][0]["TextParam"][0]["Text"].get<std::string>(), "a\r\nb");
    EXPECT_EQ(m.size(), 64u); // all 65 keys of an item but TextParam (it has no text layers)
    EXPECT_TRUE(m.contains("Trans"));
    EXPECT_EQ(doc["TimeLine"][1]["MaterialList"][0]["TextParam"][0].size(), 28u);
}

// A file written with Chinese characters as \u escapes (as earlier versions did)
// reads to the same project, and is written back as UTF-8.
TEST(ProjectFileText, EscapedTextOfEarlierFilesReadsTheSame)
{
    const QByteArray escaped = readAll(kDataDir + QStringLiteral("/escaped.pve"));
    ASSERT_TRUE(escaped.contains("\\u89c6"));
    const auto read = ProjectFileReader::parse(escaped);
    ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
    EXPECT_EQ(read.model->TimeLine[0]->MaterialList[0]->strDisplayText, QStringLiteral("视频"));
    EXPECT_EQ(ProjectFileWriter::toText(*read.model).toStdString(),
              ProjectFileWriter::toText(*sampleProject()).toStdString());
}

TEST(ProjectFileText, WriteReadWriteGivesTheSameText)
{
    const QByteArray first = ProjectFileWriter::toText(*sampleProject());
    const auto read = ProjectFileReader::parse(first);
    ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
    const QByteArray second = ProjectFileWriter::toText(*read.model);
    EXPECT_EQ(second.toStdString(), first.toStdString());

    // Values come back decoded.
    const auto& video = read.model->TimeLine[0]->MaterialList[0];
    EXPECT_EQ(video->FilePath, QStringLiteral("\\Users\\me\\视频\\a.mp4"));
    EXPECT_EQ(video->rcMediaPos, (KFPVERect{0.f, 1.f, 0.25f, 0.75f}));
    EXPECT_FLOAT_EQ(video->VideoTransparency, 0.8f);
    EXPECT_EQ(video->BeautyThinFace, 40);
    EXPECT_EQ(video->AudioNsLevel, -3);
    ASSERT_TRUE(video->Trans);
    EXPECT_EQ(video->Trans->StartTimeLine, 3500000u);
    EXPECT_EQ(KFPVE::maskNameFromReference(video->MediaMask), QStringLiteral("heart"));
    const auto& text = read.model->TimeLine[1]->MaterialList[0]->TextParam[0];
    EXPECT_EQ(text->Text, QStringLiteral("a\r\nb"));
    EXPECT_DOUBLE_EQ(text->TextAngle, -12.5);
}

TEST(ProjectFileText, AnyCharacterKeepsTheFileValid)
{
    // Characters that a plain backslash-stripping pass would break.
    const QList<QString> texts = {
        QStringLiteral("say \"hi\""),
        QStringLiteral("C:\\dir\\"),
        QStringLiteral("tab\there"),
        QString(QChar(1)) + QStringLiteral("ctl") + QChar(0x1f) + QChar(0x7f),
        QStringLiteral("lone CR\rhere"),
        QStringLiteral("CRLF\r\nand LF\n"),
        QStringLiteral("\\u4e2d literal"),
        QStringLiteral("emoji \U0001F600 and 一 (U+4E00) and 中"),
        QStringLiteral("/slashes/"),
        QString(),
        QStringLiteral(""),
    };
    for (const QString& s : texts) {
        SCOPED_TRACE(s.toStdString());
        auto m = item();
        m->FilePath = s;
        m->strDisplayText = s;
        m->ReverseFile = s;
        m->MediaMask = s;
        auto t = std::make_shared<KFPVETextModel>();
        t->Text = s;
        t->FontName = s;
        m->TextParam = {t};
        auto p = ProjectFileWriter::buildProjectModel({}, {{2, {m}}});
        const QByteArray first = ProjectFileWriter::toText(*p);
        ASSERT_NO_THROW(parseJson(first)) << first.toStdString();
        const auto read = ProjectFileReader::parse(first);
        ASSERT_TRUE(read.ok());
        const auto& rm = read.model->TimeLine[0]->MaterialList[0];
        // Plain texts come back exactly; texts with CJK escapes keep their
        // characters and hold every line break as CR LF.
        EXPECT_EQ(rm->ReverseFile, s);
        EXPECT_EQ(rm->ReverseFile.isNull(), s.isNull());
        EXPECT_EQ(rm->MediaMask, s);
        QString crlf = s;
        crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        EXPECT_EQ(rm->TextParam[0]->Text, crlf);
        EXPECT_EQ(rm->FilePath, crlf);
        EXPECT_EQ(ProjectFileWriter::toText(*read.model).toStdString(), first.toStdString());
    }
}

TEST(ProjectFileText, UnwritableNumbersAndLoneSurrogatesStayValid)
{
    auto m = item();
    m->Speed = std::numeric_limits<double>::quiet_NaN();
    m->MA_StartTime = std::numeric_limits<double>::infinity();
    m->VideoTransparency = -0.0f;
    m->Volume = std::numeric_limits<float>::max();
    m->strDisplayText = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    const QByteArray text = ProjectFileWriter::toText(*ProjectFileWriter::buildProjectModel({}, {{0, {m}}}));
    ASSERT_NO_THROW(parseJson(text));
    const auto read = ProjectFileReader::parse(text);
    ASSERT_TRUE(read.ok());
    const auto& rm = read.model->TimeLine[0]->MaterialList[0];
    EXPECT_EQ(rm->Speed, 0);
    EXPECT_EQ(rm->MA_StartTime, 0);
    EXPECT_EQ(rm->Volume, std::numeric_limits<float>::max());
    EXPECT_EQ(rm->strDisplayText, QStringLiteral("x\uFFFDy"));
}

TEST(ProjectFileText, AbsentMaskIsNotWritten)
{
    auto m = item();
    m->MediaMask = KFPVE::maskReference(QString());
    const QByteArray text = ProjectFileWriter::toText(*ProjectFileWriter::buildProjectModel({}, {{0, {m}}}));
    EXPECT_FALSE(text.contains("MediaMask"));
    EXPECT_FALSE(text.contains("(null)"));

    struct Case { const char* ref; const char* name; };
    const Case cases[] = {
        {"", ""},
        {"(null)", ""},
        {"|Images\\MediaMask\\detail\\(null).png", ""},
        {"|Images\\MediaMask\\detail\\heart.png", "heart"},
        {"|Images/MediaMask/detail/star.v2.png", "star"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KFPVE::maskNameFromReference(QString::fromUtf8(c.ref)), QString::fromUtf8(c.name)) << c.ref;
    EXPECT_TRUE(KFPVE::maskReference(QStringLiteral("(null)")).isNull());
}

TEST(ProjectFileText, SecondsToMicrosecondsRoundAndNeverWrap)
{
    struct Case { double seconds; uint64_t unsignedUs; int64_t signedUs; };
    const Case cases[] = {
        {0.0, 0, 0},
        {1.2345678, 1234568, 1234568},  // to the nearest microsecond
        {1.2345674, 1234567, 1234567},
        {1.005, 1005000, 1005000},      // 1004999.9999999999 µs in binary: not dropped to 1004999
        {-0.5, 0, -500000},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {1e300, std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::max()},
        {-1e300, 0, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KFPVE::secondsToUnsignedMicros(c.seconds), c.unsignedUs) << c.seconds;
        EXPECT_EQ(KFPVE::secondsToSignedMicros(c.seconds), c.signedUs) << c.seconds;
    }
    // A transition on a clip whose out point is under one second starts at 0.
    KFPVETransitionModel t;
    KFPVE::setTransitionTimes(t, 0.4);
    EXPECT_EQ(t.StartTimeLine, 0u);
    EXPECT_EQ(t.EndTimeLine, 400000u);
}

// The playhead's frame grid: any number of steps lands on frame / fps exactly,
// so the time saved (µs) is the frame's, and back again gives 0.
TEST(FrameGrid, StepsLandOnTheFrameTimesWithoutDrift)
{
    const double ntsc = 30000.0 / 1001.0;
    struct Case {
        double fps;
        int steps;
    };
    const Case cases[] = {{25, 1270}, {25, 1257}, {30, 1520}, {ntsc, 1523}, {24, 1219}, {60, 7201}, {23.976, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.steps << " steps");
        double t = 0;
        for (int i = 0; i < c.steps; ++i)
            t = KFPVE::frameStepTime(t, c.fps, 1);
        EXPECT_EQ(t, c.steps / c.fps);
        EXPECT_EQ(KFPVE::secondsToSignedMicros(t), std::llround(c.steps * 1e6 / c.fps));
        EXPECT_EQ(KFPVE::frameStepTime(0, c.fps, c.steps), t);
        for (int i = 0; i < c.steps; ++i)
            t = KFPVE::frameStepTime(t, c.fps, -1);
        EXPECT_EQ(t, 0.0);
    }
}

TEST(FrameGrid, TimesOffTheGridAndRates)
{
    struct Case {
        double seconds, fps;
        int frames;
        double expected;  // a frame number
    };
    const Case cases[] = {
        // Between frames 12 (0.48) and 13 (0.52): the first step takes the next in its direction.
        {0.5, 25, 1, 13}, {0.5, 25, -1, 12}, {0.5, 25, 3, 15}, {0.5, 25, 0, 13},
        // A microsecond, or single precision, off a frame stands on it.
        {50.799999, 25, 1, 1271}, {50.799999, 25, -1, 1269}, {double(float(50.8)), 25, 0, 1270},
        {50.280001, 25, -1, 1256}, {1.0 / 30 + 1e-6, 30, 1, 2},
        // No rate, or none that is a rate, counts as 30.
        {1.0, 0, 1, 31}, {1.0, -25, -1, 29}, {1.0, std::nan(""), 1, 31},
    };
    for (const Case& c : cases) {
        const double fps = std::isfinite(c.fps) && c.fps > 0 ? c.fps : 30.0;
        EXPECT_EQ(KFPVE::frameStepTime(c.seconds, c.fps, c.frames), c.expected / fps)
            << c.seconds << " s at " << c.fps << ", " << c.frames;
    }
    // The second's step keeps to the grid of a rate that is not whole.
    const double ntsc = 30000.0 / 1001.0;
    double t = 0;
    for (int i = 0; i < 50; ++i)
        t = KFPVE::nearestFrameTime(t + 1.0, ntsc);
    EXPECT_EQ(t, 1500 / ntsc);
    EXPECT_EQ(KFPVE::nearestFrameTime(50.799999, 25), 50.8);
}

TEST(ProjectFileText, ColourAlphaIsNotStored)
{
    auto m = item();
    m->bkColor = uint64_t(kf::decimalBGRIntValue(QColor(255, 0, 0, 128)));
    const auto read = ProjectFileReader::parse(ProjectFileWriter::toText(*ProjectFileWriter::buildProjectModel({}, {{0, {m}}})));
    ASSERT_TRUE(read.ok());
    const QColor back = kf::colorWithDecimalBGRValue(read.model->TimeLine[0]->MaterialList[0]->bkColor);
    EXPECT_EQ(back, QColor(255, 0, 0));
    EXPECT_EQ(back.alpha(), 255);
}

// ------------------------------------------------------------------ reading

TEST(ProjectFileRead, LinesAreRenumberedAndOrdered)
{
    const QString path = rwtest::makeTempDir() + QStringLiteral("/order.pve");
    QFile::copy(kDataDir + QStringLiteral("/order.pve"), path);
    const auto r = ProjectFileReader::readFile(path);
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    // In the file: LineType 4, 0, 1, 5 (empty), 6 index 1, 6 index 0.
    QList<std::pair<uint64_t, QString>> got;
    for (const auto& l : r.model->TimeLine)
        got.append({l->LineType, l->MaterialList.value(0) ? l->MaterialList[0]->strDisplayText : QString()});
    const QList<std::pair<uint64_t, QString>> want = {
        {0, QStringLiteral("main")}, {1, QStringLiteral("pip0")}, {1, QStringLiteral("pip1")},
        {2, QStringLiteral("text")}, {5, QStringLiteral("music")}, {6, QString()},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.model->AspectRation, 1);
}

// Valid JSON that holds no project is not opened as an empty one: a save would
// then write an empty project over the user's file.
TEST(ProjectFileRead, NonObjectTopLevelIsRefusedAsDamaged)
{
    for (const char* text : {"3", "[]", "\"x\"", "null", " true "}) {
        SCOPED_TRACE(text);
        const auto r = ProjectFileReader::parse(QByteArray(text));
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.errorMessage.contains(QStringLiteral("damaged"))) << r.errorMessage.toStdString();
    }
    EXPECT_FALSE(ProjectFileReader::readFile(kDataDir + QStringLiteral("/number-top-level.pve")).ok());
    // An object without lines is a project without items.
    const auto r = ProjectFileReader::parse(QByteArray("{}"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.model->TimeLine.isEmpty());
}

TEST(ProjectFileRead, DamagedFilesFailWithAMessage)
{
    const QByteArray good = readAll(kDataDir + QStringLiteral("/sample.pve"));
    ASSERT_FALSE(good.isEmpty());
    QList<std::pair<std::string, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"blank", QByteArray("  \n\t")},
        {"open brace", QByteArray("{")},
        {"trailing garbage", good + "x"},
        {"not JSON", QByteArray("PK\x03\x04 zip file")},
        {"bad UTF-8", QByteArray("{\"DisplayDevice\":\"\xff\xfe\"}")},
        {"lone surrogate escape", QByteArray(R"({"DisplayDevice":"\ud800"})")},
        {"NUL inside", QByteArray("{\"a\":1}\0{", 9)},
        {"deep nesting", QByteArray(100000, '[')},
    };
    for (int cut : {1, 100, int(good.size() / 2), int(good.size() - 1)})
        cases.append({"cut at " + std::to_string(cut), good.left(cut)});
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const auto r = ProjectFileReader::parse(text);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.errorMessage.isEmpty());
    }
    const auto missing = ProjectFileReader::readFile(rwtest::makeTempDir() + QStringLiteral("/none.pve"));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.errorMessage.contains(QStringLiteral("none.pve")));
}

// Only a regular file is read: opening a named pipe waits for a writer that never comes,
// and a device answers without end, so either would hold the open for good.
TEST(ProjectFileRead, PathsThatAreNotFilesAreRefusedAtOnce)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("notfiles"));
    const QString pipe = dir + QStringLiteral("/pipe.pve");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = dir + QStringLiteral("/link.pve");
    ASSERT_TRUE(QFile::link(pipe, link));
    const QString folder = dir + QStringLiteral("/folder.pve");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {pipe, link, QStringLiteral("/dev/zero"), folder}) {
        SCOPED_TRACE(path.toStdString());
        auto read = std::make_shared<std::promise<ProjectFileReader::Result>>();
        auto answer = read->get_future();
        std::thread([read, path] { read->set_value(ProjectFileReader::readFile(path)); }).detach();
        // A hang check only: the refusal is immediate.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto r = answer.get();
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.errorMessage.contains(QDir::toNativeSeparators(path))) << r.errorMessage.toStdString();
    }
}

// A file whose structure is not a project's is refused, and the message says where
// and what: never a list, record or field read as empty.
TEST(ProjectFileRead, WrongStructureTimesAndCountsAreRefusedNamingThePlace)
{
    // One line holding the given item (an object's text).
    auto withItem = [](const QByteArray& item) {
        return QByteArray(R"({"TimeLine":[{"LineType":0,"MaterialList":[{"FilePath":"\\a.png"},)") + item + "]}]}";
    };
    const uint64_t limit = KFPVE::kMaxTimeMicros;
    struct Case {
        const char* name;
        QByteArray text;
        QStringList said; // parts of the message
    };
    const QList<Case> cases = {
        {"lines not a list", R"({"TimeLine":"x"})", {"damaged", "\"TimeLine\" is not a list"}},
        {"a line not a record", R"({"TimeLine":[{}, 7]})", {"damaged", "entry 2 of \"TimeLine\" is not a record"}},
        {"items not a list", R"({"TimeLine":[{"MaterialList":3}]})", {"track 1", "\"MaterialList\" is not a list"}},
        {"an item not a record", withItem(R"("clip")"), {"track 1", "entry 2 of \"MaterialList\" is not a record"}},
        {"line type a text", R"({"TimeLine":[{"LineType":"0"}]})", {"track 1", "\"LineType\" is not a number"}},
        // A line of an unknown kind is not left out: a save would delete it with its items.
        {"line of an unknown kind", R"({"TimeLine":[{"LineType":0},{"LineType":99,"MaterialList":[{}]}]})",
         {"damaged", "track 2", "\"LineType\" 99 is not a kind of track"}},
        {"line kind 7", R"({"TimeLine":[{"LineType":7}]})", {"track 1", "\"LineType\" 7 "}},
        {"line kind never wrapped to 0", R"({"TimeLine":[{"LineType":18446744073709551615}]})",
         {"track 1", "\"LineType\" 18446744073709551615 "}},
        {"header field a text", R"({"AspectRation":"wide"})", {"header", "\"AspectRation\" is not a number"}},
        {"file a list", withItem(R"({"strDisplayText":"b","FilePath":["x"]})"), {"item 2 of track 1 (b)", "\"FilePath\" is not a text"}},
        {"start a text", withItem(R"({"strDisplayText":"clip two","StartTimeLine":"5"})"),
         {"item 2 of track 1 (clip two)", "\"StartTimeLine\" is not a number"}},
        {"speed a text", withItem(R"({"FilePath":"\\v\\c.mp4","Speed":"fast"})"), {"(c.mp4)", "\"Speed\" is not a number"}},
        {"placement a list", withItem(R"({"rcMediaPos":[1,2]})"), {"item 2 of track 1", "\"rcMediaPos\" is not a record"}},
        {"placement side a text", withItem(R"({"rcCrop":{"Top":"0"}})"), {"\"rcCrop\" of item 2", "\"Top\" is not a number"}},
        {"transition a text", withItem(R"({"Trans":"none"})"), {"\"Trans\" is not a record"}},
        {"zooms a record", withItem(R"({"Scale":{"Top":1}})"), {"\"Scale\" is not a list"}},
        {"a mosaic not a record", withItem(R"({"MosaicList":[{"Top":0.5},3]})"), {"entry 2 of \"MosaicList\" is not a record"}},
        {"layer text a number", withItem(R"({"TextParam":[{"TextType":0,"Text":5}]})"),
         {"entry 1 of \"TextParam\" of item 2 of track 1", "\"Text\" is not a text"}},
        {"start at 9.2e18 µs", withItem(R"({"strDisplayText":"far","StartTimeLine":9223372036854775807})"),
         {"(far)", "\"StartTimeLine\"", "9223372036854775807", "10000 hours"}},
        {"out point 1e300", withItem(R"({"EndCutTime":1e300})"), {"\"EndCutTime\"", "beyond"}},
        {"negative in point", withItem(R"({"StartCutTime":-5})"), {"\"StartCutTime\" is negative"}},
        {"just beyond", withItem(QByteArray(R"({"TotalTime":)") + QByteArray::number(qulonglong(limit + 1)) + "}"),
         {"\"TotalTime\"", "beyond"}},
        {"ends beyond", withItem((R"({"strDisplayText":"slow","StartTimeLine":)" + std::to_string(limit - 1000000)
                                  + R"(,"EndCutTime":1000000,"Speed":0.5})").c_str()),
         {"(slow)", "ends 10000.0002 hours into the timeline"}},
        // The hour shown lies beyond the limit, however little the item does.
        {"ends 1 µs beyond", withItem((R"({"StartTimeLine":)" + std::to_string(limit - 1)
                                       + R"(,"EndCutTime":2,"Speed":1})").c_str()),
         {"ends 10000.0000000002 hours into the timeline"}},
        // A key of the format that comes twice: which value was meant cannot be told.
        {"timeline twice, the last empty",
         R"({"TimeLine":[{"LineType":0,"MaterialList":[{"FilePath":"\\a.png"}]}],"TimeLine":[]})",
         {"the project's header", "\"TimeLine\" appears more than once"}},
        {"line type twice", R"({"TimeLine":[{"LineType":0,"LineType":1}]})", {"track 1", "\"LineType\" appears"}},
        {"speed twice", withItem(R"({"strDisplayText":"b","Speed":1,"Speed":2})"),
         {"item 2 of track 1 (b)", "\"Speed\" appears more than once"}},
        {"transition file twice", withItem(R"({"Trans":{"TransFile":"*a","TransFile":"*b"}})"),
         {"\"Trans\" of item 2", "\"TransFile\" appears"}},
        {"crop side twice", withItem(R"({"rcCrop":{"Top":0,"Top":0.5}})"), {"\"rcCrop\" of item 2", "\"Top\" appears"}},
        {"zoom time twice", withItem(R"({"Scale":[{"Left":0},{"EndTimeLine":1,"EndTimeLine":2}]})"),
         {"entry 2 of \"Scale\" of item 2", "\"EndTimeLine\" appears"}},
        {"layer place side twice", withItem(R"({"TextParam":[{"rcTextPos":{"Right":1,"Right":1}}]})"),
         {"\"rcTextPos\" of entry 1 of \"TextParam\"", "\"Right\" appears"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ProjectFileReader::parse(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled);
        for (const QString& part : c.said)
            EXPECT_TRUE(r.errorMessage.contains(part)) << r.errorMessage.toStdString() << " lacks " << part.toStdString();
    }

    // Beyond the counts a project may hold: refused before the text is parsed.
    const auto lines = ProjectFileReader::parse(saveopen::manyRecords(KFPVE::kMaxProjectLines + 1, 0));
    EXPECT_FALSE(lines.ok());
    EXPECT_TRUE(lines.errorMessage.contains(QRegularExpression(QStringLiteral("more than 1,?000 tracks"))))
        << lines.errorMessage.toStdString();
    const auto items = ProjectFileReader::parse(saveopen::manyRecords(2, KFPVE::kMaxProjectItems / 2 + 1));
    EXPECT_FALSE(items.ok());
    EXPECT_TRUE(items.errorMessage.contains(QRegularExpression(QStringLiteral("more than 100,?000 items"))))
        << items.errorMessage.toStdString();
    // Regions and text layers beyond what a clip or a project may hold: refused
    // as too large while the text is parsed, naming the item; at the bound, read.
    auto listOf = [](qsizetype n, const QByteArray& entry) {
        QByteArray out = "[";
        for (qsizetype i = 0; i < n; ++i)
            out += (i ? "," : "") + entry;
        return out + "]";
    };
    const QByteArray rect = R"({"Top":0,"Bottom":1,"Left":0,"Right":1})";
    const struct {
        const char* key;
        qsizetype bound;
        QByteArray entry;
        const char* what;
    } lists[] = {
        {"Scale", KFPVE::kMaxRegionsPerClip, R"({"StartTimeLine":0,"EndTimeLine":1})", "zoom regions"},
        {"MosaicList", KFPVE::kMaxRegionsPerClip, rect, "mosaic regions"},
        {"DelogoList", KFPVE::kMaxRegionsPerClip, rect, "logo-removal regions"},
        {"TextParam", KFPVE::kMaxTextLayersPerClip, R"({"TextType":0})", "text layers"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.key);
        auto clip = [&](qsizetype n) { return withItem("{\"" + QByteArray(l.key) + "\":" + listOf(n, l.entry) + "}"); };
        EXPECT_TRUE(ProjectFileReader::parse(clip(l.bound)).ok());
        const auto over = ProjectFileReader::parse(clip(l.bound + 1));
        EXPECT_FALSE(over.ok());
        EXPECT_TRUE(over.errorMessage.contains(QStringLiteral("too large")) && over.errorMessage.contains(QStringLiteral("item 2 of track 1"))
                    && over.errorMessage.contains(QRegularExpression(QStringLiteral("more than 1,?000 ") + QLatin1String(l.what))))
            << over.errorMessage.toStdString();
    }
    // The project's bound, reached by clips that each keep within theirs.
    auto spread = [&](qsizetype regions) {
        QByteArray items;
        for (qsizetype left = regions; left > 0; left -= KFPVE::kMaxRegionsPerClip)
            items += (items.isEmpty() ? "{\"MosaicList\":" : ",{\"MosaicList\":")
                   + listOf(std::min(left, KFPVE::kMaxRegionsPerClip), rect) + "}";
        return "{\"TimeLine\":[{\"LineType\":0,\"MaterialList\":[" + items + "]}]}";
    };
    EXPECT_TRUE(ProjectFileReader::parse(spread(KFPVE::kMaxProjectRegions)).ok());
    const auto regions = ProjectFileReader::parse(spread(KFPVE::kMaxProjectRegions + 1));
    EXPECT_FALSE(regions.ok());
    EXPECT_TRUE(regions.errorMessage.contains(QRegularExpression(QStringLiteral("more than 20,?000 regions and text layers"))))
        << regions.errorMessage.toStdString();
    // What the reader would refuse, the writer does not write: the file there stays.
    const QString written = rwtest::makeTempDir(QStringLiteral("bounds")) + QStringLiteral("/p.pve");
    KFProjectModel model;
    model.TimeLine.append(std::make_shared<KFPVETimeLineModel>());
    model.TimeLine[0]->MaterialList.append(item());
    model.TimeLine[0]->MaterialList[0]->Scale.resize(KFPVE::kMaxRegionsPerClip);
    EXPECT_TRUE(ProjectFileWriter::writeFile(written, model));
    model.TimeLine[0]->MaterialList[0]->Scale.resize(KFPVE::kMaxRegionsPerClip + 1);
    QString refusal;
    EXPECT_FALSE(ProjectFileWriter::writeFile(written, model, &refusal));
    EXPECT_TRUE(refusal.contains(QStringLiteral("too large"))) << refusal.toStdString();
    EXPECT_TRUE(ProjectFileReader::readFile(written).ok());

    // Lines of one kind of track beyond the rows the timeline grows that kind to:
    // refused naming the kind; as many of every kind as a project may hold, read.
    // The writer does not write what the reader refuses.
    auto linesOf = [](const QList<uint64_t>& lineTypes) {
        QByteArray lines;
        for (uint64_t t : lineTypes)
            lines += (lines.isEmpty() ? "" : ",") + QByteArray("{\"LineType\":") + QByteArray::number(t) + "}";
        return "{\"TimeLine\":[" + lines + "]}";
    };
    const struct {
        uint64_t lineType; // as written
        int most;
        const char* kind;
    } kinds[] = {{0, 1, "main video"}, {6, 10, "picture-in-picture"}, {1, 10, "text"},
                 {2, 2, "effects and filters"}, {3, 2, "overlay"}, {4, 10, "music"}};
    QList<uint64_t> every;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        QList<uint64_t> lineTypes(k.most + 1, k.lineType);
        const auto over = ProjectFileReader::parse(linesOf(lineTypes));
        EXPECT_FALSE(over.ok());
        EXPECT_TRUE(over.errorMessage.contains(QStringLiteral("more than %1 %2 tracks").arg(k.most).arg(QLatin1String(k.kind))))
            << over.errorMessage.toStdString();
        KFProjectModel tooMany;
        for (uint64_t t : lineTypes) {
            tooMany.TimeLine.append(std::make_shared<KFPVETimeLineModel>());
            tooMany.TimeLine.back()->LineType = t;
        }
        EXPECT_FALSE(ProjectFileWriter::writeFile(written, tooMany, &refusal));
        EXPECT_TRUE(refusal.contains(QStringLiteral("too large"))) << refusal.toStdString();
        lineTypes.removeLast();
        every += lineTypes;
    }
    EXPECT_TRUE(ProjectFileReader::parse(linesOf(every)).ok());
    EXPECT_TRUE(ProjectFileReader::readFile(written).ok());

    // At the counts and times a project may hold, the file reads.
    EXPECT_TRUE(ProjectFileReader::parse(linesOf(QList<uint64_t>(KFPVE::kMaxProjectLines, 5))).ok());
    EXPECT_TRUE(ProjectFileReader::parse(saveopen::manyRecords(1, KFPVE::kMaxProjectItems)).ok());
    const auto atLimit = ProjectFileReader::parse(
        withItem((R"({"StartTimeLine":)" + std::to_string(limit - 2000000) + R"(,"EndCutTime":1000000,"Speed":0.5})").c_str()));
    ASSERT_TRUE(atLimit.ok()) << atLimit.errorMessage.toStdString();
    EXPECT_EQ(atLimit.model->TimeLine[0]->MaterialList[1]->StartTimeLine, limit - 2000000);
}

// A kind is never read as another one: a type code that is negative, a fraction,
// or that contradicts its line is refused, naming the value, as an unknown kind
// is (read as it stands, the item would change kind or the save would delete it).
TEST(ProjectFileRead, TypeCodesThatContradictTheStructureAreRefusedNamingTheValue)
{
    auto line = [](const QByteArray& lineType, const QByteArray& item) {
        return QByteArray(R"({"TimeLine":[{"LineType":5,"MaterialList":[]},{"LineType":)") + lineType
               + R"(,"MaterialList":[)" + item + "]}]}";
    };
    const QByteArray picture = R"({"MaterialType":6,"FilePath":"\\me\\p.png","strDisplayText":"p.png"})";
    struct Case {
        const char* name;
        QByteArray text;
        QStringList said;
    };
    const QList<Case> cases = {
        {"picture-in-picture line as 5", line("5", R"({"MaterialType":5,"FilePath":"\\me\\p.png"})"),
         {"track 2", "\"LineType\" 5 is not a kind of track that holds items"}},
        {"line kind -1", line("-1", picture), {"track 2", "\"LineType\" -1 is not a kind"}},
        {"line kind 1.5", line("1.5", picture), {"track 2", "\"LineType\" 1.5 is not a kind"}},
        {"line kind a flag", line("true", picture), {"track 2", "\"LineType\" is not a number"}},
        {"item of another line's kind", line("0", picture),
         {"item 1 of track 2 (p.png)", "\"MaterialType\" 6 does not match the \"LineType\" 0"}},
        {"picture-in-picture picture on the music line", line("4", R"({"MaterialType":5})"),
         {"item 1 of track 2", "\"MaterialType\" 5 does not match the \"LineType\" 4"}},
        {"item kind -1", line("6", R"({"MaterialType":-1})"), {"item 1 of track 2", "\"MaterialType\" -1"}},
        {"layer kind 0.5", line("1", R"({"MaterialType":1,"TextParam":[{"TextType":0.5}]})"),
         {"entry 1 of \"TextParam\"", "\"TextType\" 0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ProjectFileReader::parse(c.text);
        EXPECT_FALSE(r.ok());
        for (const QString& part : c.said)
            EXPECT_TRUE(r.errorMessage.contains(part)) << r.errorMessage.toStdString() << " lacks " << part.toStdString();
    }
    // What agrees with its line reads: a record without a kind (0), the kind of an
    // item such a line holds, a whole number written as a fraction, an empty line
    // of kind 5.
    for (const QByteArray& text : {line("6", R"({"MaterialType":0})"), line("6", R"({"MaterialType":5})"),
                                   line("0", R"({"MaterialType":1})"), line("6.0", picture), line("5", "")}) {
        SCOPED_TRACE(text.toStdString());
        const auto r = ProjectFileReader::parse(text);
        EXPECT_TRUE(r.ok()) << r.errorMessage.toStdString();
    }
}

// Items are read as the parse meets them, but a fault is still named in the
// order the reader looks at the file: a text cut short is said to be cut
// short, and the header, then the tracks one by one, come before the items
// that follow them, whatever the parse met first.
TEST(ProjectFileRead, TheFaultNamedIsTheFirstInReadingOrderThoughItemsAreReadDuringTheParse)
{
    const QByteArray badItem = R"({"MaterialType":1,"FilePath":"\\me\\p.png","Speed":"fast"})";
    const QByteArray goodItem = R"({"MaterialType":1,"FilePath":"\\me\\q.png"})";
    struct Case {
        const char* name;
        QByteArray text;
        QStringList said;
    };
    const QList<Case> cases = {
        {"cut short after a bad item", R"({"TimeLine":[{"LineType":0,"MaterialList":[)" + badItem + ",",
         {"damaged or incomplete (at byte"}},
        {"header fault written after the items",
         R"({"TimeLine":[{"LineType":0,"MaterialList":[)" + badItem + R"(]}],"ScreenWidth":"wide"})",
         {"the project's header", "\"ScreenWidth\" is not a number"}},
        {"earlier track of an unknown kind",
         R"({"TimeLine":[{"MaterialList":[)" + goodItem + R"(],"LineType":99},{"LineType":0,"MaterialList":[)" + badItem
             + "]}]}",
         {"track 1", "\"LineType\" 99 is not a kind of track"}},
        {"the bad item itself, after good ones",
         R"({"TimeLine":[{"LineType":0,"MaterialList":[)" + goodItem + "," + goodItem + "," + badItem + "]}]}",
         {"item 3 of track 1 (p.png)", "\"Speed\" is not a number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ProjectFileReader::parse(c.text);
        EXPECT_FALSE(r.ok());
        for (const QString& part : c.said)
            EXPECT_TRUE(r.errorMessage.contains(part)) << r.errorMessage.toStdString() << " lacks " << part.toStdString();
    }
    // Items of several tracks, with kept keys and null and empty lists among
    // them, come back each on its own track in its own place.
    const auto r = ProjectFileReader::parse(
        R"({"TimeLine":[{"LineType":0,"MaterialList":[{"FilePath":"a","New":[{"x":1}]},{"FilePath":"b"}]},)"
        R"({"LineType":6,"MaterialList":[]},{"LineType":4,"MaterialList":[{"FilePath":"c","Scale":[{"Top":0.5}]}]}]})");
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    QStringList files;
    for (const auto& line : r.model->TimeLine)
        for (const auto& item : line->MaterialList)
            files << QString::number(line->LineType) + QLatin1Char(':') + item->FilePath;
    EXPECT_EQ(files, (QStringList{QStringLiteral("0:a"), QStringLiteral("0:b"), QStringLiteral("4:c")}));
    EXPECT_EQ(r.model->TimeLine[0]->MaterialList[0]->UnknownKeys, KFPVEUnknownKeys{QByteArray(R"("New":[{"x":1}])")});
    EXPECT_EQ(r.model->TimeLine[2]->MaterialList[0]->Scale.size(), 1);
}

// Keys a newer version wrote, on the header, a line or an item, are written back
// as they stood, and read back again the same.
TEST(ProjectFileText, KeysThisVersionDoesNotKnowAreWrittenBackUnchanged)
{
    const QByteArray text = R"({"ProjectVer":"9.9.0","Future":{"b":[1,2.5,"x",null],"a":true},"AspectRation":1,
        "TimeLine":[{"LineType":6,"Blend\"Group":"漢字\n","MaterialList":[
            {"MaterialType":6,"FilePath":"\\me\\p.png","Glow":1e300,"Nothing":null,"Trans":{"TransFile":"*t\\a.frag","Curve":[0,1]}}]}]})";
    const auto r = ProjectFileReader::parse(text);
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    const QByteArray once = ProjectFileWriter::toText(*r.model);
    const auto json = nlohmann::json::parse(once.toStdString());
    EXPECT_EQ(json["Future"], nlohmann::json::parse(R"({"a":true,"b":[1,2.5,"x",null]})"));
    EXPECT_EQ(json["TimeLine"][0]["Blend\"Group"], "漢字\n");
    EXPECT_EQ(json["TimeLine"][0]["MaterialList"][0]["Glow"], 1e300);
    EXPECT_TRUE(json["TimeLine"][0]["MaterialList"][0].contains("Nothing"));
    EXPECT_EQ(json["TimeLine"][0]["MaterialList"][0]["FilePath"], "\\me\\p.png");
    EXPECT_EQ(json["TimeLine"][0]["MaterialList"][0]["Trans"]["Curve"], nlohmann::json::parse("[0,1]"));
    const auto again = ProjectFileReader::parse(once);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(ProjectFileWriter::toText(*again.model), once);
}

// What a newer version wrote is written back at every level of the records
// (header, line, item, transition, rectangles, regions, text layers and their
// places) in the very text the file gave it: a number no double holds, a float
// with a trailing zero or an exponent, escapes; and both members of a key
// that came twice.
TEST(ProjectFileText, UnknownMembersOfEveryRecordAreWrittenBackInTheirOwnText)
{
    const QList<QByteArray> kept = {
        R"("HeaderNext":12345678901234567890123)",
        R"("LineNext":{"e":1E5,"z":-0,"f":1.10})",
        R"("ItemNext":[1.50, "\u00e9\/x", null])",
        R"("ItemTwice":1)",
        R"("ItemTwice":2.0)",
        R"("TransNext":-1.25e-7)",
        R"("PlaceNext":0.30000000000000001)",
        R"("CropNext":{"deep":[{"n":98765432109876543210}]})",
        R"("ZoomNext":"\ud83d\ude00")",
        R"("MosaicNext":3.00)",
        R"("LogoNext":true)",
        R"("LayerNext":18446744073709551616)",
        R"("LayerPlaceNext":1E-05)",
    };
    const QByteArray text = "{" + kept[0] + R"(,"TimeLine":[{"LineType":0,)" + kept[1]
                          + R"(,"MaterialList":[{"FilePath":"\\a.mp4",)" + kept[2] + "," + kept[3] + "," + kept[4]
                          + R"(,"Trans":{"TransFile":"*t\\a.frag",)" + kept[5] + R"(},"rcMediaPos":{"Top":0,)" + kept[6]
                          + R"(},"rcCrop":{)" + kept[7] + R"(},"Scale":[{"StartTimeLine":1,)" + kept[8]
                          + R"(}],"MosaicList":[{)" + kept[9] + R"(}],"DelogoList":[{"Left":0.5,)" + kept[10]
                          + R"(}],"TextParam":[{"Text":"x",)" + kept[11] + R"(,"rcTextPos":{)" + kept[12] + "}}]}]}]}";
    const auto r = ProjectFileReader::parse(text);
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    const QByteArray once = ProjectFileWriter::toText(*r.model);
    for (const QByteArray& member : kept)
        EXPECT_TRUE(once.contains(member)) << member.toStdString() << " not in " << once.toStdString();
    // Each where it stood.
    const auto doc = nlohmann::json::parse(once.toStdString(), nullptr, true, false);
    const auto& m = doc["TimeLine"][0]["MaterialList"][0];
    EXPECT_TRUE(doc.contains("HeaderNext") && doc["TimeLine"][0].contains("LineNext") && m.contains("ItemNext"));
    EXPECT_TRUE(m["Trans"].contains("TransNext") && m["rcMediaPos"].contains("PlaceNext") && m["rcCrop"].contains("CropNext"));
    EXPECT_TRUE(m["Scale"][0].contains("ZoomNext") && m["MosaicList"][0].contains("MosaicNext")
                && m["DelogoList"][0].contains("LogoNext"));
    EXPECT_TRUE(m["TextParam"][0].contains("LayerNext") && m["TextParam"][0]["rcTextPos"].contains("LayerPlaceNext"));
    const auto again = ProjectFileReader::parse(once);
    ASSERT_TRUE(again.ok()) << again.errorMessage.toStdString();
    EXPECT_EQ(ProjectFileWriter::toText(*again.model), once);
}

// What the format allows stays readable: null for no value, true and false for
// flags and numbers, fractions in integer fields, numbers beyond a field's range.
TEST(ProjectFileRead, NullsFlagsFractionsAndLargeNumbersRead)
{
    const QByteArray text = R"({
        "AspectRation": 2.9, "TotalTime": 1e300, "SeekTime": -1e300, "ProjectVer": null, "OpenGLVer": null,
        "TimeLine": [ {
            "LineType": 0, "LineIndex": 18446744073709551615, "Used": true,
            "MaterialList": [ {
                "FilePath": null, "StartTimeLine": 5.9, "TotalTime": null, "Trans": null,
                "EndCutTime": 2.75, "AudioNsLevel": 9999999999, "Volume": 1e300, "Speed": false,
                "HFlip": 2, "rcMediaPos": null, "Scale": null, "MosaicList": [ {"Top": 0.5} ],
                "TextParam": [ {"TextType": 1, "clrRect": 255, "Bold": true} ]
            } ]
        } ]
    })";
    const auto r = ProjectFileReader::parse(text);
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    const auto& p = *r.model;
    EXPECT_EQ(p.AspectRation, 2);
    EXPECT_EQ(p.TotalTime, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(p.SeekTime, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(p.ProjectVer.isNull());
    ASSERT_EQ(p.TimeLine.size(), 1);
    const auto& l = *p.TimeLine[0];
    EXPECT_EQ(l.LineIndex, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(l.Used);
    ASSERT_EQ(l.MaterialList.size(), 1);
    const auto& m = *l.MaterialList[0];
    EXPECT_TRUE(m.FilePath.isNull());
    EXPECT_EQ(m.StartTimeLine, 5u);
    EXPECT_EQ(m.TotalTime, 0u);
    EXPECT_EQ(m.EndCutTime, 2u);
    EXPECT_EQ(m.AudioNsLevel, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m.Volume, std::numeric_limits<float>::max());
    EXPECT_EQ(m.Speed, 0);
    EXPECT_TRUE(m.HFlip);
    EXPECT_EQ(m.rcMediaPos, KFPVERect{});
    EXPECT_FALSE(m.Trans);
    EXPECT_TRUE(m.Scale.isEmpty());
    ASSERT_EQ(m.MosaicList.size(), 1);
    EXPECT_EQ(m.MosaicList[0].Top, 0.5f);
    ASSERT_EQ(m.TextParam.size(), 1);
    EXPECT_EQ(m.TextParam[0]->clrRect, 255);
    EXPECT_EQ(m.TextParam[0]->Bold, 1);
}

// A read is stopped by its caller within a few thousand values, also inside a
// large file, and says so without a message.
TEST(ProjectFileRead, ACancelledReadStopsAtOnce)
{
    const QByteArray text = saveopen::manyRecords(1, KFPVE::kMaxProjectItems);
    int asked = 0;
    const auto r = ProjectFileReader::parse(text, [&asked] { return ++asked >= 2; });
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.errorMessage.isEmpty());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(ProjectFileReader::parse(text, [] { return false; }).ok());
}

// How a text nests and how many records it holds, seen as it is read: the same
// wherever the pieces it comes in end, with brackets in texts (escaped quotes
// and backslashes around them) counting for nothing.
TEST(ProjectFileRead, TheShapeOfATextDoesNotDependOnItsPieces)
{
    const QByteArray text =
        R"({"TimeLine":[{"MaterialList":[{"strDisplayText":"a \"{[\" \\","Trans":{}},{}]},{"x":"\\\\"}],"k":"}]"})";
    ASSERT_NO_THROW(parseJson(text));
    JsonFields::TextShape whole;
    whole.feed(text);
    EXPECT_EQ(whole.objectsAt(1), 1);
    EXPECT_EQ(whole.objectsAt(3), 2); // lines
    EXPECT_EQ(whole.objectsAt(5), 2); // items
    EXPECT_EQ(whole.objectsAt(6), 1);
    EXPECT_EQ(whole.deepest(), 6);
    EXPECT_FALSE(whole.hasNul());
    for (qsizetype piece = 1; piece < text.size(); ++piece) {
        SCOPED_TRACE(piece);
        JsonFields::TextShape shape;
        for (qsizetype at = 0; at < text.size(); at += piece)
            shape.feed(text.constData() + at, std::min(piece, text.size() - at));
        for (int depth = 1; depth <= JsonFields::TextShape::kCountedDepths; ++depth)
            EXPECT_EQ(shape.objectsAt(depth), whole.objectsAt(depth)) << "depth " << depth;
        EXPECT_EQ(shape.deepest(), whole.deepest());
    }

    // Closers with nothing open (a damaged file) hide nothing that follows them.
    JsonFields::TextShape stray;
    stray.feed(QByteArray("}]}{\"a\":[{}]}"));
    EXPECT_EQ(stray.objectsAt(1), 1);
    EXPECT_EQ(stray.objectsAt(3), 1);
    EXPECT_EQ(stray.deepest(), 3);
}

// A file of more items than a project may hold is turned away from its text
// alone, before any of it is built; a read cancelled while the file comes in
// builds nothing either.
TEST(ProjectFileRead, TooManyItemsAndACancelStopTheReadBeforeAnythingIsBuilt)
{
    const QString dir = rwtest::makeTempDir();
    const QString tooMany = dir + QStringLiteral("/too-many.pve");
    const QByteArray text = saveopen::manyRecords(1, KFPVE::kMaxProjectItems + 1, R"({"StartTimeLine":1})");
    {
        QFile f(tooMany);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Far fewer allocations than items: nothing of the items was built.
    const std::size_t fewerThanItems = KFPVE::kMaxProjectItems / 100;
    {
        AllocationCount count;
        const auto r = ProjectFileReader::readFile(tooMany);
        EXPECT_LT(count.made(), fewerThanItems);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.errorMessage.contains(QRegularExpression(QStringLiteral("more than 100,?000 items"))))
            << r.errorMessage.toStdString();
    }
    {
        AllocationCount count;
        const auto r = ProjectFileReader::parse(text);
        EXPECT_LT(count.made(), fewerThanItems);
        EXPECT_FALSE(r.ok());
    }

    const QString large = dir + QStringLiteral("/large.pve");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rwtest::slowToReadProject(20));
    }
    int asked = 0;
    AllocationCount count;
    const auto r = ProjectFileReader::readFile(large, [&asked] { return ++asked >= 2; });
    EXPECT_LT(count.made(), fewerThanItems);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.errorMessage.isEmpty());
}

// ------------------------------------------------------------------ writing files

TEST(ProjectFileWrite, WritesAtomicallyAndReportsFailure)
{
    const QString dir = rwtest::makeTempDir();
    const QString path = dir + QStringLiteral("/p.pve");
    auto p = sampleProject();
    QString error;
    ASSERT_TRUE(ProjectFileWriter::writeFile(path, *p, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), ProjectFileWriter::toText(*p));

    // Replacing leaves no temporary file behind.
    p->SeekTime = 1;
    ASSERT_TRUE(ProjectFileWriter::writeFile(path, *p, &error));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("p.pve")});
    const auto reread = ProjectFileReader::readFile(path);
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(reread.model->SeekTime, 1);

    // A folder that cannot be written keeps the old file and says why.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    p->SeekTime = 2;
    error.clear();
    const bool wrote = ProjectFileWriter::writeFile(path, *p, &error);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!wrote) { // root may write anyway
        EXPECT_FALSE(error.isEmpty());
        const auto kept = ProjectFileReader::readFile(path);
        ASSERT_TRUE(kept.ok());
        EXPECT_EQ(kept.model->SeekTime, 1);
    }
    EXPECT_FALSE(ProjectFileWriter::writeFile(dir + QStringLiteral("/no/such/dir/p.pve"), *p, &error));
    EXPECT_FALSE(error.isEmpty());
}

// ------------------------------------------------------------------ fuzz findings

TEST(ProjectFileFuzzReplay, EveryKeptInputReadsWithoutCrashing)
{
    const QDir crashes(kDataDir + QStringLiteral("/crashes"));
    const QFileInfoList files = crashes.entryInfoList(QDir::Files);
    for (const QFileInfo& f : files) {
        SCOPED_TRACE(f.fileName().toStdString());
        const auto r = ProjectFileReader::parse(readAll(f.filePath()));
        if (!r.ok()) {
            EXPECT_FALSE(r.errorMessage.isEmpty());
            continue;
        }
        const QByteArray once = ProjectFileWriter::toText(*r.model);
        const auto again = ProjectFileReader::parse(once);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(ProjectFileWriter::toText(*again.model), once);
        KFPVE::orderLines(*again.model);
    }
}

TEST(ProjectFileHeader, FactsOfTheOpenProject)
{
    KFProjectManager& manager = KFProjectManager::sharedManager();
    const auto oldType = manager.aspectRationType();
    const auto oldTotal = manager.totalTime();
    const auto oldSeek = manager.seekTime();
    manager.setAspectRationType(KFAspectRationType4x3);
    manager.setTotalTime(7000000);
    manager.setSeekTime(1500000);
    const auto h = ProjectFileWriter::headerFromProjectManager(true);
    EXPECT_EQ(h.aspectRationType, KFAspectRationType4x3);
    EXPECT_EQ(h.totalTime, 7000000);
    EXPECT_EQ(h.seekTime, 1500000);
    EXPECT_TRUE(h.isArchive);
    // On the GUI thread the header carries the screen (the offscreen one of the
    // tests has a size); on any other thread screens are not touched.
    EXPECT_GT(h.screen.width(), 0);
    EXPECT_GT(h.screen.height(), 0);
    QSize off(1, 1);
    std::thread worker([&] { off = ProjectFileWriter::headerFromProjectManager(true).screen; });
    worker.join();
    EXPECT_TRUE(off.isEmpty());
    manager.setAspectRationType(oldType);
    manager.setTotalTime(oldTotal);
    manager.setSeekTime(oldSeek);
}
