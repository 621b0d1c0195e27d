// Mirroring a placed picture in place gives exactly the copy the turned placement makes;
// enlarged pictures made in bands equal those made whole; row bands shared by many callers.
#include "../../kernel/src/cores.h"
#include "../../kernel/src/picture.h"

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(KernelPicture, MirrorInPlaceEqualsTheTurnedCopy)
{
    struct Case {
        int w, h;
    };
    const Case sizes[] = {{1, 1}, {5, 3}, {4, 6}, {33, 17}};
    for (const Case& c : sizes) {
        rdve::Image src;
        src.resize(c.w, c.h);
        for (size_t i = 0; i < src.px.size(); ++i)
            src.px[i] = uint8_t(i * 37 + i / 7);
        for (int flip = 0; flip < 4; ++flip) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " flip " << flip);
            rdve::Image turned, inPlace = src;
            rdve::rotateFlip(src, 0, flip, turned);
            rdve::mirror(inPlace, flip);
            EXPECT_EQ(inPlace.px, turned.px);
            // A half turn is both mirrors.
            rdve::Image half, both = src;
            rdve::rotateFlip(src, 180, flip, half);
            rdve::mirror(both, flip ^ 3);
            EXPECT_EQ(both.px, half.px);
        }
    }
}

} // namespace

// An enlarged 4:2:0 picture is made in row bands on several threads: every band count
// gives exactly what scaling the whole region in one piece and converting it gives
// (doubling: libyuv's bilinear; other sizes: swscale's), also at odd sizes.
TEST(KernelPicture, EnlargedPicturesAreTheSameInBandsAsWhole)
{
    const int W = 1920, H = 1080;
    rdve::FramePtr f(av_frame_alloc());
    f->width = W;
    f->height = H;
    f->format = AV_PIX_FMT_YUV420P;
    // BT.601, the matrix of libyuv's plain conversion the bands are set against (the
    // other matrices of these paths: colour_test.cpp).
    f->colorspace = AVCOL_SPC_SMPTE170M;
    f->color_range = AVCOL_RANGE_MPEG;
    ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
    uint32_t seed = 7;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? H / 2 : H); ++y)
            for (int x = 0; x < (p ? W / 2 : W); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Smooth ramps with noise, so a shifted or misplaced row shows.
                f->data[p][y * f->linesize[p] + x] = uint8_t((x * 3 + y * 5) / (p ? 2 : 4) + (seed >> 29));
            }
    struct Case {
        const char* name;
        int x0, y0, x1, y1, dw, dh;
    };
    const Case cases[] = {
        {"doubled", 480, 270, 1440, 810, 1920, 1080},
        {"doubled, odd size", 101, 37, 1062, 578, 1922, 1082},
        {"5/3", 192, 216, 1344, 864, 1920, 1080},
        {"odd ratio and size", 3, 5, 1000, 701, 1919, 1081},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sw = c.x1 - c.x0, sh = c.y1 - c.y0, dw = c.dw, dh = c.dh;
        const int cw = (dw + 1) / 2, ch = (dh + 1) / 2;
        // The region's planes, as the cropping sees them (chroma from the even row and column below).
        const uint8_t* sp[3] = {f->data[0] + c.y0 * f->linesize[0] + c.x0,
                                f->data[1] + c.y0 / 2 * f->linesize[1] + c.x0 / 2,
                                f->data[2] + c.y0 / 2 * f->linesize[2] + c.x0 / 2};
        std::vector<uint8_t> y(size_t(dw) * dh), u(size_t(cw) * ch), v(size_t(cw) * ch);
        if (dw == 2 * sw && dh == 2 * sh) {
            ASSERT_EQ(libyuv::I420Scale(sp[0], f->linesize[0], sp[1], f->linesize[1], sp[2], f->linesize[2], sw, sh,
                                        y.data(), dw, u.data(), cw, v.data(), cw, dw, dh, libyuv::kFilterBilinear),
                      0);
        } else {
            SwsContext* s = sws_getContext(sw, sh, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                           nullptr, nullptr, nullptr);
            ASSERT_NE(s, nullptr);
            uint8_t* d[4] = {y.data(), u.data(), v.data(), nullptr};
            const int ls[4] = {dw, cw, cw, 0};
            const int sls[4] = {f->linesize[0], f->linesize[1], f->linesize[2], 0};
            sws_scale(s, sp, sls, 0, sh, d, ls);
            sws_freeContext(s);
        }
        std::vector<uint8_t> want(size_t(dw) * dh * 4);
        ASSERT_EQ(libyuv::I420ToARGB(y.data(), dw, u.data(), cw, v.data(), cw, want.data(), dw * 4, dw, dh), 0);
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(threads);
            rdve::FrameScaler scaler(threads);
            std::vector<uint8_t> got(want.size(), 0);
            for (int round = 0; round < 2; ++round) { // the second time with the converters kept
                ASSERT_TRUE(scaler.scale(f.get(), c.x0, c.y0, c.x1, c.y1, dw, dh, got.data(), dw * 4));
                const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
                EXPECT_TRUE(diff.first == got.end())
                    << "round " << round << ": first difference in row " << (diff.first - got.begin()) / (dw * 4)
                    << ", column " << (diff.first - got.begin()) % (dw * 4) / 4;
            }
        }
    }
}

// Row bands shared by several callers at once, some of them from inside a band: every
// band of every call runs exactly once, on its own rows, and each call returns only when
// its bands are done.
TEST(KernelThreads, RowBandsOfManyCallersEachRunOnce)
{
    constexpr int kCallers = 6, kCalls = 200, W = 1024, H = 768;
    std::vector<std::thread> callers;
    std::atomic<int> faults = 0;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            std::vector<int> rows(H);
            for (int call = 0; call < kCalls; ++call) {
                std::fill(rows.begin(), rows.end(), 0);
                const int threads = 2 + (call + c) % 7;
                rdve::forRowBands(W, H, threads, 2, [&](int band, int y0, int y1) {
                    if (y0 % 2 || y1 <= y0 || band < 0)
                        ++faults;
                    for (int y = y0; y < y1; ++y)
                        ++rows[size_t(y)];
                    if (call % 10 == 0 && band == 1) { // a call from inside a band
                        std::atomic<int> inner = 0;
                        rdve::forRowBands(W, H, threads, 1, [&](int a, int b) { inner += b - a; });
                        if (inner != H)
                            ++faults;
                    }
                });
                if (std::count(rows.begin(), rows.end(), 1) != H)
                    ++faults;
            }
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
}
