// Random access through the decoder: whatever order times are asked in, with frames kept
// for the preview or not, the answer is the frame a plain read in order shows at that time.
#include "../../kernel/src/decoder.h"
#include "KernelMedia.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int64_t S = 1000000;

struct Shown {
    int64_t pts;      // the stream's own timestamp
    int64_t at;       // µs from the first frame
    rdve::FramePtr frame;
};

// Every frame of the file, read in order with nothing skipped.
std::vector<Shown> readInOrder(const std::string& path)
{
    std::vector<Shown> out;
    auto d = rdve::VideoDecoder::open(path, 1);
    if (!d)
        return out;
    for (const AVFrame* f = d->frameAt(0); f; f = d->nextFrame())
        out.push_back(Shown{f->best_effort_timestamp, d->currentPts(), rdve::FramePtr(av_frame_clone(f))});
    return out;
}

const Shown& shownAt(const std::vector<Shown>& all, int64_t t)
{
    size_t i = 0;
    while (i + 1 < all.size() && all[i + 1].at <= t)
        ++i;
    return all[i];
}

bool samePicture(const AVFrame* a, const AVFrame* b)
{
    if (a->width != b->width || a->height != b->height || a->format != b->format)
        return false;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(a->format));
    for (int p = 0; p < 3; ++p) {
        const int w = p ? AV_CEIL_RSHIFT(a->width, d->log2_chroma_w) : a->width;
        const int h = p ? AV_CEIL_RSHIFT(a->height, d->log2_chroma_h) : a->height;
        for (int y = 0; y < h; ++y)
            if (std::memcmp(a->data[p] + size_t(y) * a->linesize[p], b->data[p] + size_t(y) * b->linesize[p], size_t(w)))
                return false;
    }
    return true;
}

