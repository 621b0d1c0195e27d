// Media facts (probe), snapshots, and thread safety of probe + snapshot + render.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Facts {
    int result = 0;
    int64_t duration = 0;
    VE_AUDIO_INFO audio;
    VE_VIDEO_INFO video;
};

Facts probe(const std::string& path)
{
    Facts f;
    std::memset(&f.audio, 0, sizeof f.audio);
    std::memset(&f.video, 0, sizeof f.video);
    f.result = rdVEGetMediaInfoLite(path.c_str(), &f.duration, &f.audio, &f.video);
    return f;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double se = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue; // alpha
        const double d = double(a[i]) - b[i];
        se += d * d;
        ++n;
    }
    const double mse = se / double(n);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

TEST(KernelFacts, ProbesVideoPictureAndAudio)
{
    const std::string mp4 = rwtest::makeTestVideo(10.0, 1920, 1080).toStdString();
    ASSERT_FALSE(mp4.empty());
    Facts v = probe(mp4);
    ASSERT_GT(v.result, 0);
    EXPECT_NEAR(double(v.duration), 10000000.0, 40000.0);
    EXPECT_STREQ(v.video.codecName, "h264");
    EXPECT_EQ(v.video.width, 1920);
    EXPECT_EQ(v.video.height, 1080);
    EXPECT_DOUBLE_EQ(v.video.frameRate, 25.0);
    EXPECT_NEAR(v.video.aspect, 1.778, 0.001);
    EXPECT_EQ(v.audio.channels, 2);
    EXPECT_STREQ(v.audio.codecName, "aac");
    EXPECT_EQ(v.audio.sampleRate, 44100);
    EXPECT_GT(v.audio.bitRate, 0);

    for (const char* ext : {"png", "jpg", "bmp", "tiff", "webp", "gif"}) {
        Facts p = probe(kmedia::picture("red", 320, 200, ext));
        ASSERT_GT(p.result, 0) << ext;
        EXPECT_EQ(p.video.width, 320) << ext;
        EXPECT_EQ(p.video.height, 200) << ext;
        EXPECT_EQ(p.duration, 5000000) << ext;
        EXPECT_EQ(p.audio.channels, 0) << ext;
    }

    // An animated gif has its real length.
    const std::string gif = kmedia::make("anim.gif", {"-i", QString::fromStdString(kmedia::seconds()), "-t", "2"});
    Facts g = probe(gif);
    ASSERT_GT(g.result, 0);
    EXPECT_NEAR(double(g.duration), 2000000.0, 100000.0);
    EXPECT_EQ(g.video.width, 160);

    Facts mp3 = probe(rwtest::makeTone(3.0).toStdString());
    ASSERT_GT(mp3.result, 0);
    EXPECT_EQ(mp3.video.width, 0);
    EXPECT_STREQ(mp3.audio.codecName, "mp3");
    EXPECT_NEAR(double(mp3.duration), 3000000.0, 60000.0);

    // Audio with cover art: a picture size, so the editor takes the cover as thumbnail.
    const std::string cover = kmedia::make("cover.mp3", {"-i", QString::fromStdString(rwtest::makeTone(2.0).toStdString()),
                                                        "-i", QString::fromStdString(kmedia::picture("blue", 300, 300, "jpg")),
                                                        "-map", "0", "-map", "1", "-c", "copy", "-id3v2_version", "3",
                                                        "-disposition:v", "attached_pic"});
    Facts cv = probe(cover);
    ASSERT_GT(cv.result, 0);
    EXPECT_EQ(cv.video.width, 300);
    EXPECT_NEAR(double(cv.duration), 2000000.0, 60000.0);
}

