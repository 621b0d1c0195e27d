// Export: the file as the editor's export run builds and polls it.
#include "ExportProbe.h"
#include "KernelMedia.h"
#include "SoundCompare.h"
#include "rdve.h"
#include "rdve_output.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>


using namespace exporttest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t S = 1000000;

std::string tempDir() { return rwtest::makeTempDir(QStringLiteral("export")).toStdString(); }

// Files in dir.
QStringList entries(const std::string& dir) { return QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden); }
class Export : public ::testing::Test {
protected:
    void SetUp() override { c = rdVEVirtualVideoCreate(); }
    void TearDown() override { rdVEVirtualVideoDestory(c); }

    VE_MEDIA clip(const std::string& path, int64_t start, int64_t end)
    {
        VE_SCENE s = rdVECreateScene(start, end);
        VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
        EXPECT_NE(m, nullptr) << path;
        EXPECT_GE(rdVEAddScene(c, s), 0);
        return m;
    }
    void videoSettings(const char* codec, double fps = 30, int kbps = 0)
    {
        rdVESetVideoCodec(c, codec);
        rdVESetFPS(c, fps);
        rdVESetVideoBitrate(c, kbps);
    }
    void audioSettings(const char* codec, int channels = 2, int rate = 44100, int kbps = 128)
    {
        rdVESetAudioCodec(c, codec);
        rdVESetAudioChannels(c, channels);
        rdVESetAudioSamples(c, rate);
        rdVESetAudioBitrate(c, kbps);
    }

    VE_COMPOSITION c = nullptr;
};

