// Colours of decoded pictures: each frame's Y'CbCr becomes RGB with its stream's own
// matrix and range (untagged: BT.709 above 576 lines, BT.601 at or below) along every
// path of the scaler; a picture at its own size is written whole and no further; an
// export is tagged and converted so that a player shows what the preview showed.
#include "BlockCompare.h"
#include "KernelMedia.h"

#include "../../kernel/src/colour.h"
#include "../../kernel/src/picture.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t S = 1000000;

struct Rgb {
    double r, g, b;
};

// The RGB a Y'CbCr value stands for, by the matrix's own definition (Kr, Kb).
Rgb exact(int Y, int U, int V, bool bt709, bool full)
{
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double y = full ? Y : (Y - 16) * 255.0 / 219.0;
    const double cb = full ? U - 128.0 : (U - 128) * 255.0 / 224.0, cr = full ? V - 128.0 : (V - 128) * 255.0 / 224.0;
    const double r = y + 2 * (1 - kr) * cr, b = y + 2 * (1 - kb) * cb;
    const double g = (y - kr * r - kb * b) / kg;
    const auto clip = [](double v) { return std::clamp(v, 0.0, 255.0); };
    return {clip(r), clip(g), clip(b)};
}

rdve::FramePtr flatFrame(int w, int h, AVPixelFormat fmt, int Y, int U, int V, AVColorSpace cs, AVColorRange range)
{
    rdve::FramePtr f(av_frame_alloc());
    f->width = w;
    f->height = h;
    f->format = fmt;
    f->colorspace = cs;
    f->color_range = range;
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        const int rows = p == 1 || p == 2 ? -((-h) >> d->log2_chroma_h) : h;
        std::memset(f->data[p], p == 0 ? Y : p == 1 ? U : p == 2 ? V : 255, size_t(f->linesize[p]) * size_t(rows));
    }
    return f;
}

// The worst distance of any pixel of a BGRA picture from want.
double worstGap(const uint8_t* px, int w, int h, int stride, Rgb want)
{
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = px + size_t(y) * size_t(stride) + size_t(x) * 4;
            worst = std::max({worst, std::abs(p[2] - want.r), std::abs(p[1] - want.g), std::abs(p[0] - want.b)});
        }
    return worst;
}

} // namespace

// A flat picture through every path of the scaler (shrunk, at its own size, doubled and
// enlarged on the planes, the threaded converter): every pixel within 3 levels of what
// the frame's matrix and range define. The red patch (62,102,239) of a BT.709
// stream is (253,0,0), not BT.601's (231,0,1).
TEST(KernelColour, FramesTurnIntoRgbWithTheirOwnMatrixAndRange)
{
    struct Case {
        const char* what;
        int w, h;
        AVPixelFormat fmt;
        int Y, U, V;
        AVColorSpace cs;
        AVColorRange range;
        bool bt709, full; // what it must be read as
    };
    const Case cases[] = {
        {"red, tagged BT.709", 1280, 720, AV_PIX_FMT_YUV420P, 62, 102, 239, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, true, false},
        {"red, untagged HD", 1280, 720, AV_PIX_FMT_YUV420P, 62, 102, 239, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, true, false},
        {"red, untagged SD", 640, 480, AV_PIX_FMT_YUV420P, 62, 102, 239, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
         false, false},
        {"orange, tagged BT.601 at HD", 1280, 720, AV_PIX_FMT_YUV420P, 120, 80, 190, AVCOL_SPC_BT470BG,
         AVCOL_RANGE_MPEG, false, false},
        {"orange, BT.709 full range", 1280, 720, AV_PIX_FMT_YUV420P, 120, 80, 190, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG,
         true, true},
        {"orange, JPEG (yuvj) at HD", 1280, 720, AV_PIX_FMT_YUVJ420P, 120, 80, 190, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, false, true},
        {"teal, BT.709 4:2:2", 1280, 720, AV_PIX_FMT_YUV422P, 110, 150, 70, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, true,
         false},
    };
    for (const Case& k : cases) {
        const rdve::FramePtr f = flatFrame(k.w, k.h, k.fmt, k.Y, k.U, k.V, k.cs, k.range);
        const Rgb want = exact(k.Y, k.U, k.V, k.bt709, k.full);
        struct Size {
            const char* path;
            int w, h, threads;
        };
        const Size sizes[] = {{"shrunk", k.w / 3, k.h / 3, 1},       {"own size", k.w, k.h, 1},
                              {"doubled", 2 * k.w, 2 * k.h, 2},      {"enlarged", k.w * 3 / 2, k.h * 3 / 2, 2},
                              {"threaded", k.w * 2 / 3, k.h * 2 / 3, 2}};
        for (const Size& s : sizes) {
            SCOPED_TRACE(testing::Message() << k.what << ", " << s.path);
            rdve::FrameScaler scaler(s.threads);
            std::vector<uint8_t> px(size_t(s.w) * s.h * 4);
            // Twice: the threaded converter is taken for a size asked for again.
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE(scaler.scale(f.get(), 0, 0, k.w, k.h, s.w, s.h, px.data(), s.w * 4));
            EXPECT_LE(worstGap(px.data(), s.w, s.h, s.w * 4, want), 3.0)
                << "want " << want.r << "," << want.g << "," << want.b << " got " << int(px[2]) << ","
                << int(px[1]) << "," << int(px[0]);
        }
    }
}

