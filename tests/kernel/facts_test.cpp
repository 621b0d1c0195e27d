// Media facts (probe), snapshots, and thread safety of probe + snapshot + render.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_peaks.h"
#include "rdve_testing.h"

#include <QFile>
#include <QByteArray>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    // An untagged HD stream, read as BT.709 as players read it.
    ASSERT_TRUE(rwtest::runFfmpeg({"-ss", "5", "-i", QString::fromStdString(mp4), "-frames:v", "1", "-vf",
                                   "scale=533:300:in_color_matrix=bt709", "-pix_fmt", "bgra", "-f", "rawvideo"},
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

namespace {

// Runs fn on a thread and answers whether it ended within `limit` (a hang check: the
// bound is wide on purpose). A call that hangs is left behind, detached.
bool endsWithin(std::function<void()> fn, std::chrono::seconds limit)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([fn, done] {
        fn();
        *done = true;
    }).detach();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!*done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return *done;
}

uint32_t crc32Of(const QByteArray& b)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : b) {
        c ^= ch;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void putBe32(QByteArray& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 0xFF));
}

// A PNG whose header names a w x h RGB picture; its data is only a start.
QByteArray pngHeader(uint32_t w, uint32_t h)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        putBe32(png, uint32_t(data.size()));
        const QByteArray body = QByteArray(type, 4) + data;
        png += body;
        putBe32(png, crc32Of(body));
    };
    QByteArray ihdr;
    putBe32(ihdr, w);
    putBe32(ihdr, h);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IDAT", qCompress(QByteArray(64 * 1024, '\0')).mid(4));
    chunk("IEND", QByteArray());
    return png;
}

// A baseline JPEG start whose frame header names a w x h picture.
QByteArray jpegHeader(uint16_t w, uint16_t h)
{
    QByteArray j("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    j += QByteArray("\xFF\xC0\x00\x11\x08", 5);
    j.append(char(h >> 8)).append(char(h & 0xFF)).append(char(w >> 8)).append(char(w & 0xFF));
    j += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    j += QByteArray("\xFF\xD9", 2);
    return j;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// Only regular files are opened: a FIFO nobody writes to, a device that never ends and
// a folder are refused at once instead of blocking the caller.
TEST(KernelFacts, OpensRegularFilesOnly)
{
    const QString dir = rwtest::makeTempDir("special");
    const std::string fifo = (dir + "/stalled.mp4").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {fifo, std::string("/dev/zero"), dir.toStdString()}) {
        SCOPED_TRACE(p);
        struct Outcome {
            std::atomic<int> probed{1};
            std::atomic<VE_SNAPSHOT> snap{nullptr};
        };
        auto out = std::make_shared<Outcome>(); // outlives a call left hanging
        ASSERT_TRUE(endsWithin([out, p] {
            out->probed = probe(p).result;
            out->snap = rdVEMediaSnapshotOpen(p.c_str());
        }, std::chrono::seconds(30)));
        EXPECT_EQ(out->probed.load(), RDVE_E_IO);
        EXPECT_EQ(out->snap.load(), nullptr);
        VE_SCENE s = rdVECreateScene(0, 1000000);
        EXPECT_EQ(rdVESceneAddMedia(s, p.c_str()), nullptr);
        rdVEDeleteScene(s);
    }
}

// An open that runs past its time-out, or that is under way when pending opens are
// cancelled, fails; opens after the cancel work again.
TEST(KernelFacts, OpensGiveUpOnTimeOutAndCancel)
{
    const std::string video = rwtest::makeTestVideo(2.0, 320, 180).toStdString();
    const int64_t before = rdve::testing::openTimeout();
    rdve::testing::setOpenTimeout(0);
    EXPECT_EQ(probe(video).result, RDVE_E_IO);
    EXPECT_EQ(rdVEMediaSnapshotOpen(video.c_str()), nullptr);
    rdve::testing::setOpenTimeout(before);
    EXPECT_EQ(probe(video).result, RDVE_OK);

    // Cancelling while probes run on other threads: each either finished before the
    // cancel or failed; none hangs, and the next probe works.
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0}, done{0};
    std::vector<std::thread> probers;
    for (int k = 0; k < 3; ++k)
        probers.emplace_back([&] {
            while (!stop) {
                const int r = probe(video).result;
                (r == RDVE_OK ? done : failed)++;
            }
        });
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(rdVECancelPendingOpens(), RDVE_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (auto& t : probers)
        t.join();
    EXPECT_GT(failed.load() + done.load(), 0);
    EXPECT_EQ(probe(video).result, RDVE_OK);
}

// Pictures beyond 100 megapixels (a JPEG: beyond 32768 pixels a side) are refused from
// their header, before any decoding;
// smaller ones keep their own size in the facts and draw in their own colours.
TEST(KernelFacts, PicturesBeyondThePixelBudgetAreRefused)
{
    const QString dir = rwtest::makeTempDir("huge");
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case huge[] = {{"16000x16000.png", pngHeader(16000, 16000)},
                         {"10001x10000.png", pngHeader(10001, 10000)},
                         {"40000x40000.jpg", jpegHeader(40000, 40000)}};
    for (const Case& k : huge) {
        SCOPED_TRACE(k.name);
        const QString path = dir + QLatin1Char('/') + k.name;
        writeFile(path, k.data);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(probe(path.toStdString()).result, RDVE_E_LIMIT);
        EXPECT_EQ(rdVEMediaSnapshotOpen(path.toUtf8().constData()), nullptr);
        VE_SCENE s = rdVECreateScene(0, 1000000);
        EXPECT_EQ(rdVESceneAddMedia(s, path.toUtf8().constData()), nullptr);
        rdVEDeleteScene(s);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 30.0);
    }

    // Wider than a kept picture may be: the facts tell the file's size, the picture
    // is drawn whole (left half red, right half blue).
    const std::string wide = kmedia::make(QStringLiteral("wide.png"),
        {"-filter_complex", "color=c=red:s=3000x600[a];color=c=blue:s=3000x600[b];[a][b]hstack", "-frames:v", "1"});
    ASSERT_FALSE(wide.empty());
    const Facts f = probe(wide);
    ASSERT_EQ(f.result, RDVE_OK);
    EXPECT_EQ(f.video.width, 6000);
    EXPECT_EQ(f.video.height, 600);
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 5000000);
    ASSERT_NE(rdVESceneAddMedia(s, wide.c_str()), nullptr);
    rdVEAddScene(c, s);
    std::vector<uint8_t> px(200 * 20 * 4);
    ASSERT_EQ(rdve::testing::renderFrame(c, 0, 200, 20, px.data()), RDVE_OK);
    const auto at = [&](int x, int y) { return &px[size_t(y * 200 + x) * 4]; };
    EXPECT_GT(at(20, 10)[2], 200);
    EXPECT_LT(at(20, 10)[0], 50);
    EXPECT_GT(at(180, 10)[0], 200);
    EXPECT_LT(at(180, 10)[2], 50);
    rdVEVirtualVideoDestory(c);
}