// The editor's timeline: a picture, then a video with sound, music under both.
TEST_F(Export, Mp4OfPictureVideoAndMusicIsCompleteWhenProgressReads100)
{
    const std::string picture = kmedia::picture("0x3060c0", 640, 360);
    const std::string video = rwtest::makeTestVideo(5, 320, 240, 25, true).toStdString(); // 440 Hz
    const std::string music = rwtest::makeTone(10, 1000, QStringLiteral("mp3")).toStdString();
    ASSERT_FALSE(picture.empty() || video.empty() || music.empty());
    const std::string out = tempDir() + "/out.mp4";

    ASSERT_EQ(rdVESetFrameSize(c, 1280, 720), 1);
    clip(picture, 0, 5 * S);
    VE_MEDIA v = clip(video, 5 * S, 10 * S);
    rdVESetMediaTimeLine(v, 0, 5 * S);
    rdVESetMediaCutTime(v, 0, 5 * S);
    VE_AUDIO a = rdVEAddAudioMedia(c, music.c_str(), 0, 10 * S, 0, 10 * S, 1.0);
    ASSERT_NE(a, nullptr);
    rdVESetAudioMediaPlaySpeed(a, 1.0);
    rdVESetAudioMediaVolFactor(a, 0.5);
    rdVESetAudioMediaFadeTime(a, 2 * S, 0);
    rdVESetOutPath(c, out.c_str());
    videoSettings("libx264", 30, 2000);
    audioSettings("aac");

    EXPECT_EQ(rdVEEditProgressEx(c), 0.0); // the first poll comes before the set-up
    ASSERT_EQ(rdVEEditMediaInit(c), 1);

    std::atomic<bool> finished{false};
    std::vector<std::pair<double, double>> polls; // (seconds since start, progress)
    FileFacts whenHundred;
    const auto t0 = Clock::now();
    std::thread poller([&] {
        while (!finished) {
            const double p = rdVEEditProgressEx(c);
            polls.emplace_back(std::chrono::duration<double>(Clock::now() - t0).count(), p);
            if (p >= 100) {
                whenHundred = probe(out);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int r = rdVEEditMedia(c);
    finished = true;
    poller.join();
    ASSERT_EQ(r, 1);
    EXPECT_EQ(rdVEEditProgressEx(c), 100.0);

    double firstNonZero = -1, prev = 0;
    for (auto [t, p] : polls) {
        if (firstNonZero < 0 && p > 0)
            firstNonZero = t;
        EXPECT_GE(p, prev) << "progress went back at " << t << " s";
        prev = p;
    }
    EXPECT_GE(firstNonZero, 0);
    EXPECT_LT(firstNonZero, 2.0);
    if (polls.back().second >= 100) { // the poller saw 100: the file was already whole then
        EXPECT_TRUE(whenHundred.ok);
        EXPECT_NEAR(whenHundred.duration, 10.0, 1.0 / 30);
    }

    const FileFacts f = probe(out);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.duration, 10.0, 1.0 / 30);
    EXPECT_EQ(f.video.codec, "h264");
    EXPECT_EQ(f.video.width, 1280);
    EXPECT_EQ(f.video.height, 720);
    EXPECT_NEAR(f.video.fps, 30.0, 0.01);
    EXPECT_EQ(f.audio.codec, "aac");
    EXPECT_EQ(f.audio.channels, 2);
    EXPECT_EQ(f.audio.rate, 44100);

    // Music (1 kHz): fading in from silence, then at half its own level.
    const double musicStart = toneLevel(sound(out, 0.0, 0.5), 1000), musicAt5 = toneLevel(sound(out, 4.5, 0.5), 1000);
    const double source = toneLevel(sound(music, 4.5, 0.5), 1000);
    EXPECT_LT(musicStart, musicAt5 * 0.5);
    EXPECT_NEAR(musicAt5, 0.5 * source, 0.1 * source);
    // The clip's own 440 Hz sound only while the clip plays.
    EXPECT_LT(toneLevel(sound(out, 2.0, 1.0), 440), 0.005);
    EXPECT_GT(toneLevel(sound(out, 7.0, 1.0), 440), 0.05);
    EXPECT_EQ(rdVEEditStop(c), 1); // releases after success; the result stays readable
    EXPECT_EQ(rdVEEditProgressEx(c), 100.0);
}

TEST_F(Export, StopMidEncodeIsQuickAndLeavesNothingOpen)
{
    const std::string video = rwtest::makeTestVideo(30, 640, 360, 25, true).toStdString();
    ASSERT_FALSE(video.empty());
    const std::string dir = tempDir(), out = dir + "/stopped.mp4";
    ASSERT_EQ(rdVESetFrameSize(c, 1280, 720), 1);
    clip(video, 0, 30 * S);
    rdVESetOutPath(c, out.c_str());
    videoSettings("libx264");
    audioSettings("aac");
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    std::atomic<int> result{0};
    std::thread encoder([&] { result = rdVEEditMedia(c); });
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (rdVEEditProgressEx(c) < 5 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(rdVEEditProgressEx(c), 5);
    ASSERT_LT(rdVEEditProgressEx(c), 100);

    const auto t = Clock::now();
    EXPECT_EQ(rdVEEditStop(c), 1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t).count(), 30.0); // a hang check (sanitizers, a busy machine)
    EXPECT_EQ(openDescriptorsUnder(dir), 0); // closed when the stop returned
    encoder.join();
    EXPECT_NE(result.load(), 1);
    EXPECT_LT(rdVEEditProgressEx(c), 100);
    EXPECT_TRUE(entries(dir).isEmpty()) << entries(dir).join(' ').toStdString();
    EXPECT_EQ(rdVEEditStop(c), 1); // stopping again is harmless

    // A stop that comes before the encode started: the encode does not start.
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    EXPECT_EQ(rdVEEditStop(c), 1);
    EXPECT_NE(rdVEEditMedia(c), 1);
    EXPECT_TRUE(entries(dir).isEmpty());
}

struct ContainerCase {
    const char* ext;
    int width, height;          // 0 = no frame size (audio formats)
    const char *vcodec, *acodec; // null = not set
    const char *wantVideo, *wantAudio; // null = no such stream
    int wantWidth, wantHeight;
};

class ExportContainers : public Export, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(ExportContainers, FileHoldsTheExpectedStreams)
{
    const ContainerCase& k = GetParam();
    const std::string video = rwtest::makeTestVideo(2, 320, 240, 25, true).toStdString(); // 440 Hz
    ASSERT_FALSE(video.empty());
    const std::string out = tempDir() + "/out." + k.ext;
    if (k.width) {
        ASSERT_EQ(rdVESetFrameSize(c, k.width, k.height), 1);
    }
    clip(video, 0, 2 * S);
    rdVESetOutPath(c, out.c_str());
    if (k.vcodec)
        videoSettings(k.vcodec, 25);
    if (k.acodec)
        audioSettings(k.acodec);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    EXPECT_EQ(rdVEEditProgressEx(c), 100.0);

    const FileFacts f = probe(out);
    ASSERT_TRUE(f.ok) << out;
    EXPECT_NEAR(f.duration, 2.0, 0.1);
    EXPECT_EQ(f.video.present, k.wantVideo != nullptr);
    if (k.wantVideo) {
        EXPECT_EQ(f.video.codec, k.wantVideo);
        EXPECT_EQ(f.video.width, k.wantWidth);
        EXPECT_EQ(f.video.height, k.wantHeight);
    }
    EXPECT_EQ(f.audio.present, k.wantAudio != nullptr);
    if (k.wantAudio) {
        EXPECT_EQ(f.audio.codec, k.wantAudio);
        EXPECT_GT(toneLevel(sound(out, 0.5, 1.0), 440), 0.05) << "the clip's sound is in the file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, ExportContainers,
    ::testing::Values(
        ContainerCase{"mp4", 320, 240, "h264", "aac", "h264", "aac", 320, 240},
        ContainerCase{"avi", 320, 240, "mpeg4", "mp3", "mpeg4", "mp3", 320, 240},
        ContainerCase{"wmv", 320, 240, "wmv2", "wmav2", "wmv2", "wmav2", 320, 240},
        ContainerCase{"mkv", 321, 241, "libx264", "aac", "h264", "aac", 320, 240},      // odd size made even
        ContainerCase{"mov", 320, 240, "no-such-encoder", "aac", "h264", "aac", 320, 240}, // default encoder
        ContainerCase{"gif", 320, 240, "gif", nullptr, "gif", nullptr, 320, 240},
        ContainerCase{"mp3", 0, 0, nullptr, "mp3", nullptr, "mp3", 0, 0},
        ContainerCase{"aac", 0, 0, nullptr, "aac", nullptr, "aac", 0, 0},
        ContainerCase{"mp4", 320, 240, "libx264", nullptr, "h264", nullptr, 320, 240}), // no audio settings
    [](const auto& info) { return std::string(info.param.ext) + "_" + std::to_string(info.index); });

// A composition given a least length lasts that long when its items end sooner (a
// sound file of a film whose pictures end it): silent, and black in a picture, after
// them. A least length under the items' end changes nothing.
TEST_F(Export, AFileLastsTheLeastDurationWhenItsItemsEndSooner)
{
    const std::string video = rwtest::makeTestVideo(1, 160, 120, 25, true).toStdString(); // 440 Hz
    ASSERT_FALSE(video.empty());
    for (const char* ext : {"mp3", "mp4"}) {
        SCOPED_TRACE(ext);
        const bool picture = std::string(ext) == "mp4";
        VE_COMPOSITION k = rdVEVirtualVideoCreate();
        if (picture)
            ASSERT_EQ(rdVESetFrameSize(k, 160, 120), 1);
        VE_SCENE s = rdVECreateScene(0, S);
        ASSERT_NE(rdVESceneAddMedia(s, video.c_str()), nullptr);
        ASSERT_GE(rdVEAddScene(k, s), 0);
        EXPECT_EQ(rdVESetMinimumDuration(k, S / 2), 1);
        EXPECT_EQ(rdVEGetDuration(k), S);
        EXPECT_EQ(rdVESetMinimumDuration(k, -1), RDVE_E_ARGUMENT);
        ASSERT_EQ(rdVESetMinimumDuration(k, 3 * S), 1);
        EXPECT_EQ(rdVEGetDuration(k), 3 * S);

        const std::string out = tempDir() + "/least." + ext;
        rdVESetOutPath(k, out.c_str());
        if (picture) {
            rdVESetVideoCodec(k, "libx264");
            rdVESetFPS(k, 25);
        }
        rdVESetAudioCodec(k, picture ? "aac" : "mp3");
        rdVESetAudioChannels(k, 2);
        rdVESetAudioSamples(k, 44100);
        rdVESetAudioBitrate(k, 128);
        ASSERT_EQ(rdVEEditMediaInit(k), 1);
        ASSERT_EQ(rdVEEditMedia(k), 1);
        rdVEVirtualVideoDestory(k);

        const PlayedFile p = play(out);
        ASSERT_TRUE(p.ok);
        ASSERT_GT(p.rate, 0);
        EXPECT_NEAR(double(p.sound.size()) / p.rate, 3.0, 1.0 / 25);
        EXPECT_EQ(p.frameTimes.size(), picture ? 75u : 0u);
        EXPECT_GT(toneLevel(sound(out, 0.2, 0.6), 440), 0.05) << "the clip's sound";
        EXPECT_LT(rms(sound(out, 1.5, 1.0)), 1e-3) << "silence after it";
    }
}

// A file whose sound goes on after its picture (4 s of picture, 7 s of sound) is a clip
// as long as its sound: all of its sound plays, in the preview and in the file, and the
// picture holds its last frame, as FFmpeg plays such a file.
TEST_F(Export, ASoundLongerThanItsPictureIsKeptWholeAndThePictureHoldsItsLastFrame)
{
    const std::string src = kmedia::soundOutlastsPicture();
    ASSERT_FALSE(src.empty());
    ASSERT_EQ(rdVESetFrameSize(c, 160, 120), 1);
    clip(src, 0, 7 * S);
    const std::string out = tempDir() + "/outlasts.mp4";
    rdVESetOutPath(c, out.c_str());
    videoSettings("libx264", 25);
    audioSettings("aac");
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);

    const rwtest::SoundProfile preview = rwtest::profileOf(rwtest::previewSound(c, 7.5));
    const rwtest::SoundProfile file = rwtest::profileOf(rwtest::fileSound(QString::fromStdString(out)));
    for (const auto& [name, p] : {std::pair{"preview", &preview}, std::pair{"file", &file}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(p->ok()) << p->error.toStdString();
        ASSERT_EQ(p->items.size(), 1u);
        EXPECT_NEAR(p->items[0].start, 0.0, 0.005);
        EXPECT_NEAR(p->items[0].end, 7.0, 0.005);
        EXPECT_NEAR(p->levelOver(4.5, 6.9), p->levelOver(0.5, 3.5), 0.5) << "the sound after the picture's end";
    }
    const PlayedFile played = play(out);
    ASSERT_TRUE(played.ok);
    ASSERT_EQ(played.frameTimes.size(), 7u * 25);
    for (size_t i = 4 * 25; i < played.frameLuma.size(); ++i)
        if (played.frameLuma[i] < 200) {
            ADD_FAILURE() << "frame " << i << " after the picture's end is not its last (white) frame: luma "
                          << played.frameLuma[i];
            break;
        }
}

// An H.264 picture with a bit rate keeps it over the film: a flat stretch spends little
// of it, and the grainy stretch after it may not make up for that by many times the
// rate (it did, 3x, and the file ended well over its rate), yet the file still averages
// its rate. The same settings give the same file every run.
TEST_F(Export, ARateKeptPictureAveragesItsRateAndIsTheSameEveryRun)
{
    const std::string flat = kmedia::picture("0x406080", 640, 360);
    const std::string grain = kmedia::make(QStringLiteral("grain8.mp4"),
                                           QStringList{"-f", "lavfi", "-i",
                                                       "testsrc2=size=640x360:rate=25:duration=8,noise=alls=12:allf=t"} +
                                               kmedia::x264() + QStringList{"-crf", "16"});
    ASSERT_FALSE(flat.empty() || grain.empty());
    constexpr int kKbps = 1500;
    constexpr double kSeconds = 10;
    QByteArray firstRun;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        VE_COMPOSITION k = rdVEVirtualVideoCreate();
        ASSERT_EQ(rdVESetFrameSize(k, 640, 360), 1);
        for (const auto& [path, from, to] : {std::tuple{flat, 0.0, 2.0}, std::tuple{grain, 2.0, kSeconds}}) {
            VE_SCENE s = rdVECreateScene(int64_t(from * S), int64_t(to * S));
            VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
            ASSERT_NE(m, nullptr);
            ASSERT_GE(rdVEAddScene(k, s), 0);
        }
        const std::string out = tempDir() + "/rate.mp4";
        rdVESetOutPath(k, out.c_str());
        rdVESetVideoCodec(k, "libx264");
        rdVESetFPS(k, 25);
        rdVESetVideoBitrate(k, kKbps);
        ASSERT_EQ(rdVEEditMediaInit(k), 1);
        ASSERT_EQ(rdVEEditMedia(k), 1);
        rdVEVirtualVideoDestory(k);

        QFile f(QString::fromStdString(out));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const double kbps = double(bytes.size()) * 8 / 1000 / kSeconds;
        std::printf("  run %d: %.0f kbit/s for %d\n", run, kbps, kKbps);
        EXPECT_NEAR(kbps / kKbps, 1.0, 0.1);
        if (run == 0)
            firstRun = bytes;
        else
            EXPECT_TRUE(bytes == firstRun) << "the second run wrote another file";
    }
}

struct TimingCase {
    const char* ext;
    const char *vcodec, *acodec;
    // The picture starts at 0; otherwise both streams start at the sound's priming.
    bool pictureFromZero;
};

// How far apart a film's sound and picture may be: well under what any encoder's
// priming (1024 ... 2048 samples, 23 ... 46 ms) would put between them if a container
// kept it.
constexpr double kInSync = 0.005;

class ExportTiming : public Export, public ::testing::WithParamInterface<TimingCase> {};

// Read back as FFmpeg plays it: frame k shows at k / fps (every frame moved on alike
// where the container starts both streams late), it is the source's frame k, and a beep
// that starts with a flash in the source starts within a frame of it in the file.
TEST_P(ExportTiming, FramesShowAtTheirTimesAndTheSoundKeepsToThePicture)
{
    const TimingCase& k = GetParam();
    const int fps = 25, flash = 15;
    const std::string src = kmedia::flashAndBeep(flash);
    ASSERT_FALSE(src.empty());
    const std::string out = tempDir() + "/timing." + k.ext;
    ASSERT_EQ(rdVESetFrameSize(c, 160, 120), 1);
    clip(src, 0, 2 * S);
    rdVESetOutPath(c, out.c_str());
    videoSettings(k.vcodec, fps);
    audioSettings(k.acodec);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);

    const PlayedFile p = play(out);
    ASSERT_TRUE(p.ok) << out;
    ASSERT_EQ(p.frameTimes.size(), size_t(2 * fps));
    const double first = p.frameTimes[0];
    if (k.pictureFromZero)
        EXPECT_NEAR(first, 0.0, 1e-3);
    else
        EXPECT_LT(first, 0.1);
    for (size_t i = 0; i < p.frameTimes.size(); ++i)
        if (std::abs(p.frameTimes[i] - (first + double(i) / fps)) > 1e-3) {
            ADD_FAILURE() << "frame " << i << " shows at " << p.frameTimes[i] << " s, not "
                          << first + double(i) / fps << " s";
            break;
        }
    const auto lit = std::find_if(p.frameLuma.begin(), p.frameLuma.end(), [](double y) { return y > 128; });
    EXPECT_EQ(lit - p.frameLuma.begin(), flash) << "the flash is the source's frame";

    const auto beep = std::find_if(p.sound.begin(), p.sound.end(), [](float v) { return std::abs(v) > 0.25f; });
    ASSERT_NE(beep, p.sound.end());
    ASSERT_GT(p.rate, 0);
    const double heard = p.soundStart + double(beep - p.sound.begin()) / p.rate;
    EXPECT_NEAR(heard, p.frameTimes[flash], kInSync) << "the beep starts with the flash";
}

// A file of sound alone starts its sound where the preview plays it; so does a film's,
// on the film's timeline.
class ExportSoundTiming : public Export, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(ExportSoundTiming, TheSoundStartsAndEndsWhereThePreviewPlaysIt)
{
    const TimingCase& k = GetParam();
    const std::string src = kmedia::flashAndBeep(15);
    ASSERT_FALSE(src.empty());
    const std::string out = tempDir() + "/sound." + k.ext;
    ASSERT_EQ(rdVESetFrameSize(c, 160, 120), 1);
    clip(src, 0, 2 * S);
    rdVESetOutPath(c, out.c_str());
    if (k.vcodec)
        videoSettings(k.vcodec, 25);
    audioSettings(k.acodec);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    rwtest::SoundTolerance tol;
    tol.edgeMs = kInSync * 1000;
    const rwtest::SoundComparison d = rwtest::comparePreviewWithFile(c, QString::fromStdString(out), tol);
    EXPECT_TRUE(d.alike()) << d.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    All, ExportSoundTiming,
    ::testing::Values(TimingCase{"aac", nullptr, "aac", false}, TimingCase{"mp3", nullptr, "mp3", false},
                      TimingCase{"avi", "mpeg4", "mp3", true}, TimingCase{"mp4", "h264", "aac", true},
                      TimingCase{"mov", "h264", "aac", true}, TimingCase{"mkv", "h264", "aac", false},
                      TimingCase{"wmv", "wmv2", "wmav2", false}),
    [](const auto& info) { return std::string(info.param.ext); });

INSTANTIATE_TEST_SUITE_P(
    All, ExportTiming,
    ::testing::Values(TimingCase{"avi", "mpeg4", "mp3", true},
                      TimingCase{"avi", "h264", "mp3", true}, // reordered frames in a file that keeps no times
                      TimingCase{"mp4", "h264", "aac", true}, TimingCase{"mov", "h264", "aac", true},
                      TimingCase{"mkv", "h264", "aac", false}, TimingCase{"wmv", "wmv2", "wmav2", false}),
    [](const auto& info) { return std::string(info.param.ext) + "_" + info.param.vcodec; });

TEST_F(Export, PicturesKeepTheirColoursAndPlaces)
{
    // 640x360, 2 x 4 cells: red lime / yellow cyan / blue white / magenta gray.
    const std::string grid = kmedia::grid();
    ASSERT_FALSE(grid.empty());
    const int want[8][3] = {{255, 0, 0},   {0, 255, 0},     {255, 255, 0}, {0, 255, 255},
                            {0, 0, 255},   {255, 255, 255}, {255, 0, 255}, {128, 128, 128}};
    struct Case {
        int w, h, flip;
    };
    // Scaled; at the source's own size (the picture goes to the encoder as decoded); mirrored.
    for (const Case k : {Case{1280, 720, 0}, Case{640, 360, 0}, Case{640, 360, 1}}) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " flip " << k.flip);
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        const std::string out = tempDir() + "/grid.mp4";
        rdVESetFrameSize(c, k.w, k.h);
        rdVESetMediaFlip(clip(grid, 0, 1 * S), k.flip);
        rdVESetOutPath(c, out.c_str());
        videoSettings("libx264", 25);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        ASSERT_EQ(rdVEEditMedia(c), 1);
        VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
        ASSERT_NE(snap, nullptr);
        std::vector<uint8_t> px(size_t(k.w) * k.h * 4);
        ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, 500000, k.w, k.h, px.data()), 0);
        rdVEMediaSnapshotClose(snap);
        for (int cell = 0; cell < 8; ++cell) {
            const int col = k.flip ? 1 - cell % 2 : cell % 2;
            const int x = col * k.w / 2 + k.w / 4, y = (cell / 2) * k.h / 4 + k.h / 8;
            const uint8_t* p = &px[(size_t(y) * k.w + x) * 4];
            SCOPED_TRACE(cell);
            EXPECT_NEAR(p[2], want[cell][0], 24);
            EXPECT_NEAR(p[1], want[cell][1], 24);
            EXPECT_NEAR(p[0], want[cell][2], 24);
        }
    }
}

