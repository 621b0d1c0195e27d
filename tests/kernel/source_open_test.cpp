// Opening media cheaply: what a file's probe found serves later opens of it (also a
// probe made by the facts entry point), and the number of open picture decoders is
// bounded, closed ones answering the same pictures when used again.
#include "KernelMedia.h"
#include "rdve.h"
#include "../../kernel/src/source.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using rdve::MediaSource;

constexpr int W = 160, H = 90;

// The budget as the test sets it, restored afterwards.
struct Budget {
    Budget(size_t count, int64_t idleNs) { MediaSource::setDecoderBudget(count, idleNs); }
    ~Budget() { MediaSource::setDecoderBudget(8, 250'000'000); }
};

std::vector<uint8_t> placed(MediaSource& s, int64_t t)
{
    rdve::Placement p;
    EXPECT_TRUE(s.place(t, rdve::Look{}, W, H, p)) << s.path() << " at " << t;
    if (!p.image)
        return {};
    return p.image->px;
}

void expectSameFacts(const MediaSource& a, const MediaSource& b)
{
    EXPECT_EQ(a.hasVideo(), b.hasVideo());
    EXPECT_EQ(a.hasAudio(), b.hasAudio());
    EXPECT_EQ(a.still(), b.still());
    EXPECT_EQ(a.duration(), b.duration());
    EXPECT_EQ(a.facts().displayWidth, b.facts().displayWidth);
    EXPECT_EQ(a.facts().displayHeight, b.facts().displayHeight);
    EXPECT_EQ(a.facts().fps, b.facts().fps);
    EXPECT_EQ(a.facts().alpha, b.facts().alpha);
    EXPECT_EQ(a.facts().rotation, b.facts().rotation);
}

TEST(KernelSourceOpen, FactsProbedOnceServeLaterOpensUntilTheFileChanges)
{
    // A picture keeps the decoder of its probe (its one decoded frame); an open answered
    // from what is known has no decoder until a frame is asked for.
    const QString dir = kmedia::dir() + QStringLiteral("/probe_share");
    QDir().mkpath(dir);
    struct Case {
        const char* name;
        const char* source;
        bool viaFacts; // probed by rdVEGetMediaInfoLite, not by a first open
    };
    const Case cases[] = {
        {"a.png", "testsrc2=size=320x180", false},
        {"b.png", "testsrc2=size=320x180", true},
        {"c.jpg", "smptebars=size=256x144", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        QFile::remove(path);
        ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", QLatin1String(c.source), "-frames:v", "1"}, path));
        const std::string p = path.toStdString();
        std::shared_ptr<MediaSource> first;
        if (c.viaFacts) {
            int64_t us = 0;
            VE_VIDEO_INFO vi{};
            ASSERT_EQ(rdVEGetMediaInfoLite(p.c_str(), &us, nullptr, &vi), RDVE_OK);
        } else {
            first = MediaSource::open(p, 1);
            ASSERT_TRUE(first);
            EXPECT_TRUE(first->decoderOpen()); // probed here
        }
        auto known = MediaSource::open(p, 1);
        ASSERT_TRUE(known);
        EXPECT_FALSE(known->decoderOpen());
        if (first) {
            expectSameFacts(*first, *known);
            EXPECT_EQ(placed(*first, 0), placed(*known, 0));
        }

        // The file replaced by a larger picture: probed again, its new size shown.
        QFile::remove(path);
        ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1"}, path));
        auto changed = MediaSource::open(p, 1);
        ASSERT_TRUE(changed);
        EXPECT_TRUE(changed->decoderOpen());
        EXPECT_EQ(changed->facts().displayWidth, 640);
        EXPECT_EQ(changed->facts().displayHeight, 360);
    }
}

TEST(KernelSourceOpen, OpenDecodersStayWithinTheBudgetAndClosedOnesShowTheSamePictures)
{
    const std::string video = kmedia::seconds();
    ASSERT_FALSE(video.empty());
    const std::string picture = kmedia::make(
        "budget_picture.png", QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180", "-frames:v", "1"});
    ASSERT_FALSE(picture.empty());

    struct Case {
        const char* what;
        size_t budget;
        int64_t idleNs;
        size_t openAtEnd; // of the 6 sources used in turn
    };
    const Case cases[] = {
        {"idle ones closed", 3, 0, 3},
        {"ones in use lately stay", 3, int64_t(3600) * 1'000'000'000, 6},
        {"within the budget", 8, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Budget budget(c.budget, c.idleNs);
        const size_t before = MediaSource::openDecoderCount();
        std::vector<std::shared_ptr<MediaSource>> sources;
        std::vector<std::vector<uint8_t>> shown;
        for (int i = 0; i < 6; ++i) {
            sources.push_back(MediaSource::open(i % 3 == 2 ? picture : video, 1));
            ASSERT_TRUE(sources.back());
            shown.push_back(placed(*sources.back(), int64_t(i) * 900000));
        }
        size_t open = 0;
        for (const auto& s : sources)
            open += s->decoderOpen() ? 1 : 0;
        EXPECT_EQ(open, c.openAtEnd);
        EXPECT_LE(MediaSource::openDecoderCount() - before, std::max(c.budget, c.openAtEnd));
        // Every source, closed or not, answers what it showed (and what a fresh one shows).
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed(*sources[size_t(i)], int64_t(i) * 900000), shown[size_t(i)]);
            auto fresh = MediaSource::open(sources[size_t(i)]->path(), 1);
            EXPECT_EQ(placed(*fresh, int64_t(i) * 900000), shown[size_t(i)]);
        }
    }
    // Sources that go release their place in the count.
    EXPECT_LE(MediaSource::openDecoderCount(), 8u);
}

TEST(KernelThreads, SourcesUsedFromManyThreadsUnderATightBudget)
{
    // Sources closing each other's decoders while each is in use elsewhere: no
    // deadlock, every picture right.
    const std::string video = kmedia::seconds();
    ASSERT_FALSE(video.empty());
    const Budget budget(2, 0);
    std::vector<std::shared_ptr<MediaSource>> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(MediaSource::open(video, 1));
    std::vector<std::vector<uint8_t>> expected;
    {
        auto ref = MediaSource::open(video, 1);
        for (int k = 0; k < 6; ++k)
            expected.push_back(placed(*ref, int64_t(k) * 1000000 + 500000));
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 30; ++n) {
                const int k = (n + t) % 6;
                rdve::Placement p;
                if (!sources[size_t((n * 7 + t) % 6)]->place(int64_t(k) * 1000000 + 500000, rdve::Look{}, W, H, p)
                    || !p.image || p.image->px != expected[size_t(k)])
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