// A picture converted at its own size into a buffer that ends with its last row: every
// pixel written, nothing after it. swscale's own converter at the same size writes 32
// bytes past each row of a width 8 more than a multiple of 16 (a 1080-wide portrait)
// and leaves the last columns of other widths unwritten.
TEST(KernelColour, PicturesAtTheirOwnSizeAreWrittenWholeAndNoFurther)
{
    struct Case {
        int w, h;
        AVPixelFormat fmt;
        int threads;
    };
    const Case cases[] = {{1080, 1920, AV_PIX_FMT_YUV420P, 1}, {1080, 1920, AV_PIX_FMT_YUV420P, 2},
                          {1078, 64, AV_PIX_FMT_YUV420P, 1},   {1000, 64, AV_PIX_FMT_YUV422P, 1},
                          {642, 40, AV_PIX_FMT_YUVA420P, 1},   {1096, 32, AV_PIX_FMT_YUVJ420P, 1},
                          {17, 9, AV_PIX_FMT_YUV420P, 1},      {1280, 720, AV_PIX_FMT_YUV420P, 1}};
    constexpr size_t kGuard = 256;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " " << av_get_pix_fmt_name(k.fmt) << " threads "
                                        << k.threads);
        const rdve::FramePtr f = flatFrame(k.w, k.h, k.fmt, 62, 102, 239, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG);
        const bool full = k.fmt == AV_PIX_FMT_YUVJ420P;
        const size_t bytes = size_t(k.w) * k.h * 4;
        std::vector<uint8_t> buf(bytes + kGuard, 0xAB);
        rdve::FrameScaler scaler(k.threads);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(scaler.scale(f.get(), 0, 0, k.w, k.h, k.w, k.h, buf.data(), k.w * 4));
        EXPECT_LE(worstGap(buf.data(), k.w, k.h, k.w * 4, exact(62, 102, 239, true, full)), 3.0);
        size_t touched = 0;
        for (size_t i = 0; i < kGuard; ++i)
            if (buf[bytes + i] != 0xAB)
                touched = i + 1;
        EXPECT_EQ(touched, 0u) << "bytes written past the picture";
    }
    // Shrunk on several threads to a width 2 past a multiple of 16: the same picture as on
    // one (a slice's last row once reached into the next slice's first).
    const rdve::FramePtr f = flatFrame(1280, 720, AV_PIX_FMT_YUV420P, 62, 102, 239, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(20 + (x * 3 + y * 5) / 4 % 200);
    const int dw = 754, dh = 424;
    std::vector<uint8_t> one(size_t(dw) * dh * 4 + kGuard, 0xAB), many(one.size(), 0xAB);
    rdve::FrameScaler single(1), threaded(4);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(single.scale(f.get(), 0, 0, 1280, 720, dw, dh, one.data(), dw * 4));
        ASSERT_TRUE(threaded.scale(f.get(), 0, 0, 1280, 720, dw, dh, many.data(), dw * 4));
    }
    const auto diff = std::mismatch(many.begin(), many.end(), one.begin());
    EXPECT_TRUE(diff.first == many.end()) << "first difference in row " << (diff.first - many.begin()) / (dw * 4);
}

namespace {

// The clip: a grey 1280x720 BT.709 H.264 file with a red patch in its top-left
// sixth, (62,102,239) on its planes; `tags`: whether the stream says BT.709.
std::string redPatchClip(bool tags)
{
    QStringList a{"-f", "lavfi", "-i",
                  "color=c=0x808080:s=1280x720:r=25:d=1,drawbox=x=0:y=0:w=iw/6:h=ih/6:c=red:t=fill,"
                  "scale=out_color_matrix=bt709:out_range=tv"};
    a += kmedia::x264();
    if (tags)
        a += QStringList{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    return kmedia::make(tags ? QStringLiteral("red709.mp4") : QStringLiteral("red709-untagged.mp4"), a);
}

// The mean colour of the box [x0,x1) x [y0,y1) of a BGRA picture.
Rgb meanOf(const uint8_t* px, int stride, int x0, int y0, int x1, int y1)
{
    double s[3] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                s[c] += px[size_t(y) * size_t(stride) + size_t(x) * 4 + size_t(c)];
    const double n = double(x1 - x0) * (y1 - y0);
    return {s[2] / n, s[1] / n, s[0] / n};
}

// A file's picture at `seconds` as the ffmpeg tool shows it (its tags honoured), BGRA.
std::vector<uint8_t> playerPicture(const std::string& path, int w, int h, double seconds)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(seconds), "-i",
                                       QString::fromStdString(path), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                       "bgra", "-"});
    if (!p.waitForFinished(60000))
        return {};
    const QByteArray raw = p.readAllStandardOutput();
    if (raw.size() != qsizetype(w) * h * 4)
        return {};
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// The colour tags of a file's picture stream: colorspace, primaries, transfer, range names.
std::string colourTags(const std::string& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=color_space,color_primaries,color_transfer,color_range", "-of",
                                        "csv=p=0", QString::fromStdString(path)});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

} // namespace

