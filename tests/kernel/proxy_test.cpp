// Proxies: a heavy source's light copy has its frame times, length and sound, and shows
// in the engine's own decode in the colours the source shows in.
#include "ExportProbe.h"
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_proxy.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// 1 s at 30 fps of FFmpeg's moving test picture with a 1 kHz tone, in the colours `tags`
// says (ffmpeg options), or untagged when `tags` is empty.
std::string heavySource(const QString& name, const QString& size, const QStringList& codec, const QStringList& tags)
{
    QStringList a{"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=30:d=1", "-f", "lavfi", "-i",
                  "sine=frequency=1000:sample_rate=48000:duration=1"};
    a += codec;
    a += tags;
    a += QStringList{"-c:a", "aac", "-b:a", "128k", "-shortest"};
    return kmedia::make(name, a);
}

std::vector<uint8_t> snapshot(const std::string& path, int64_t t, int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    VE_SNAPSHOT s = rdVEMediaSnapshotOpen(path.c_str());
    if (!s)
        return {};
    const int r = rdVEMediaSnapshotBGRA(s, 1, t, w, h, px.data());
    rdVEMediaSnapshotClose(s);
    return r > 0 ? px : std::vector<uint8_t>{};
}

// How far a colour channel's mean over each 16 x 16 block is apart, for every block
// and channel, smallest first.
std::vector<double> blockDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h)
{
    std::vector<double> d;
    for (int by = 0; by + 16 <= h; by += 16)
        for (int bx = 0; bx + 16 <= w; bx += 16)
            for (int c = 0; c < 3; ++c) {
                double sa = 0, sb = 0;
                for (int y = by; y < by + 16; ++y)
                    for (int x = bx; x < bx + 16; ++x) {
                        sa += a[(size_t(y) * w + x) * 4 + c];
                        sb += b[(size_t(y) * w + x) * 4 + c];
                    }
                d.push_back(std::abs(sa - sb) / 256.0);
            }
    std::sort(d.begin(), d.end());
    return d;
}

std::string proxyPath(const std::string& source) { return source + ".proxy.mov"; }

} // namespace