namespace {

// Frame k of the file at out is the frame the editor renders at k / fps, and not a
// neighbour of it.
void expectFramesAsRendered(VE_COMPOSITION c, const std::string& out, int W, int H, int fps, int frames)
{
    const int64_t step = S / fps;
    const auto meanDiff = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            sum += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
        return sum / (a.size() / 4 * 3);
    };
    std::vector<std::vector<uint8_t>> rendered(frames, std::vector<uint8_t>(size_t(W) * H * 4));
    for (int k = 0; k < frames; ++k)
        ASSERT_EQ(rdve::testing::renderFrame(c, k * step, W, H, rendered[k].data()), 1);
    VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
    ASSERT_NE(snap, nullptr);
    std::vector<uint8_t> px(size_t(W) * H * 4);
    double worst = 0;
    int nearerNeighbour = 0;
    for (int k = 0; k < frames; ++k) {
        ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, k * step + step / 2, W, H, px.data()), 0);
        const double own = meanDiff(px, rendered[k]);
        worst = std::max(worst, own);
        for (int n : {k - 1, k + 1})
            if (n >= 0 && n < frames && meanDiff(px, rendered[n]) <= own)
                ++nearerNeighbour;
    }
    rdVEMediaSnapshotClose(snap);
    EXPECT_LT(worst, 4.0);
    EXPECT_EQ(nearerNeighbour, 0);
}

} // namespace

