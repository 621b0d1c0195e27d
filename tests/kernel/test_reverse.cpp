// Reversed copies, driven as the editor's reverse dialog drives them.
#include "ExportProbe.h"
#include "KernelMedia.h"
#include "rdve.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>


using namespace exporttest;
using Clock = std::chrono::steady_clock;

namespace {

// 3 s at 25 fps: red, lime, blue, one second each; a 440 Hz tone in the first second only.
std::string source()
{
    // Three differently coloured seconds make the playing order visible, and sound in only one of
    // them does the same for the audio. The tone is made stereo before the join so that its
    // channel layout matches the two seconds of stereo silence; 1 s of tone and 2 s of silence
    // equal the 3 s of picture.
    return kmedia::make(
        QStringLiteral("rev_source.mp4"),
        {"-f", "lavfi", "-i", "color=c=red:s=160x90:r=25:d=1", "-f", "lavfi", "-i", "color=c=lime:s=160x90:r=25:d=1",
         "-f", "lavfi", "-i", "color=c=blue:s=160x90:r=25:d=1", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=1", "-f", "lavfi", "-i",
         "anullsrc=r=44100:cl=stereo:d=2", "-filter_complex",
         "[0][1][2]concat=n=3:v=1:a=0[v];[3]aformat=channel_layouts=stereo[t];[t][4]concat=n=2:v=0:a=1[a]", "-map",
         "[v]", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// Signed ints, so that channel differences can go below zero and -1 can mark a picture that could
// not be read.
struct Pixel {
    int r, g, b;
};
// Centre pixel of the picture at t (µs) through the snapshot interface.
Pixel centre(const std::string& path, int64_t t)
{
    VE_SNAPSHOT s = rdVEMediaSnapshotOpen(path.c_str());
    // Four bytes a pixel, 57600 in all; the buffer must match the 160 x 90 asked for in the next
    // call.
    std::vector<uint8_t> px(160 * 90 * 4);
    const int r = s ? rdVEMediaSnapshotBGRA(s, 1, t, 160, 90, px.data()) : -1;
    rdVEMediaSnapshotClose(s);
    if (r <= 0)
        return {-1, -1, -1};
    // Row 45, column 80: (45 * 160 + 80) * 4 = byte 29120. The bytes lie as B, G, R, A, hence the
    // swapped order in the result.
    const uint8_t* p = &px[(45 * 160 + 80) * 4];
    return {p[2], p[1], p[0]};
}
// The margin of 40 a channel absorbs lossy encoding and colour conversion, yet keeps red, lime and
// blue apart, since those differ by about 255 in two channels.
bool near(Pixel a, Pixel b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

// Hidden files count too, so a leftover whose name starts with a dot is also found.
QStringList entries(const std::string& dir) { return QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden); }

TEST(Reverse, CopyRunsBackwardsWithTheSourcesLengthAndIsWholeAt99)
{
    const std::string src = source();
    ASSERT_FALSE(src.empty());
    const std::string dir = rwtest::makeTempDir(QStringLiteral("rev")).toStdString(), out = dir + "/rev.mp4";
    VE_REVERSE h = rdVEMediaReverseCreate();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rdVEMediaReverseGetProgress(h), 0.0);
    ASSERT_EQ(rdVEMediaReverseSetInputFile(h, src.c_str()), 1);
    ASSERT_EQ(rdVEMediaReverseSetOutputPath(h, out.c_str()), 1);

    // Both are written on the encoder thread and read here. The result is stored before the flag,
    // so a set flag means the result is in place.
    std::atomic<int> result{0};
    std::atomic<bool> ended{false};
    std::thread encoder([&] {
        result = rdVEMediaReverseEncode(h);
        ended = true;
    });
    double prev = 0;
    bool sawDone = false;
    FileFacts atDone;
    while (!sawDone) {
        // Read before the progress on purpose. Read after it, the encode could finish between the
        // two reads, and the loop would leave on an old progress value without seeing the final
        // one.
        const bool endedBefore = ended;
        const double p = rdVEMediaReverseGetProgress(h);
        EXPECT_GE(p, prev);
        prev = p;
        if (p >= 99.0) { // the dialog now stops, closes and plays the file at once
            sawDone = true;
            // Probed right away, while the encoder thread may still be running: the file has to be
            // complete at 99, not only once the encode call has returned.
            atDone = probe(out);
        } else if (endedBefore) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joined before the next ASSERT, which may leave the function: destroying a thread that is
    // still joinable ends the whole program.
    encoder.join();
    ASSERT_EQ(result.load(), 1);
    ASSERT_TRUE(sawDone);
    EXPECT_TRUE(atDone.ok) << "complete when the progress said so";
    EXPECT_EQ(rdVEMediaReverseStop(h), 1);
    EXPECT_EQ(rdVEMediaReverseClose(h), 1);
    EXPECT_LT(rdVEMediaReverseGetProgress(h), 99.0); // the handle is gone

    const FileFacts in = probe(src), f = probe(out);
    ASSERT_TRUE(f.ok);
    // One frame at 25 fps is 0.04 s; a further millisecond allows for timestamp rounding.
    EXPECT_NEAR(f.duration, in.duration, 1.0 / 25 + 1e-3);
    EXPECT_EQ(f.video.width, 160);
    EXPECT_EQ(f.video.height, 90);
    EXPECT_NEAR(f.video.fps, 25.0, 0.01);
    EXPECT_EQ(f.audio.codec, "aac");
    EXPECT_EQ(entries(dir), QStringList{"rev.mp4"}) << "no temporary files left";

    // The first picture is the source's last, the last is its first.
    EXPECT_TRUE(near(centre(out, 1), centre(src, 10000000)));
    // Names the colour outright, because the comparison above would also hold for two failed
    // reads, both -1, -1, -1.
    EXPECT_TRUE(near(centre(out, 1), Pixel{0, 0, 255}));
    // 1.5 s is the middle of the lime second in either direction.
    EXPECT_TRUE(near(centre(out, 1500000), Pixel{0, 255, 0}));
    EXPECT_TRUE(near(centre(out, 10000000), Pixel{255, 0, 0}));
    // The tone of the first source second closes the reversed copy.
    EXPECT_LT(toneLevel(sound(out, 0.2, 1.5), 440), 0.005);
    // Source second 0 to 1 lands at 2 to 3 s in the copy; the window keeps clear of both edges,
    // where the sound changes or ends.
    EXPECT_GT(toneLevel(sound(out, 2.15, 0.7), 440), 0.05);
}

// Runs a reverse job to its end on this thread; the job's result.
int reverseInto(const std::string& src, const std::string& out)
{
    VE_REVERSE h = rdVEMediaReverseCreate();
    rdVEMediaReverseSetInputFile(h, src.c_str());
    rdVEMediaReverseSetOutputPath(h, out.c_str());
    const int r = rdVEMediaReverseEncode(h);
    rdVEMediaReverseClose(h);
    return r;
}

TEST(Reverse, TheCopyKeepsTheSourcesSizeToThePixel)
{
    // Sides 4:2:0 H.264 cannot hold come from 4:4:4 H.264 and from VP9, as cameras,
    // screen recorders and web downloads give them.
    struct Case {
        // The extension also picks the source's container; the copy gets .mp4 appended, as in
        // odd_w.webm.mp4.
        const char* name;
        int w, h;
        QStringList codec;
    };
    const Case cases[] = {
        {"odd_h.mp4", 720, 405, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}},
        {"odd_both.mp4", 161, 91, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}},
        {"odd_w.webm", 161, 90, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p"}},
        {"even.mp4", 160, 90, kmedia::x264()},
    };
    const std::string dir = rwtest::makeTempDir(QStringLiteral("revsize")).toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Generated in 4:4:4, so no halved chroma plane can round an odd side before the encoder
        // sees it.
        QStringList args{"-f", "lavfi", "-i",
                         QStringLiteral("color=c=red:s=%1x%2:r=25:d=1,format=yuv444p").arg(c.w).arg(c.h)};
        args += c.codec;
        const std::string src = kmedia::make(QStringLiteral("rev_") + QLatin1String(c.name), args);
        ASSERT_FALSE(src.empty());
        const FileFacts in = probe(src);
        // Had the source itself been rounded to even sides, the checks on the copy would prove
        // nothing.
        ASSERT_EQ(in.video.width, c.w);
        ASSERT_EQ(in.video.height, c.h);

        const std::string out = dir + "/" + c.name + ".mp4";
        ASSERT_EQ(reverseInto(src, out), 1);
        const FileFacts f = probe(out);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.video.width, c.w);
        EXPECT_EQ(f.video.height, c.h);
        EXPECT_NEAR(f.duration, in.duration, 1.0 / 25 + 1e-3);
    }
}

TEST(Reverse, StopEndsARunningEncodeAndLeavesNoFile)
{
    const std::string src = rwtest::makeTestVideo(30, 640, 360, 25, true).toStdString();
    ASSERT_FALSE(src.empty());
    const std::string dir = rwtest::makeTempDir(QStringLiteral("revstop")).toStdString(), out = dir + "/rev.mp4";
    VE_REVERSE h = rdVEMediaReverseCreate();
    rdVEMediaReverseSetInputFile(h, src.c_str());
    rdVEMediaReverseSetOutputPath(h, out.c_str());
    std::atomic<int> result{0};
    std::thread encoder([&] { result = rdVEMediaReverseEncode(h); });
    const auto until = Clock::now() + std::chrono::seconds(60);
    // Waits until the encode is under way, so the stop meets real work; the 60 s limit keeps a job
    // that never gets there from hanging the test.
    while (rdVEMediaReverseGetProgress(h) < 3 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(rdVEMediaReverseSetInputFile(h, src.c_str()), 0) << "not while encoding";
    const auto t = Clock::now();
    EXPECT_EQ(rdVEMediaReverseStop(h), 1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t).count(), 30.0); // a hang check (sanitizers, a busy machine)
    // Checked before the join, so the closing is owed to the stop call and not to the thread's
    // end.
    EXPECT_EQ(openDescriptorsUnder(dir), 0); // closed when the stop returned
    encoder.join();
    EXPECT_NE(result.load(), 1);
    EXPECT_LT(rdVEMediaReverseGetProgress(h), 99.0);
    EXPECT_TRUE(entries(dir).isEmpty()) << entries(dir).join(' ').toStdString();
    EXPECT_NE(rdVEMediaReverseEncode(h), 1) << "a stopped job stays stopped";
    EXPECT_EQ(rdVEMediaReverseClose(h), 1);
    EXPECT_LT(rdVEMediaReverseClose(h), 0);
}

TEST(Reverse, BadInputFailsCleanly)
{
    const std::string dir = rwtest::makeTempDir(QStringLiteral("revbad")).toStdString();
    const std::string picture = kmedia::picture("red", 64, 64);
    // Both inputs aim at the same folder, so the one check for emptiness at the end covers every
    // failed run.
    for (const std::string& input : {dir + "/missing.mp4", picture}) {
        SCOPED_TRACE(input);
        VE_REVERSE h = rdVEMediaReverseCreate();
        rdVEMediaReverseSetInputFile(h, input.c_str());
        rdVEMediaReverseSetOutputPath(h, (dir + "/out.mp4").c_str());
        EXPECT_LT(rdVEMediaReverseEncode(h), 0);
        EXPECT_LT(rdVEMediaReverseGetProgress(h), 99.0);
        EXPECT_EQ(rdVEMediaReverseClose(h), 1);
    }
    VE_REVERSE h = rdVEMediaReverseCreate();
    EXPECT_LT(rdVEMediaReverseEncode(h), 0); // no input, no output
    EXPECT_LT(rdVEMediaReverseSetInputFile(h, nullptr), 0);
    EXPECT_EQ(rdVEMediaReverseClose(h), 1);
    EXPECT_TRUE(entries(dir).isEmpty());
}

} // namespace