TEST(Proxy, KeepsTimesSoundAndColours)
{
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QStringList bt709{"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709",
                            "-color_primaries", "bt709", "-color_trc", "bt709"};
    const QStringList hevc10{"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x265-params",
                             "log-level=error"};
    const QStringList pq{"-vf", "scale=out_color_matrix=bt2020:out_range=tv", "-colorspace", "bt2020nc",
                         "-color_primaries", "bt2020", "-color_trc", "smpte2084"};
    struct Case {
        const char* name;
        QString size;
        QStringList codec, tags;
        int width; // of the 540-line proxy
        bool hdr;
    } cases[] = {
        {"bt709.mp4", "2560x1440", x264, bt709, 960, false},
        // Untagged above 576 lines is taken as BT.709; the 540-line proxy must say so.
        {"untagged.mp4", "2560x1440", x264, {}, 960, false},
        {"hevc10.mp4", "1280x720", hevc10, bt709, 960, false},
        // Above 1080 lines the proxy's decoder leaves out the deblocking.
        {"hevc1440.mp4", "2560x1440", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"},
         bt709, 960, false},
        // HDR is tone mapped as the preview maps its source.
        {"pq.mp4", "1920x1080", hevc10, pq, 960, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = heavySource(c.name, c.size, c.codec, c.tags);
        ASSERT_FALSE(src.empty());
        const std::string out = proxyPath(src);
        RDVE_PROXY_OPTIONS o{540, 4, 2, 0};
        ASSERT_EQ(rdVEMakeProxy(src.c_str(), out.c_str(), &o, nullptr, nullptr), RDVE_OK);

        const exporttest::FileFacts f = exporttest::probe(out);
        EXPECT_EQ(f.video.height, 540);
        EXPECT_EQ(f.video.width, c.width);
        EXPECT_EQ(f.video.codec, "h264");
        const exporttest::PlayedFile a = exporttest::play(src), b = exporttest::play(out);
        ASSERT_TRUE(a.ok && b.ok);
        ASSERT_EQ(a.frameTimes.size(), 30u);
        ASSERT_EQ(b.frameTimes.size(), a.frameTimes.size());
        for (size_t i = 0; i < a.frameTimes.size(); ++i)
            EXPECT_NEAR(b.frameTimes[i], a.frameTimes[i], 1e-6) << "frame " << i;
        EXPECT_NEAR(exporttest::probe(out).duration, exporttest::probe(src).duration, 0.03);
        // The sound is the source's own.
        EXPECT_NEAR(b.soundStart, a.soundStart, 1e-6);
        ASSERT_EQ(b.sound.size(), a.sound.size());
        EXPECT_EQ(b.sound, a.sound);
        EXPECT_GT(exporttest::toneLevel(b.sound, 1000, b.rate), 0.1);

        for (int64_t t : {0, 500000, 966667}) {
            const auto pa = snapshot(src, t, 320, 180), pb = snapshot(out, t, 320, 180);
            ASSERT_FALSE(pa.empty() || pb.empty());
            const std::vector<double> d = blockDifferences(pa, pb, 320, 180);
            if (!c.hdr) {
                // A colour read with another matrix or range is 20 to 40 levels off; the
                // shrink and the deblocking left out of large pictures move a block by a few.
                EXPECT_LE(d[d.size() / 2], 1.0) << "at " << t;
                EXPECT_LE(d.back(), 6.0) << "at " << t;
            } else {
                // A tone map bends values: a fine pattern shrunk before it (the proxy) and
                // after it (the source shown small) averages apart. Flat colours agree.
                EXPECT_LE(d[d.size() / 2], 0.5) << "at " << t;
                EXPECT_LE(d[d.size() * 8 / 10], 4.0) << "at " << t;
            }
        }
    }
}

TEST(Proxy, StopsWhenToldAndLeavesNothing)
{
    const std::string src = heavySource("stop.mp4", "2560x1440", {"-c:v", "libx264", "-preset", "ultrafast"}, {});
    ASSERT_FALSE(src.empty());
    const std::string out = proxyPath(src);
    int calls = 0;
    auto stop = [](void* user, double) -> int { return ++*static_cast<int*>(user) >= 3 ? 1 : 0; };
    EXPECT_EQ(rdVEMakeProxy(src.c_str(), out.c_str(), nullptr, stop, &calls), RDVE_E_STATE);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out + ".part")));
    // Unreadable sources and missing paths are told, not crashed on.
    EXPECT_EQ(rdVEMakeProxy(nullptr, out.c_str(), nullptr, nullptr, nullptr), RDVE_E_ARGUMENT);
    const std::string text = kmedia::dir().toStdString() + "/not-media.mp4";
    QFile t(QString::fromStdString(text));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a film");
    t.close();
    EXPECT_EQ(rdVEMakeProxy(text.c_str(), out.c_str(), nullptr, nullptr, nullptr), RDVE_E_IO);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

TEST(Proxy, WantedForHeavySourcesOnly)
{
    const RDVE_PROXY_RULE rule{1920, 1080};
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QStringList hevc{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"};
    struct Case {
        const char* name;
        QString size;
        QStringList codec;
        int wanted;
    } cases[] = {
        {"w_1440.mp4", "2560x1440", x264, 1},
        {"w_1080.mp4", "1920x1080", x264, 0},
        {"w_portrait.mp4", "1080x1920", x264, 0}, // a phone held upright: 1920x1080 turned
        {"w_hevc.mp4", "640x360", hevc, 1},
        {"w_10bit.mp4", "640x360", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = heavySource(c.name, c.size, c.codec, {});
        ASSERT_FALSE(src.empty());
        EXPECT_EQ(rdVEProxyWanted(src.c_str(), &rule), c.wanted);
    }
    const QString png = rwtest::makeColorPicture(QStringLiteral("red"), 4000, 3000);
    EXPECT_EQ(rdVEProxyWanted(png.toUtf8().constData(), &rule), 0);
    EXPECT_EQ(rdVEProxyWanted("/no/such/file.mp4", &rule), RDVE_E_IO);
}