// Every frame composed (mirrored clip, a picture-in-picture of another moment of a
// moving clip, a still on top), by several composing threads at once: frame k of the
// file is the frame rendered at k / fps, and not a neighbour.
TEST_F(Export, ComposedFramesKeepTheirOrder)
{
    const int W = 320, H = 240, fps = 25, frames = 3 * fps;
    const std::string video = rwtest::makeTestVideo(4, W, H, fps, false).toStdString();
    const std::string badge = kmedia::picture("0x2060c0", 64, 48);
    const std::string out = tempDir() + "/order.mkv";
    rdVESetFrameSize(c, W, H);
    rdVESetMediaFlip(clip(video, 0, 3 * S), 1);
    VE_SCENE pip = rdVECreatePIPScene(S / 2, 5 * S / 2);
    VE_MEDIA inset = rdVESceneAddMedia(pip, video.c_str());
    VE_MEDIA still = rdVESceneAddMedia(pip, badge.c_str());
    ASSERT_NE(inset, nullptr);
    ASSERT_NE(still, nullptr);
    ASSERT_GE(rdVEAddScene(c, pip), 0);
    rdVESetMediaCutTime(inset, S, 3 * S);
    rdVESetMediaShowRect(inset, SLIDE_RECT{0.5f, 0.5f, 1.f, 1.f});
    rdVESetMediaTransparency(inset, 0.6);
    rdVESetMediaShowRect(still, SLIDE_RECT{0.f, 0.f, 0.25f, 0.25f});
    rdVESetOutPath(c, out.c_str());
    videoSettings("libx264", fps, 6000);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    expectFramesAsRendered(c, out, W, H, fps, frames);
}