// The red patch drawn by the engine (the preview's render) and in the exported file as a
// player shows it, at HD (BT.709) and SD (BT.601) output sizes, tagged source or not:
// (253,0,0) within 3 levels everywhere, and the file says in which colours it is.
TEST(KernelColour, ExportsAreTaggedAndShowThePreviewsColours)
{
    struct Case {
        bool tagged;
        int w, h;
        const char* tags; // ffprobe's csv: range, space, transfer, primaries
    };
    const Case cases[] = {{true, 1280, 720, "tv,bt709,bt709,bt709"},
                          {false, 1280, 720, "tv,bt709,bt709,bt709"},
                          {true, 640, 360, "tv,smpte170m,smpte170m,smpte170m"}};
    const Rgb red{253, 0, 0};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.tagged ? "tagged" : "untagged") << " " << k.w << "x" << k.h);
        const std::string clip = redPatchClip(k.tagged);
        ASSERT_FALSE(clip.empty());
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        VE_SCENE s = rdVECreateScene(0, S);
        ASSERT_NE(rdVESceneAddMedia(s, clip.c_str()), nullptr);
        ASSERT_GE(rdVEAddScene(c, s), 0);
        rdVESetFrameSize(c, k.w, k.h);
        const std::string out = rwtest::makeTempDir(QStringLiteral("colour")).toStdString() + "/red.mp4";
        rdVESetOutPath(c, out.c_str());
        rdVESetVideoCodec(c, "libx264");
        rdVESetFPS(c, 25);
        // The patch's inside, clear of the chroma's edge.
        const int x0 = k.w / 48, y0 = k.h / 48, x1 = k.w / 6 - k.w / 48, y1 = k.h / 6 - k.h / 48;
        std::vector<uint8_t> shown(size_t(k.w) * k.h * 4);
        ASSERT_EQ(rdve::testing::renderFrame(c, S / 2, k.w, k.h, shown.data()), 1);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        ASSERT_EQ(rdVEEditMedia(c), 1);
        rdVEVirtualVideoDestory(c);
        EXPECT_EQ(colourTags(out), k.tags);
        const std::vector<uint8_t> played = playerPicture(out, k.w, k.h, 0.5);
        ASSERT_FALSE(played.empty());
        for (const auto& [what, px] : {std::pair<const char*, const std::vector<uint8_t>*>{"preview", &shown},
                                       std::pair<const char*, const std::vector<uint8_t>*>{"file", &played}}) {
            const Rgb m = meanOf(px->data(), k.w * 4, x0, y0, x1, y1);
            std::printf("red patch, %s source, %dx%d, %s: (%.1f, %.1f, %.1f)\n", k.tagged ? "tagged" : "untagged", k.w,
                        k.h, what, m.r, m.g, m.b);
            EXPECT_NEAR(m.r, red.r, 3) << what;
            EXPECT_NEAR(m.g, red.g, 3) << what;
            EXPECT_NEAR(m.b, red.b, 3) << what;
        }
    }
}

// Interlaced MPEG-2 (top field first) of a box moving fast across the picture: each
// frame the engine draws is the frame FFmpeg's bwdif makes of it (every 32 x 32 block
// at least 35 dB), not the two fields woven together (a combed edge on the box).
TEST(KernelColour, InterlacedVideoIsDrawnDeinterlaced)
{
    const int W = 720, H = 576;
    const std::string clip = kmedia::make(
        QStringLiteral("interlaced-tff.mpg"),
        {"-f", "lavfi", "-i",
         "color=c=0x405060:s=720x576:r=50:d=1.2[bg];color=c=0xe0e0e0:s=96x320:r=50:d=1.2[box];"
         "[bg][box]overlay=x='40+t*480':y=120,interlace=scan=tff:lowpass=0",
         "-c:v", "mpeg2video", "-q:v", "2", "-flags", "+ilme+ildct", "-top", "1", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(clip.empty());
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, S);
    ASSERT_NE(rdVESceneAddMedia(s, clip.c_str()), nullptr);
    ASSERT_GE(rdVEAddScene(c, s), 0);
    rdVESetFrameSize(c, W, H);
    for (int frame : {3, 12, 13}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::vector<uint8_t> shown(size_t(W) * H * 4);
        ASSERT_EQ(rdve::testing::renderFrame(c, frame * S / 25 + 1000, W, H, shown.data()), 1);
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                {"-v", "error", "-i", QString::fromStdString(clip), "-vf",
                 QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced,select=eq(n\\,%1)").arg(frame),
                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray ref = p.readAllStandardOutput();
        ASSERT_EQ(ref.size(), qsizetype(W) * H * 4);
        const rwtest::BlockDifference d =
            rwtest::compareBlocks(shown.data(), reinterpret_cast<const uint8_t*>(ref.constData()), W, H);
        EXPECT_GE(d.worst, 35.0) << d.text().toStdString();
    }
    rdVEVirtualVideoDestory(c);
}