// A file's sound outline: a silent second then a second at half the full level reads as
// fifty peaks near 0 then fifty near 0.5; a file changed since is read again; a file
// without sound and bad arguments are refused.
TEST(KernelPeaks, OutlineFollowsTheSoundAndTheFileItIsNow)
{
    const QString dir = kmedia::dir();
    auto write = [&](const QString& name, const QString& expr, double seconds) {
        const QString out = dir + QLatin1Char('/') + name;
        QFile::remove(out);
        const bool ok = rwtest::runFfmpeg({"-f", "lavfi", "-i",
                                           QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(expr).arg(seconds),
                                           "-c:a", "pcm_s16le"},
                                          out);
        return ok ? out.toStdString() : std::string();
    };
    const std::string path = write(QStringLiteral("peaks.wav"), QStringLiteral("if(gte(t,1),0.5*sin(2*PI*300*t),0)"), 2);
    ASSERT_FALSE(path.empty());
    const int n = rdVEGetAudioPeaks(path.c_str(), 50, nullptr, 0);
    ASSERT_EQ(n, 100);
    std::vector<float> peaks(size_t(n), -1.0f);
    ASSERT_EQ(rdVEGetAudioPeaks(path.c_str(), 50, peaks.data(), n), n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        if (i < 49)
            EXPECT_LT(peaks[size_t(i)], 0.01f);
        else if (i > 50)
            EXPECT_NEAR(peaks[size_t(i)], 0.5f, 0.03f);
    }
    // Room for fewer: those many filled, the whole count answered.
    std::vector<float> some(10, -1.0f);
    EXPECT_EQ(rdVEGetAudioPeaks(path.c_str(), 50, some.data(), 10), n);
    EXPECT_EQ(std::vector<float>(peaks.begin(), peaks.begin() + 10), some);

    // The same path written anew: a quarter level for three seconds.
    ASSERT_EQ(write(QStringLiteral("peaks.wav"), QStringLiteral("0.25*sin(2*PI*300*t)"), 3), path);
    ASSERT_EQ(rdVEGetAudioPeaks(path.c_str(), 10, nullptr, 0), 30);
    peaks.assign(30, -1.0f);
    ASSERT_EQ(rdVEGetAudioPeaks(path.c_str(), 10, peaks.data(), 30), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(peaks[size_t(i)], 0.25f, 0.03f) << i;
    ASSERT_EQ(rdVEGetAudioPeaks(path.c_str(), 50, nullptr, 0), 150);

    const std::string picture = kmedia::picture("red", 64, 36);
    float one = 0;
    EXPECT_EQ(rdVEGetAudioPeaks(picture.c_str(), 50, &one, 1), RDVE_E_IO);
    EXPECT_EQ(rdVEGetAudioPeaks((dir + QStringLiteral("/none.wav")).toStdString().c_str(), 50, &one, 1), RDVE_E_IO);
    EXPECT_EQ(rdVEGetAudioPeaks(nullptr, 50, &one, 1), RDVE_E_ARGUMENT);
    EXPECT_EQ(rdVEGetAudioPeaks(path.c_str(), 0, &one, 1), RDVE_E_ARGUMENT);
    EXPECT_EQ(rdVEGetAudioPeaks(path.c_str(), 50, nullptr, 1), RDVE_E_ARGUMENT);
}