// A clip under a smaller copy of itself: while both show the same moment the file is
// decoded once for both; where the copy shows another moment (the clip below has cut to
// a later part), it decodes its own frames, and is not shown one taken before.
TEST_F(Export, ClipOverACopyOfItselfDecodesTheFileOnce)
{
    const int W = 320, H = 240, fps = 25, frames = 2 * fps;
    const std::string video = rwtest::makeTestVideo(4, W, H, fps, false).toStdString();
    for (const bool cutBelow : {false, true}) {
        SCOPED_TRACE(cutBelow ? "the clip below cuts to a later part" : "one moment throughout");
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        rdVESetFrameSize(c, W, H);
        if (cutBelow) {
            rdVESetMediaCutTime(clip(video, 0, S), 0, S);
            rdVESetMediaCutTime(clip(video, S, 2 * S), 2 * S, 3 * S);
        } else {
            rdVESetMediaCutTime(clip(video, 0, 2 * S), 0, 2 * S);
        }
        VE_SCENE pip = rdVECreatePIPScene(0, 2 * S);
        VE_MEDIA inset = rdVESceneAddMedia(pip, video.c_str());
        ASSERT_NE(inset, nullptr);
        ASSERT_GE(rdVEAddScene(c, pip), 0);
        rdVESetMediaCutTime(inset, 0, 2 * S);
        rdVESetMediaShowRect(inset, SLIDE_RECT{0.5f, 0.5f, 1.f, 1.f});
        const std::string out = tempDir() + "/copy.mkv";
        rdVESetOutPath(c, out.c_str());
        videoSettings("libx264", fps, 6000);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        ASSERT_EQ(rdVEEditMedia(c), 1);
        if (cutBelow)
            EXPECT_GT(rdve::testing::decodedFrames(inset), 0);
        else
            EXPECT_EQ(rdve::testing::decodedFrames(inset), 0);
        expectFramesAsRendered(c, out, W, H, fps, frames);
    }
}