TEST(KernelFacts, DisplaySizeFollowsRotationAndSampleAspect)
{
    const std::string grid = kmedia::grid();
    const std::string rotated = kmedia::make("rotated.mp4", {"-i", QString::fromStdString(grid), "-c", "copy",
                                                            "-metadata:s:v:0", "rotate=90"});
    const std::string wide = kmedia::make("sar2.mp4", {"-i", QString::fromStdString(grid), "-vf", "setsar=2",
                                                      "-c:v", "libx264", "-preset", "ultrafast"});
    struct {
        std::string path;
        int w, h;
    } cases[] = {{grid, 640, 360}, {rotated, 360, 640}, {wide, 1280, 360}};
    for (auto& k : cases) {
        Facts f = probe(k.path);
        ASSERT_GT(f.result, 0) << k.path;
        EXPECT_EQ(f.video.width, k.w) << k.path;
        EXPECT_EQ(f.video.height, k.h) << k.path;
        EXPECT_NEAR(f.video.aspect, double(k.w) / k.h, 0.01) << k.path;
    }
    // A snapshot of the rotated file is upright as FFmpeg shows it (its display matrix
    // turns a quarter counter-clockwise): the grid's red cell is now bottom-left.
    VE_SNAPSHOT s = rdVEMediaSnapshotOpen(rotated.c_str());
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> px(90 * 160 * 4);
    ASSERT_GT(rdVEMediaSnapshotBGRA(s, 1, 1, 90, 160, px.data()), 0);
    const uint8_t* tr = &px[(155 * 90 + 5) * 4];
    EXPECT_GT(tr[2], 200);
    EXPECT_LT(tr[1], 50);
    EXPECT_GT(rdVEMediaSnapshotClose(s), 0);
}

TEST(KernelFacts, BadFilesFailCleanly)
{
    const QString dir = rwtest::makeTempDir("bad");
    const std::string text = (dir + "/notes.txt").toStdString();
    QFile t(QString::fromStdString(text));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("just some words\nin a text file\n");
    t.close();
    const std::string full = rwtest::makeTestVideo(2.0, 320, 180).toStdString();
    const std::string cut = (dir + "/truncated.mp4").toStdString();
    QFile src(QString::fromStdString(full));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray all = src.readAll();
    QFile dst(QString::fromStdString(cut));
    ASSERT_TRUE(dst.open(QIODevice::WriteOnly));
    dst.write(all.left(all.size() / 2));
    dst.close();
    const std::string empty = (dir + "/empty.png").toStdString();
    QFile e(QString::fromStdString(empty));
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();

    for (const std::string& p : {text, cut, empty, std::string("/nonexistent/a.mp4"), std::string("")}) {
        EXPECT_LE(probe(p).result, 0) << p;
        EXPECT_EQ(rdVEMediaSnapshotOpen(p.c_str()), nullptr) << p;
    }
    EXPECT_LE(rdVEGetMediaInfoLite(nullptr, nullptr, nullptr, nullptr), 0);
    // Null out-records are allowed.
    EXPECT_GT(rdVEGetMediaInfoLite(full.c_str(), nullptr, nullptr, nullptr), 0);
}

