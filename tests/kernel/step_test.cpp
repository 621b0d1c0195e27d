// Stepping back while paused: frames read shortly before are shown again without going
// back to a key frame, and they are exactly the frames a fresh render gives.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int W = 320, H = 180;
constexpr int64_t S = 1000000;

struct Timeline {
    VE_COMPOSITION c = nullptr;
    VE_MEDIA m = nullptr;
    explicit Timeline(const std::string& path)
    {
        c = rdVEVirtualVideoCreate();
        rdVESetFrameSize(c, W, H);
        VE_SCENE s = rdVECreateScene(0, 4 * S);
        m = rdVESceneAddMedia(s, path.c_str());
        rdVEAddScene(c, s);
    }
    ~Timeline() { rdVEVirtualVideoDestory(c); }
    std::vector<uint8_t> at(int64_t t) const
    {
        std::vector<uint8_t> px(size_t(W) * H * 4);
        EXPECT_EQ(rdve::testing::renderFrame(c, t, W, H, px.data()), RDVE_OK) << t;
        return px;
    }
};

TEST(KernelStep, StepsBackShowTheFreshFrameWithoutDecodingFromTheKeyFrame)
{
    // Every frame different (a moving test pattern), a key frame every 2 s at 30 fps.
    const std::string src = kmedia::make(
        "step_src.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-g", "60", "-bf", "2", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(src.empty());
    Timeline played(src);
    for (int i = 0; i <= 57; ++i) // playing forward to 1.9 s
        played.at(int64_t(i) * S / 30);
    const int64_t pausedAt = 57 * S / 30;

    struct Step {
        int64_t t;
        bool decodes; // false: answered from the frames kept
    };
    const Step steps[] = {
        {pausedAt - S / 20, false},     // 0.05 s back
        {pausedAt - S / 10, false},     // and again
        {pausedAt, false},              // forward to where it was paused
        {pausedAt - S / 20 + 1, false}, // inside the same frame's span
        {pausedAt - S / 2, true},       // far back: from the key frame
        {pausedAt - S / 2 - S / 20, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        const int64_t before = rdve::testing::decodedFrames(played.m);
        const auto shown = played.at(s.t);
        const int64_t decoded = rdve::testing::decodedFrames(played.m) - before;
        if (s.decodes)
            EXPECT_GT(decoded, 0);
        else
            EXPECT_EQ(decoded, 0);
        Timeline fresh(src);
        EXPECT_TRUE(shown == fresh.at(s.t));
    }
}

} // namespace