namespace {

// The number each frame of a film of numbered frames shows, in the order FFmpeg decodes
// and shows them: bit k of the number is cell k of 16 cells of 20 x 60 (8 a row), white
// where set. Empty when the file cannot be read.
std::vector<int> shownNumbers(const std::string& path)
{
    std::vector<int> numbers;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0)
        return numbers;
    const int v = avformat_find_stream_info(fc, nullptr) >= 0
                      ? av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                      : -1;
    const AVCodec* codec = v >= 0 ? avcodec_find_decoder(fc->streams[v]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = dec && avcodec_parameters_to_context(dec, fc->streams[v]->codecpar) >= 0 &&
              avcodec_open2(dec, codec, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    const auto drain = [&] {
        while (ok && avcodec_receive_frame(dec, f) >= 0) {
            int n = 0;
            for (int k = 0; k < 16; ++k) {
                const int x0 = (k % 8) * 20, y0 = (k / 8) * 60;
                double sum = 0;
                for (int y = y0 + 10; y < y0 + 50; ++y)
                    for (int x = x0 + 5; x < x0 + 15; ++x)
                        sum += f->data[0][size_t(y) * size_t(f->linesize[0]) + size_t(x)];
                if (sum / (40 * 10) > 128)
                    n |= 1 << k;
            }
            numbers.push_back(n);
            av_frame_unref(f);
        }
    };
    while (ok && av_read_frame(fc, pkt) >= 0) {
        if (pkt->stream_index == v)
            ok = avcodec_send_packet(dec, pkt) >= 0;
        av_packet_unref(pkt);
        drain();
    }
    if (ok && avcodec_send_packet(dec, nullptr) >= 0)
        drain();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fc);
    if (!ok)
        numbers.clear();
    return numbers;
}

} // namespace