TEST(KernelSnapshot, MatchesFfmpegAndHoldsTheLastFrame)
{
    const std::string mp4 = rwtest::makeTestVideo(10.0, 1920, 1080).toStdString();
    const QString ref = rwtest::sandboxDir() + "/ref5s.bgra";
    ASSERT_TRUE(rwtest::runFfmpeg({"-ss", "5", "-i", QString::fromStdString(mp4), "-frames:v", "1", "-s", "533x300",
                                   "-pix_fmt", "bgra", "-f", "rawvideo"},
                                  ref));
    QFile rf(ref);
    ASSERT_TRUE(rf.open(QIODevice::ReadOnly));
    const QByteArray want = rf.readAll();
    ASSERT_EQ(want.size(), 533 * 300 * 4);

    VE_SNAPSHOT s = rdVEMediaSnapshotOpen(mp4.c_str());
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> got(533 * 300 * 4), first(got.size()), last(got.size()), past(got.size());
    ASSERT_GT(rdVEMediaSnapshotBGRA(s, 1, 1, 533, 300, first.data()), 0);
    ASSERT_GT(rdVEMediaSnapshotBGRA(s, 1, 5000000, 533, 300, got.data()), 0);
    EXPECT_GT(psnr(got, std::vector<uint8_t>(want.begin(), want.end())), 30.0);
    EXPECT_LT(psnr(first, got), 30.0); // a different picture: really seeked
    ASSERT_GT(rdVEMediaSnapshotBGRA(s, 1, 9990000, 533, 300, last.data()), 0);
    ASSERT_GT(rdVEMediaSnapshotBGRA(s, 1, 60000000, 533, 300, past.data()), 0);
    EXPECT_EQ(last, past);
    // Going back after the end works too.
    std::vector<uint8_t> again(got.size());
    ASSERT_GT(rdVEMediaSnapshotBGRA(s, 1, 5000000, 533, 300, again.data()), 0);
    EXPECT_EQ(again, got);
    EXPECT_LE(rdVEMediaSnapshotBGRA(s, 1, 0, 0, 300, got.data()), 0);
    EXPECT_LE(rdVEMediaSnapshotBGRA(s, 1, 0, 533, 300, nullptr), 0);
    EXPECT_GT(rdVEMediaSnapshotClose(s), 0);

    // Pictures answer the picture at any time.
    VE_SNAPSHOT p = rdVEMediaSnapshotOpen(kmedia::picture("lime", 100, 50, "jpg").c_str());
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> px(10 * 5 * 4);
    ASSERT_GT(rdVEMediaSnapshotBGRA(p, 1, 3000000, 10, 5, px.data()), 0);
    EXPECT_GT(px[1], 200);
    EXPECT_LT(px[2], 40);
    EXPECT_GT(rdVEMediaSnapshotClose(p), 0);
}

TEST(KernelThreads, ProbeAndSnapshotWhileRendering)
{
    const std::string mp4 = rwtest::makeTestVideo(4.0, 320, 180).toStdString();
    const std::string png = kmedia::picture("blue", 64, 64);
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 4000000);
    ASSERT_NE(rdVESceneAddMedia(s, mp4.c_str()), nullptr);
    VE_SCENE pip = rdVECreatePIPScene(0, 4000000);
    VE_MEDIA pm = rdVESceneAddMedia(pip, png.c_str());
    ASSERT_GE(rdVEAddScene(c, s), 0);
    ASSERT_GE(rdVEAddScene(c, pip), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto prober = [&] {
        for (int i = 0; i < 15; ++i) {
            if (probe(i % 2 ? mp4 : png).result <= 0)
                ++failures;
            VE_SNAPSHOT h = rdVEMediaSnapshotOpen(mp4.c_str());
            std::vector<uint8_t> px(80 * 45 * 4);
            if (!h || rdVEMediaSnapshotBGRA(h, 1, i * 250000, 80, 45, px.data()) <= 0)
                ++failures;
            rdVEMediaSnapshotClose(h);
        }
    };
    std::thread renderer([&] {
        std::vector<uint8_t> px(160 * 90 * 4);
        for (int64_t t = 0; !stop; t = (t + 40000) % 4000000)
            if (rdve::testing::renderFrame(c, t, 160, 90, px.data()) != 1)
                ++failures;
    });
    std::thread editor([&] { // main-thread style edits meanwhile
        for (int i = 0; !stop; ++i) {
            rdVESetMediaShowRect(pm, SLIDE_RECT{0.1f * (i % 5), 0.1f, 0.5f + 0.1f * (i % 5), 0.6f});
            rdVESetMediaTransparency(pm, (i % 10) / 10.0);
            rdVEUpdateSceneTimeline(pip, 0, 2000000 + (i % 3) * 1000000);
        }
    });
    std::thread p1(prober), p2(prober);
    p1.join();
    p2.join();
    stop = true;
    renderer.join();
    editor.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
}
