// The editor's side of the engine interface: the deferred refresh and the
// play-finished bridge.
#include "../engine/EngineTrace.h"
#include "VEMediaManager.h"
#include "VEPlayFinishBridge.h"
#include "VEPreviewRefresh.h"
#include "rdve_testing.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(EngineHelpers, RefreshRunsLaterWithTheHandleOfThatMoment)
{
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    if (!vv.hVirualVideo())
        vv.setHVirualVideo(rdVEVirtualVideoCreate());
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    QElapsedTimer clock;
    clock.start();
    VEPreviewRefresh::refreshSharedPreviewLater();
    EXPECT_TRUE(enginetest::calls().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!enginetest::argsOf("rdVEPreviewRefresh").empty()); }, 5000));
    EXPECT_GE(clock.elapsed(), 90);
    const auto args = enginetest::argsOf("rdVEPreviewRefresh");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0][0], rdve::testing::handleText(vv.hVirualVideo()));

    // A composition destroyed in between is not refreshed through its old handle.
    rdve::testing::clearTrace();
    VEPreviewRefresh::refreshSharedPreviewLater();
    rdVEVirtualVideoDestory(vv.hVirualVideo());
    vv.setHVirualVideo(nullptr);
    QTest::qWait(250);
    EXPECT_TRUE(enginetest::argsOf("rdVEPreviewRefresh").empty());
    rdve::testing::setTraceEnabled(false);
}

TEST(EngineHelpers, PlayFinishedIsQueuedToTheMainThreadWhileTheOwnerLives)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    auto owner = std::make_unique<QObject>();
    int finished = 0;
    auto bridge = std::make_unique<VEPlayFinishBridge>(owner.get(), [&] { ++finished; });
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    bridge->attach(c);
    ASSERT_EQ(enginetest::argsOf("rdVESetPreviewPlayFinishCallback").size(), 1u);

    // The engine's thread: the callback answers 1 at once and runs nothing itself.
    int answer = 0;
    std::thread engine([&] { answer = VEPlayFinishBridge::playFinished(bridge->token()); });
    engine.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(finished == 1); }, 5000));

    // Owner gone before the queued call runs: nothing happens.
    std::thread late([&] { VEPlayFinishBridge::playFinished(bridge->token()); });
    late.join();
    owner.reset();
    QTest::qWait(20);
    EXPECT_EQ(finished, 1);

    // The bridge's end sets the engine's callback to null; a call the engine
    // was already making still finds valid memory and does nothing.
    void* token = bridge->token();
    rdve::testing::clearTrace();
    bridge.reset();
    const auto reset = enginetest::argsOf("rdVESetPreviewPlayFinishCallback");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0][1], "NULL");
    EXPECT_EQ(VEPlayFinishBridge::playFinished(token), 1);
    QTest::qWait(20);
    EXPECT_EQ(finished, 1);
    rdve::testing::setTraceEnabled(false);
    rdVEVirtualVideoDestory(c);
}