// A film of many short cuts of one file, each its own clip: every cut shows its own
// frames, each the one FFmpeg decodes at that time of the file, whether the file's next
// cut lies ahead of the last in the same group of pictures, right after it, past a key
// frame or behind it.
TEST_F(Export, ManyShortCutsOfOneFileShowEachCutsOwnFrames)
{
    const int fps = 25, length = 10; // frames a cut
    // 20 s, 160 x 120, frame N showing N; a key frame every 2 s, B-frames between.
    const std::string src = kmedia::make(
        "numbered.mp4", {"-f", "lavfi", "-i", "color=black:size=160x120:rate=25:duration=20", "-vf",
                         "geq=lum='if(bitand(floor(N/pow(2,floor(X/20)+8*floor(Y/60))),1),235,16)':cb=128:cr=128",
                         "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-keyint_min", "50", "-sc_threshold",
                         "0", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(src.empty());
    const std::vector<int> decoded = shownNumbers(src);
    ASSERT_EQ(decoded.size(), size_t(20 * fps));
    // Each cut's first frame in the file.
    const int ins[] = {12, 30, 40, 5, 77, 60, 140, 139, 260, 0, 455, 490, 251, 249};
    const int cuts = int(std::size(ins));
    rdVESetFrameSize(c, 160, 120);
    for (int i = 0; i < cuts; ++i)
        rdVESetMediaCutTime(clip(src, int64_t(i) * length * S / fps, int64_t(i + 1) * length * S / fps),
                            int64_t(ins[i]) * S / fps, int64_t(ins[i] + length) * S / fps);
    const std::string out = tempDir() + "/cuts.mp4";
    rdVESetOutPath(c, out.c_str());
    videoSettings("libx264", fps, 2000);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    const std::vector<int> shown = shownNumbers(out);
    ASSERT_EQ(shown.size(), size_t(cuts * length));
    for (int i = 0; i < cuts; ++i)
        for (int k = 0; k < length; ++k)
            EXPECT_EQ(shown[size_t(i * length + k)], decoded[size_t(ins[i] + k)])
                << "cut " << i << " (from frame " << ins[i] << "), its frame " << k;
}

TEST_F(Export, RefusesWhatCannotBeWritten)
{
    const std::string video = rwtest::makeTestVideo(2, 320, 240, 25, true).toStdString();
    clip(video, 0, 2 * S);
    rdVESetFrameSize(c, 320, 240);
    EXPECT_LT(rdVEEditMediaInit(c), 0); // no output path
    rdVESetOutPath(c, (tempDir() + "/out.xyz").c_str());
    EXPECT_LT(rdVEEditMediaInit(c), 0); // unknown container
    EXPECT_NE(rdVEEditMedia(c), 1);     // not prepared
    EXPECT_EQ(rdVEEditProgressEx(c), 0.0);
    rdVESetOutPath(c, "/nonexistent-folder/out.mp4");
    videoSettings("libx264");
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    EXPECT_NE(rdVEEditMedia(c), 1); // unwritable folder: failure, not a crash
    EXPECT_EQ(rdVEEditProgressEx(c), 0.0);
    for (VE_COMPOSITION bad : {VE_COMPOSITION(nullptr), VE_COMPOSITION(0x1234)}) {
        EXPECT_LT(rdVEEditMediaInit(bad), 0);
        EXPECT_LT(rdVEEditMedia(bad), 0);
        EXPECT_LT(rdVEEditStop(bad), 0);
        EXPECT_EQ(rdVEEditProgressEx(bad), 0.0);
    }
}

TEST_F(Export, DestroyingTheCompositionEndsARunningEncode)
{
    const std::string video = rwtest::makeTestVideo(30, 640, 360, 25, true).toStdString();
    const std::string dir = tempDir();
    rdVESetFrameSize(c, 640, 360);
    clip(video, 0, 30 * S);
    rdVESetOutPath(c, (dir + "/gone.mkv").c_str());
    videoSettings("libx264");
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    std::atomic<int> result{0};
    std::thread encoder([&] { result = rdVEEditMedia(c); });
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (rdVEEditProgressEx(c) < 2 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
    encoder.join();
    EXPECT_NE(result.load(), 1);
    EXPECT_EQ(rdVEEditProgressEx(c), 0.0);
    EXPECT_TRUE(entries(dir).isEmpty());
    c = nullptr;
}

// A source that stops being readable after it was added (deleted, emptied) fails the
// export: failure code, progress back to 0 and nothing left in the output folder.
TEST_F(Export, SourceUnreadableSinceAddedFailsTheExport)
{
    struct Case {
        const char* name;
        bool sound;               // the source is an audio track rather than a clip
        void (*spoil)(const QString&);
    };
    const auto unlink = [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); };
    const auto empty = [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 0)); };
    const Case cases[] = {{"clip deleted", false, unlink},
                          {"clip emptied", false, empty},
                          {"music deleted", true, unlink},
                          {"music emptied", true, empty}};
    const QString video = rwtest::makeTestVideo(3, 320, 240, 25, true);
    const QString music = rwtest::makeTone(3, 1000, QStringLiteral("mp3"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        const std::string dir = tempDir();
        const QString copy = QString::fromStdString(dir) + (k.sound ? "/music.mp3" : "/clip.mp4");
        ASSERT_TRUE(QFile::copy(k.sound ? music : video, copy));
        rdVESetFrameSize(c, 320, 240);
        if (k.sound) {
            clip(rwtest::makeTestVideo(3, 320, 240, 25, false).toStdString(), 0, 3 * S);
            ASSERT_NE(rdVEAddAudioMedia(c, copy.toUtf8().constData(), 0, 3 * S, 0, 3 * S, 1.0), nullptr);
        } else {
            clip(copy.toStdString(), 0, 3 * S);
        }
        k.spoil(copy);
        const std::string outDir = tempDir();
        rdVESetOutPath(c, (outDir + "/out.mp4").c_str());
        videoSettings("libx264");
        audioSettings("aac");
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        EXPECT_EQ(rdVEEditMedia(c), RDVE_E_IO);
        EXPECT_EQ(rdVEEditProgressEx(c), 0.0);
        EXPECT_TRUE(entries(outDir).isEmpty()) << entries(outDir).join(' ').toStdString();
    }
}

// A source cut short after it was added (a copy still being made, a failing drive): its
// header still gives the whole length, its data ends early. The export fails and names
// the file, rather than passing a frozen picture or a silent tail off as a whole file. A
// sound that really is shorter than the picture of its file is no cut.
TEST_F(Export, SourceCutShortFailsTheExportAndNamesIt)
{
    // 8 s of picture and sound with the index at the front, so that a cut file still opens.
    const QString whole = rwtest::sandboxDir() + QStringLiteral("/front_indexed.mp4");
    ASSERT_TRUE(QFileInfo::exists(whole) ||
                rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100:duration=8", "-c:v", "libx264", "-preset",
                                   "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
                                   "-shortest"},
                                  whole));
    // 8 s of picture, its sound ending after 5 s: complete as it is.
    const QString shortSound = rwtest::sandboxDir() + QStringLiteral("/short_sound.mp4");
    ASSERT_TRUE(QFileInfo::exists(shortSound) ||
                rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100:duration=5", "-c:v", "libx264", "-preset",
                                   "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"},
                                  shortSound));
    const struct {
        const char* name;
        QString file;
        bool sound;   // the file is a music track under a clip of another file
        bool cut;     // its tail is cut off after it was added
    } cases[] = {{"clip cut short", whole, false, true},
                 {"music cut short", whole, true, true},
                 {"clip whose sound ends early", shortSound, false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        const std::string dir = tempDir();
        const QString copy = QString::fromStdString(dir) + QStringLiteral("/source.mp4");
        ASSERT_TRUE(QFile::copy(k.file, copy));
        rdVESetFrameSize(c, 320, 240);
        if (k.sound) {
            clip(rwtest::makeTestVideo(8, 320, 240, 25, false).toStdString(), 0, 8 * S);
            ASSERT_NE(rdVEAddAudioMedia(c, copy.toUtf8().constData(), 0, 8 * S, 0, 8 * S, 1.0), nullptr);
        } else {
            clip(copy.toStdString(), 0, 8 * S);
        }
        if (k.cut)
            ASSERT_TRUE(QFile::resize(copy, QFileInfo(copy).size() * 2 / 5));
        const std::string outDir = tempDir();
        rdVESetOutPath(c, (outDir + "/out.mp4").c_str());
        videoSettings("libx264");
        audioSettings("aac");
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        char named[4096] = "unset";
        if (!k.cut) {
            EXPECT_EQ(rdVEEditMedia(c), 1);
            EXPECT_EQ(rdVEEditFailedSource(c, named, int(sizeof named)), 0);
            EXPECT_STREQ(named, "");
            continue;
        }
        EXPECT_EQ(rdVEEditMedia(c), RDVE_E_IO);
        const QByteArray path = copy.toUtf8();
        EXPECT_EQ(rdVEEditFailedSource(c, nullptr, 0), int(path.size()));
        EXPECT_EQ(rdVEEditFailedSource(c, named, int(sizeof named)), int(path.size()));
        EXPECT_EQ(QByteArray(named), path);
        char cut[8];
        EXPECT_EQ(rdVEEditFailedSource(c, cut, int(sizeof cut)), int(path.size()));
        EXPECT_EQ(QByteArray(cut), path.left(7));
        EXPECT_EQ(rdVEEditProgressEx(c), 0.0);
        EXPECT_TRUE(entries(outDir).isEmpty()) << entries(outDir).join(' ').toStdString();
    }
}

