// Probing is kept for the run: one engine probe per distinct file while it is
// unchanged, a new probe when the file changes; the items are the same either way.
#include "EngineTrace.h"
#include "KFFileManager.h"
#include "KFProjectManager+Open.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "KFTrackMaterialModel.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VEMediaHelper.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Counts the recorded calls of this one engine function, so the number means something only while
// a Traced is alive and covers what ran since that object was made.
size_t probes()
{
    return enginetest::argsOf("rdVEGetMediaInfoLite").size();
}

// Tracing lasts as long as the object. The trace is cleared on entry, so calls made for an earlier
// file are not counted, and the destructor switches tracing off even when a test returns early
// from a failed ASSERT.
struct Traced {
    Traced()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    ~Traced() { rdve::testing::setTraceEnabled(false); }
};

} // namespace

TEST(ProbeCache, EachFileIsProbedOnceWhileItIsUnchanged)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("probecache"));
    struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"video", rwtest::makeTestVideo(1, 160, 120)},
        {"picture", rwtest::makeColorPicture(QStringLiteral("green"), 32, 24)},
        {"sound", rwtest::makeTone(1)},
        {"not media", [&] {
             // Plain text under a video's extension: the count of 1 below must hold for it too, so
             // a file that yields no media facts is also remembered.
             const QString p = dir + QStringLiteral("/notes.mp4");
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("text");
             return p;
         }()},
    };
    // Without this, a file already probed by an earlier test in the same process could give 0
    // probes instead of 1.
    VEMediaHelper::clearProbeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Traced traced;
        // This call finishes before the worker starts, so it is the one that probes. The 20 calls
        // after it, 10 on each thread, must all be answered without the engine.
        const auto first = VEMediaHelper::getLocalMediaInfo(c.path);
        // Twenty clips of one file, some on other threads, as an open does.
        std::vector<KFTrackMaterialModelPtr> again;
        // The worker drops its results, so only the main thread touches the vector and no lock is
        // needed.
        std::thread worker([&] {
            for (int i = 0; i < 10; ++i)
                VEMediaHelper::getLocalMediaInfo(c.path);
        });
        for (int i = 0; i < 10; ++i)
            again.push_back(VEMediaHelper::getLocalMediaInfo(c.path));
        // Joined before counting, so a probe made by the worker would show in the total.
        worker.join();
        EXPECT_EQ(probes(), 1u);
        for (const auto& item : again)
            EXPECT_EQ(item->toJson(), first->toJson());
    }
}

TEST(ProbeCache, AFileChangedOnDiskIsProbedAgain)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("changed"));
    const QString path = dir + QStringLiteral("/clip.mp4");
    // A copy, because the test deletes and replaces the file at this path.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1, 160, 120), path));
    VEMediaHelper::clearProbeCache();
    EXPECT_NEAR(VEMediaHelper::getLocalMediaInfo(path)->mediaTotalTime(), 1.0, 0.1);

    // Replaced by a longer clip: the new length shows.
    QFile::remove(path);
    // QFile::copy refuses to overwrite, so the old clip has to be removed first. The path stays
    // the same, so a cache going by path alone would still answer 1 s here.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(3, 160, 120), path));
    EXPECT_NEAR(VEMediaHelper::getLocalMediaInfo(path)->mediaTotalTime(), 3.0, 0.1);
    // Gone: nothing is answered from the cache.
    QFile::remove(path);
    VEMediaHelper::Facts facts;
    EXPECT_FALSE(VEMediaHelper::probe(path, &facts));
    EXPECT_EQ(facts.duration, 0);
}

TEST(ProbeCache, AProjectLoadsTheSameItemsColdAndWarm)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("coldwarm"));
    const QString video = rwtest::makeTestVideo(2, 320, 180);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("orange"), 64, 36);
    const QString tone = rwtest::makeTone(2);
    // Takes its argument by value because replace() edits the string in place; the caller's list
    // keeps its forward slashes.
    auto fileForm = [](QString p) { return p.replace(QLatin1Char('/'), QLatin1Char('\\')); };
    KFProjectModel model;
    // Builds one track. Record i starts at i * 1.5 s and plays the source from 0.25 s to 1.25 s,
    // so the second runs from 1.5 s to 2.5 s, half a second after the first ends.
    auto line = [&](uint64_t type, const QStringList& files) {
        auto l = std::make_shared<KFPVETimeLineModel>();
        l->LineType = type;
        for (int i = 0; i < files.size(); ++i) {
            auto rec = std::make_shared<KFPVEMaterialModel>();
            rec->FilePath = fileForm(files[i]);
            rec->StartTimeLine = uint64_t(i) * 1500000;
            rec->StartCutTime = 250000;
            rec->EndCutTime = 1250000;
            rec->TotalTime = 2000000;
            rec->Speed = 1;
            rec->rcMediaPos = {0, 1, 0, 1};
            l->MaterialList.append(rec);
        }
        return l;
    };
    model.TimeLine = {line(0, {video, picture, video, picture}), line(6, {picture, video}), line(4, {tone, tone})};
    const QString path = dir + QStringLiteral("/mixed.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(path, model));

    auto load = [&] {
        std::vector<nlohmann::json> out;
        // EXPECT, since ASSERT returns without a value and cannot be used in a lambda that returns
        // one.
        EXPECT_TRUE(KFProjectOpening::openFile(path).ok);
        const KFProjectOpening::LoadResult r = KFProjectOpening::initProjectData();
        for (auto it = r.items.cbegin(); it != r.items.cend(); ++it) {
            for (const auto& item : it.value()) {
                nlohmann::json j = item->toJson();
                // Every setting the project file keeps, through the writer.
                j["record"] = ProjectFileWriter::toText([&] {
                                  KFProjectModel m;
                                  // The writer takes a whole project, so each item is wrapped in a
                                  // model with a single line.
                                  auto l = std::make_shared<KFPVETimeLineModel>();
                                  l->MaterialList = ProjectItemMapping::itemsToRecords({item}, 0, false);
                                  m.TimeLine = {l};
                                  return m;
                              }())
                                  .toStdString();
                out.push_back(j);
            }
        }
        KFProjectOpening::discardOpen();
        return out;
    };
    VEMediaHelper::clearProbeCache();
    // The cold load must start without the files kept on disk as well as without the probes kept
    // in memory; the warm load then finds whatever the cold one left.
    QDir(KFFileManager::sharedManager().netMaterialPath() + QStringLiteral("/local")).removeRecursively();
    const auto cold = load();
    const auto warm = load();
    // 4 + 2 + 2 records, made from only three distinct files.
    ASSERT_EQ(cold.size(), 8u);
    ASSERT_EQ(warm.size(), cold.size());
    // Compared by index, so both loads must also give the items in the same order.
    for (size_t i = 0; i < cold.size(); ++i)
        EXPECT_EQ(warm[i], cold[i]) << i;
}