// B-frames that are references for other B-frames, a key frame every 2 s.
std::string pyramid()
{
    return kmedia::make("seek_pyramid.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4",
                                                        "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "60",
                                                        "-keyint_min", "60", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
}

TEST(KernelSeek, TimesInAnyOrderShowTheFramesOfAPlainRead)
{
    const QStringList src{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4"};
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"pyramid", pyramid()},
        // A second without frames right after a non-reference B-frame: asked for a time
        // just before the gap ends, the frames skipped on the way hold the answer.
        {"gap", kmedia::make("seek_gap.mp4",
                             src + QStringList{"-vf", "setpts=PTS+gte(N\\,41)*1.0/TB", "-fps_mode", "passthrough",
                                               "-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
                                               "bframes=2:b-adapt=0:b-pyramid=none:keyint=60:min-keyint=60:scenecut=0",
                                               "-pix_fmt", "yuv420p"})},
        // Key frames that are not instantaneous refreshes: later frames may refer back
        // past them.
        {"open gop", kmedia::make("seek_open_gop.mp4",
                                  src + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-x264-params",
                                                    "bframes=3:open-gop=1:keyint=45:min-keyint=45:scenecut=0",
                                                    "-pix_fmt", "yuv420p"})},
        // Pictures of several slices (a far read leaves out the non-reference ones before
        // they reach the decoder).
        {"slices", kmedia::make("seek_slices.mp4",
                                src + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-x264-params",
                                                  "bframes=3:slices=3:keyint=60:min-keyint=60:scenecut=0", "-pix_fmt",
                                                  "yuv420p"})},
        // HEVC as phones write it, a key frame every second, with B-frames that others
        // refer to; and with the pictures nothing refers to in a sub-layer of their own.
        {"hevc", kmedia::make("seek_hevc.mp4",
                              src + QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                "bframes=3:b-pyramid=1:keyint=30:min-keyint=30:scenecut=0:log-level=error",
                                                "-pix_fmt", "yuv420p"})},
        {"hevc sub-layers", kmedia::make("seek_hevc_layers.mp4",
                                         src + QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                           "bframes=3:b-pyramid=1:temporal-layers=1:keyint=45:"
                                                           "min-keyint=45:scenecut=0:log-level=error",
                                                           "-pix_fmt", "yuv420p"})},
        // MPEG-TS: timestamps from well above zero, seeks by byte position.
        {"ts", kmedia::make("seek_pyramid.ts", src + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-bf", "3",
                                                                 "-g", "60", "-keyint_min", "60", "-sc_threshold", "0",
                                                                 "-pix_fmt", "yuv420p"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        const auto all = readInOrder(c.path);
        ASSERT_GT(all.size(), 100u);
        const int64_t end = all.back().at + S / 10;

        // Far jumps, steps of a few frames either way, and returns to times asked before.
        std::mt19937 rng(7);
        // (Past the last frame's start, within its span, and past the clip's end.)
        std::vector<int64_t> times{0, all.back().at + S / 60, end - 1, 2366667 - 10000, 2 * S - S / 30};
        while (times.size() < 160) {
            const int64_t last = times.back();
            switch (rng() % 3) {
            case 0: times.push_back(int64_t(rng() % uint64_t(end))); break;
            case 1: times.push_back(std::clamp<int64_t>(last + (int64_t(rng() % 7) - 3) * S / 30 + int64_t(rng() % 1000), 0, end - 1)); break;
            default: times.push_back(times[rng() % times.size()]); break;
            }
        }
        // Without frames kept and with, on one decoding thread and on three (frames
        // still in flight when a seek comes); and asked first for a first look, as the
        // paused preview does (whatever that shows, the exact answer follows).
        struct Config {
            size_t history;
            int threads;
            bool firstLook;
        };
        for (const Config& cfg : {Config{0, 1, false}, Config{6, 1, false}, Config{0, 3, false}, Config{6, 1, true},
                                  Config{6, 3, true}}) {
            SCOPED_TRACE(testing::Message() << "kept " << cfg.history << ", threads " << cfg.threads
                                            << (cfg.firstLook ? ", first looks" : ""));
            auto d = rdve::VideoDecoder::open(c.path, cfg.threads);
            ASSERT_TRUE(d);
            d->setHistory(cfg.history);
            for (size_t i = 0; i < times.size(); ++i) {
                const int64_t t = times[i];
                SCOPED_TRACE(t);
                if (cfg.firstLook) {
                    bool exact = false;
                    const AVFrame* g = d->frameNear(t, exact);
                    ASSERT_TRUE(g);
                    // Exact, or a frame before t that is itself what a plain read shows.
                    const Shown& own = exact ? shownAt(all, t) : shownAt(all, d->currentPts());
                    EXPECT_EQ(g->best_effort_timestamp, own.pts);
                    EXPECT_TRUE(samePicture(g, own.frame.get()));
                    if (!exact)
                        EXPECT_LT(own.at, t);
                }
                const AVFrame* f = d->frameAt(t);
                ASSERT_TRUE(f);
                const Shown* want = &shownAt(all, t);
                EXPECT_EQ(f->best_effort_timestamp, want->pts);
                EXPECT_TRUE(samePicture(f, want->frame.get()));
                // Now and then, playing on from there: the frames that follow in order.
                for (int k = 0; i % 4 == 3 && k < 3 && want != &all.back(); ++k) {
                    ++want;
                    f = d->frameAt(want->at);
                    ASSERT_TRUE(f);
                    EXPECT_EQ(f->best_effort_timestamp, want->pts);
                    EXPECT_TRUE(samePicture(f, want->frame.get()));
                }
            }
        }
    }
}