// Two encodes of one output path at once (two runs of the editor's export): each
// writes a temporary file of its own, so both complete and the path holds a whole file.
TEST_F(Export, TwoEncodesOfOnePathNeverShareATemporaryFile)
{
    const std::string video = rwtest::makeTestVideo(2, 320, 240, 25, true).toStdString();
    const std::string dir = tempDir(), out = dir + "/same.mp4";
    VE_COMPOSITION second = rdVEVirtualVideoCreate();
    for (VE_COMPOSITION k : {c, second}) {
        ASSERT_EQ(rdVESetFrameSize(k, 320, 240), 1);
        VE_SCENE s = rdVECreateScene(0, 2 * S);
        ASSERT_NE(rdVESceneAddMedia(s, video.c_str()), nullptr);
        ASSERT_GE(rdVEAddScene(k, s), 0);
        rdVESetOutPath(k, out.c_str());
        rdVESetVideoCodec(k, "libx264");
        rdVESetAudioCodec(k, "aac");
        ASSERT_EQ(rdVEEditMediaInit(k), 1);
    }
    std::atomic<int> a{0}, b{0};
    std::thread first([&] { a = rdVEEditMedia(c); });
    std::thread other([&] { b = rdVEEditMedia(second); });
    first.join();
    other.join();
    rdVEVirtualVideoDestory(second);
    EXPECT_EQ(a.load(), 1);
    EXPECT_EQ(b.load(), 1);
    const FileFacts f = probe(out);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.duration, 2.0, 0.1);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("same.mp4")});
}

// A temporary file a killed export left beside its output goes with the next export
// to that output; the user's own files beside it stay, however they are named.
TEST_F(Export, AnExportRemovesOnlyItsOwnLeftoversBesideTheOutput)
{
    const std::string video = rwtest::makeTestVideo(1, 160, 120, 25, true).toStdString();
    const QString dir = QString::fromStdString(tempDir());
    const QStringList kept = {".same.mp4.1234-1.part", "same.mp4.201224", "same.mp4.BACKUP",
                              ".same.mp4.reelwright-abc-1.tmp", ".same.mp4.reelwright-12-1.tmp.keep"};
    for (const QString& name : kept + QStringList{QStringLiteral(".same.mp4.reelwright-99999999-1.tmp")}) {
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    const std::string out = dir.toStdString() + "/same.mp4";
    ASSERT_EQ(rdVESetFrameSize(c, 160, 120), 1);
    VE_SCENE s = rdVECreateScene(0, 1 * S);
    ASSERT_NE(rdVESceneAddMedia(s, video.c_str()), nullptr);
    ASSERT_GE(rdVEAddScene(c, s), 0);
    rdVESetOutPath(c, out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetAudioCodec(c, "aac");
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    EXPECT_EQ(rdVEEditMedia(c), 1);
    QStringList expected = kept + QStringList{QStringLiteral("same.mp4")};
    expected.sort();
    QStringList left = entries(dir.toStdString());
    left.sort();
    EXPECT_EQ(left, expected);
}

// An output that cannot be written: the encode answers why, and whatever was at the
// output path before is left byte for byte, with no temporary file beside it.
TEST_F(Export, AnOutputThatCannotBeWrittenSaysWhyAndLeavesTheEarlierFile)
{
    const std::string video = rwtest::makeTestVideo(4, 640, 360, 25, true).toStdString();
    const struct {
        const char* what;
        int64_t spaceLimit; // bytes free on the output's disk (0 = plenty)
        bool folderIsAFile;
        int want;
    } cases[] = {
        {"full disk", 64 * 1024, false, RDVE_E_NOSPACE},
        {"folder not writable", 0, true, RDVE_E_DENIED},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        const std::string dir = tempDir();
        const QString earlier = QString::fromStdString(dir) + "/out.mp4";
        {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the earlier export");
        }
        const std::string out = k.folderIsAFile ? earlier.toStdString() + "/out.mp4" : earlier.toStdString();
        ASSERT_EQ(rdVESetFrameSize(c, 640, 360), 1);
        clip(video, 0, 4 * S);
        rdVESetOutPath(c, out.c_str());
        videoSettings("libx264", 30, 4000);
        audioSettings("aac");
        rdve::testing::setOutputSpaceLimit(k.spaceLimit);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        EXPECT_EQ(rdVEEditMedia(c), k.want);
        rdve::testing::setOutputSpaceLimit(0);
        EXPECT_EQ(rdVEEditProgressEx(c), 0.0);
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("the earlier export"));
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("out.mp4")});
    }
}

} // namespace
