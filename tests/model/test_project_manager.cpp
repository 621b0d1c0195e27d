/*
 * Checks the project manager's state: its values when new, the picture shape table, one shared
 * instance across threads, and counters and flags used from several threads. Apart from the
 * shared-instance test, each test builds its own manager, so nothing set here reaches the shared
 * one. The threaded tests start their workers, wait for them to finish and only then check the
 * results.
 */
#include "KFProjectManager.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

TEST(KFProjectManager, StartsEmpty)
{
    KFProjectManager m;
    EXPECT_TRUE(m.projectFile().isNull());
    EXPECT_EQ(m.projectModel(), nullptr);
    EXPECT_EQ(m.aspectRationType(), 0);
    EXPECT_EQ(m.aspectRationValue(), 0.0);
    EXPECT_TRUE(m.aspectRationString().isNull());
    EXPECT_TRUE(m.categoryArray().isEmpty());
    EXPECT_TRUE(m.materialArrayDic().isEmpty());
    EXPECT_EQ(m.totalTime(), 0);
    EXPECT_EQ(m.seekTime(), 0);
    EXPECT_FALSE(m.isProjectChanged());
    EXPECT_FALSE(m.isCancelOpen());
    EXPECT_FALSE(m.isCancelArchive());
    EXPECT_EQ(m.materialCount(), 0);
    EXPECT_EQ(m.progressCount(), 0);
    EXPECT_TRUE(m.archiveZipFile().isNull());
}

TEST(KFProjectManager, PictureShapeTable)
{
    struct Case { int64_t code; double value; const char* label; };
    const Case cases[] = {
        {-1, 1.0, ""},
        {0, 1.7777777910232544, "16:9"},
        {1, 0.5625, "9:16"},
        {2, 1.3333333730697632, "4:3"},
        {3, 0.75, "3:4"},
        {4, 1.0, "1:1"},
        {5, 0.8571428656578064, "6:7"},
    };
    // One manager goes through the whole table, so each known code must replace the value and
    // label left by the code before it.
    KFProjectManager m;
    for (const auto& c : cases) {
        m.setAspectRationType(c.code);
        EXPECT_EQ(m.aspectRationType(), c.code);
        EXPECT_EQ(m.aspectRationValue(), c.value) << c.code;  // exact: the single-precision values
        EXPECT_EQ(m.aspectRationString(), c.label);
        // QString compares a null string equal to an empty one, so the label check alone would let
        // a null label pass for code -1.
        EXPECT_FALSE(m.aspectRationString().isNull());
    }
    // An unknown code is stored and leaves value and label as they were.
    m.setAspectRationType(1);
    // 6 and -2 lie just outside the known range of -1 to 5.
    for (int64_t unknown : {6LL, -2LL, 1000LL}) {
        m.setAspectRationType(unknown);
        EXPECT_EQ(m.aspectRationType(), unknown);
        EXPECT_EQ(m.aspectRationValue(), 0.5625);
        EXPECT_EQ(m.aspectRationString(), "9:16");
    }
    // With no earlier shape to keep, an unknown code leaves the starting state: value 0.0 and a
    // null label.
    KFProjectManager fresh;
    fresh.setAspectRationType(6);
    EXPECT_EQ(fresh.aspectRationValue(), 0.0);
    EXPECT_TRUE(fresh.aspectRationString().isNull());
}

TEST(KFProjectManager, SharedManagerIsOneObjectAcrossThreads)
{
    // Start gate: each thread counts itself in and spins until both have arrived, so the two
    // sharedManager() calls come as close together as possible.
    std::atomic<int> ready{0};
    KFProjectManager* seen[2] = {nullptr, nullptr};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes i while the thread may still be
        // starting.
        threads.emplace_back(QThread::create([&, i] {
            ++ready;
            while (ready.load() < 2) {}
            seen[i] = &KFProjectManager::sharedManager();
        }));
        threads.back()->start();
    }
    // Waiting makes the writes to seen visible here, and a QThread must not be destroyed while it
    // still runs.
    for (auto& t : threads)
        t->wait();
    // Two null entries would also compare equal, so this is checked first.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &KFProjectManager::sharedManager());
}

TEST(KFProjectManager, LoadCountersAndCancelFlagsAcrossThreads)
{
    KFProjectManager m;
    // Two workers counting at once lose no step.
    std::vector<std::unique_ptr<QThread>> counters;
    for (int t = 0; t < 2; ++t) {
        counters.emplace_back(QThread::create([&] {
            for (int i = 0; i < 20000; ++i)
                m.incrementProgressCount();
        }));
        counters.back()->start();
    }
    for (auto& t : counters)
        t->wait();
    EXPECT_EQ(m.progressCount(), 40000);

    // A loading thread sees the cancel flag set by the main thread at its next item.
    m.setMaterialCount(1'000'000'000);
    // The first part left the count at 40000; without this reset the wait for 1000 below would
    // pass before the loader had done anything.
    m.setProgressCount(0);
    std::atomic<bool> stopped{false};
    std::unique_ptr<QThread> loader(QThread::create([&] {
        while (m.progressCount() < m.materialCount()) {
            if (m.isCancelOpen()) {
                stopped = true;
                return;
            }
            m.incrementProgressCount();
        }
    }));
    loader->start();
    // Holds the cancel back until the loader is well inside its loop, so the flag changes in
    // mid-load.
    while (m.progressCount() < 1000) {}
    m.setIsCancelOpen(true);
    loader->wait();
    EXPECT_TRUE(stopped);
    // A count short of the billion shows that the loop ended through the flag and not by running
    // out of items.
    EXPECT_LT(m.progressCount(), m.materialCount());
}

TEST(KFProjectManager, PlainFields)
{
    KFProjectManager m;
    m.setProjectFile("/p/a.pve");
    m.setTotalTime(12'000'000);
    m.setSeekTime(3'500'000);
    m.setIsProjectChanged(true);
    m.setArchiveZipFile("/z/a.zip");
    m.setArchiveDirectory("/z/a");
    m.setArchivePVEFile("/z/a/a.pve");
    KFProjectManager::MaterialDic items;
    items["0"] = {};
    m.setMaterialArrayDic(items);
    EXPECT_EQ(m.projectFile(), "/p/a.pve");
    EXPECT_EQ(m.totalTime(), 12'000'000);
    EXPECT_EQ(m.seekTime(), 3'500'000);
    EXPECT_TRUE(m.isProjectChanged());
    EXPECT_EQ(m.archiveZipFile(), "/z/a.zip");
    EXPECT_EQ(m.archiveDirectory(), "/z/a");
    EXPECT_EQ(m.archivePVEFile(), "/z/a/a.pve");
    EXPECT_EQ(m.materialArrayDic().keys(), QStringList({"0"}));
}