// A first look stands in only where the answer needs a seek far before it, is the key
// frame decoded there, and the exact answer reads on from it: the two together decode
// what the exact answer alone does.
TEST(KernelSeek, FirstLookIsTheKeyFrameTheSeekDecodesAndCostsNothingMore)
{
    const std::string path = pyramid();
    ASSERT_FALSE(path.empty());
    const auto all = readInOrder(path);
    ASSERT_GT(all.size(), 100u);
    struct Case {
        const char* name;
        int64_t from, t;
        int64_t look; // the first look's time; -1: the exact answer at once
    };
    const Case cases[] = {
        {"far into another group", S / 2, 4 * S - S / 15, 2 * S},
        {"back inside the group", S, S - S / 5 - S / 30, 0},
        {"just past a key frame", 3 * S + S / 2, 2 * S + S / 10, -1},
        {"forward inside the group", S / 10, 2 * S - S / 15, -1},
        {"a step back (kept frames)", 3 * S, 3 * S - S / 20, -1},
        {"the same frame", 3 * S, 3 * S + S / 100, -1},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
            auto near = rdve::VideoDecoder::open(path, threads), plain = rdve::VideoDecoder::open(path, threads);
            ASSERT_TRUE(near && plain);
            near->setHistory(6);
            plain->setHistory(6);
            ASSERT_TRUE(near->frameAt(c.from) && plain->frameAt(c.from));
            const uint64_t decoded = near->decodedFrames(), seeks = near->seeks();
            const uint64_t plainDecoded = plain->decodedFrames(), plainSeeks = plain->seeks();

            bool exact = false;
            const AVFrame* g = near->frameNear(c.t, exact);
            ASSERT_TRUE(g);
            const Shown& look = shownAt(all, c.look < 0 ? c.t : c.look);
            EXPECT_EQ(exact, c.look < 0);
            EXPECT_EQ(g->best_effort_timestamp, look.pts);
            EXPECT_TRUE(samePicture(g, look.frame.get()));
            const uint64_t serial = near->serial();
            // Asked again before the exact frame (a layer's blurred background, then its
            // picture): the same answer, nothing decoded.
            const uint64_t lookDecoded = near->decodedFrames();
            bool again = !exact;
            EXPECT_EQ(near->frameNear(c.t, again), g);
            EXPECT_EQ(again, exact);
            if (!exact) {
                EXPECT_EQ(near->decodedFrames(), lookDecoded);
            }

            const AVFrame* f = near->frameAt(c.t);
            ASSERT_TRUE(f);
            const Shown& want = shownAt(all, c.t);
            EXPECT_EQ(f->best_effort_timestamp, want.pts);
            EXPECT_TRUE(samePicture(f, want.frame.get()));
            EXPECT_EQ(near->serial() == serial, exact); // a new picture only after a stand-in

            ASSERT_TRUE(plain->frameAt(c.t));
            EXPECT_EQ(near->decodedFrames() - decoded, plain->decodedFrames() - plainDecoded);
            EXPECT_EQ(near->seeks() - seeks, plain->seeks() - plainSeeks);
        }
    }
}

TEST(KernelSeek, GoingBackToWhereThePreviewWasDecodesNothing)
{
    const std::string path = pyramid();
    ASSERT_FALSE(path.empty());
    auto d = rdve::VideoDecoder::open(path, 1);
    ASSERT_TRUE(d);
    d->setHistory(6);
    const int64_t a = 2 * S - S / 30, b = 3 * S + S / 2;
    d->frameAt(a);
    const uint64_t serialA = d->serial();
    d->frameAt(b);
    const uint64_t serialB = d->serial();
    struct Step {
        int64_t t;
        uint64_t serial; // 0: not checked
    };
    const Step steps[] = {
        {a, serialA},          // back to where it was: the same frame, known by its serial
        {b, serialB},          // and forward again
        {b - S / 20, 0},       // a step back from there
        {a + S / 100, serialA}, // inside the first frame's span
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        const uint64_t before = d->decodedFrames(), seeks = d->seeks();
        ASSERT_TRUE(d->frameAt(s.t));
        EXPECT_EQ(d->decodedFrames(), before);
        EXPECT_EQ(d->seeks(), seeks);
        if (s.serial)
            EXPECT_EQ(d->serial(), s.serial);
    }
    EXPECT_NE(serialA, serialB);
}

} // namespace

// Which H.264 packets a far read may leave out before the decoder: only those of
// non-reference pictures alone. A parameter set travelling with such a picture is kept
// (the pictures after it use it), and anything malformed counts as needed.
TEST(KernelSeek, OnlyPacketsOfNonReferencePicturesAloneMayBeLeftOut)
{
    // NAL units, each after a 4-byte size: (header byte, payload length).
    const auto packet = [](std::initializer_list<std::pair<uint8_t, int>> units) {
        std::vector<uint8_t> p;
        for (auto [header, len] : units) {
            const uint32_t n = uint32_t(len) + 1;
            p.insert(p.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), header});
            p.insert(p.end(), size_t(len), 0x88);
        }
        return p;
    };
    constexpr uint8_t kBSlice = 0x01, kPSlice = 0x21, kIdr = 0x65, kSei = 0x06, kSps = 0x67, kPps = 0x68, kAud = 0x09;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool leftOut;
    } cases[] = {
        {"a non-reference slice", packet({{kBSlice, 40}}), true},
        {"three non-reference slices after a delimiter and a message", packet({{kAud, 1}, {kSei, 8}, {kBSlice, 20}, {kBSlice, 20}, {kBSlice, 20}}), true},
        {"a reference slice", packet({{kPSlice, 40}}), false},
        {"non-reference and reference slices", packet({{kBSlice, 20}, {kPSlice, 20}}), false},
        {"a key picture", packet({{kIdr, 40}}), false},
        {"a picture parameter set before a non-reference slice", packet({{kPps, 4}, {kBSlice, 40}}), false},
        {"a sequence parameter set before a non-reference slice", packet({{kSps, 8}, {kBSlice, 40}}), false},
        {"no slice", packet({{kSei, 8}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rdve::h264NonReference(c.data.data(), int(c.data.size()), 4), c.leftOut);
    }
    // Sizes that run past the packet, or trailing bytes that are no unit, or no packet.
    std::vector<uint8_t> p = packet({{kBSlice, 40}});
    EXPECT_FALSE(rdve::h264NonReference(p.data(), int(p.size()) - 1, 4));
    p.push_back(0);
    EXPECT_FALSE(rdve::h264NonReference(p.data(), int(p.size()), 4));
    EXPECT_FALSE(rdve::h264NonReference(nullptr, 0, 4));
    // Two-byte sizes, as some files give them.
    const std::vector<uint8_t> two = {0, 3, kBSlice, 0x88, 0x88};
    EXPECT_TRUE(rdve::h264NonReference(two.data(), int(two.size()), 2));
}

// The same for HEVC: a NAL unit's type is in its first header byte (type << 1), its
// layer and sub-layer in the second.
TEST(KernelSeek, OnlyHevcPacketsOfNonReferencePicturesAloneMayBeLeftOut)
{
    const auto packet = [](std::initializer_list<std::pair<int, int>> units) {
        std::vector<uint8_t> p;
        for (auto [type, len] : units) {
            const uint32_t n = uint32_t(len) + 2;
            p.insert(p.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), uint8_t(type << 1), 1});
            p.insert(p.end(), size_t(len), 0x88);
        }
        return p;
    };
    constexpr int kTrailN = 0, kTrailR = 1, kTsaN = 2, kRaslN = 8, kRaslR = 9, kReservedN14 = 14, kIdr = 19, kCra = 21,
                  kVps = 32, kSps = 33, kPps = 34, kAud = 35, kEos = 36, kSeiPrefix = 39, kSeiSuffix = 40;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool leftOut;
    } cases[] = {
        {"a non-reference slice", packet({{kTrailN, 40}}), true},
        {"non-reference slices of every kind after a delimiter and messages",
         packet({{kAud, 1}, {kSeiPrefix, 8}, {kTsaN, 20}, {kRaslN, 20}, {kReservedN14, 20}, {kSeiSuffix, 4}}), true},
        {"a reference slice", packet({{kTrailR, 40}}), false},
        {"a leading picture others refer to", packet({{kRaslR, 40}}), false},
        {"non-reference and reference slices", packet({{kTrailN, 20}, {kTrailR, 20}}), false},
        {"a key picture", packet({{kIdr, 40}}), false},
        {"a clean random access picture", packet({{kCra, 40}}), false},
        {"parameter sets before a non-reference slice", packet({{kVps, 4}, {kSps, 8}, {kPps, 4}, {kTrailN, 40}}), false},
        {"a picture parameter set before a non-reference slice", packet({{kPps, 4}, {kTrailN, 40}}), false},
        {"the end of a sequence after a non-reference slice", packet({{kTrailN, 40}, {kEos, 0}}), false},
        {"no slice", packet({{kSeiPrefix, 8}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rdve::hevcNonReference(c.data.data(), int(c.data.size()), 4), c.leftOut);
    }
    std::vector<uint8_t> p = packet({{kTrailN, 40}});
    EXPECT_FALSE(rdve::hevcNonReference(p.data(), int(p.size()) - 1, 4));
    p.push_back(0);
    EXPECT_FALSE(rdve::hevcNonReference(p.data(), int(p.size()), 4));
    EXPECT_FALSE(rdve::hevcNonReference(nullptr, 0, 4));
    // A unit too short for its two-byte header.
    const std::vector<uint8_t> one = {0, 0, 0, 1, uint8_t(kTrailN << 1)};
    EXPECT_FALSE(rdve::hevcNonReference(one.data(), int(one.size()), 4));
}
