// Probing is kept for the run: one engine probe per distinct file while it is
// unchanged, a new probe when the file changes; the items are the same either way.
#include "../engine/EngineTrace.h"
#include "KFFileManager.h"
#include "KFPictureCache.h"
#include "KFProjectManager+Open.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "KFTrackMaterialModel.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VEMediaHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Counts the trace entries recorded for this engine call, so the number is meaningful only within
// a Traced scope, which starts from an empty trace.
size_t probes()
{
    return enginetest::argsOf("rdVEGetMediaInfoLite").size();
}

// Scope guard around the engine trace. The destructor switches tracing off even when a failed
// ASSERT returns early from the test.
struct Traced {
    Traced()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    ~Traced() { rdve::testing::setTraceEnabled(false); }
};

} // namespace

// Each case expects exactly one probe for 21 lookups: one first call, ten on the worker thread and
// ten on this one.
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
             // Text under a video extension: the one-probe rule holds for a file that is not media
             // too. The file object is destroyed when the lambda returns, which flushes and closes
             // it before anything probes the path.
             const QString p = dir + QStringLiteral("/notes.mp4");
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("text");
             return p;
         }()},
    };
    // An entry left by an earlier test in this process could turn the expected count of 1 into 0.
    VEMediaHelper::clearProbeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's probes are not added to the next one's count.
        Traced traced;
        // This call completes before the worker starts, so the repeats below overlap with one
        // another but not with the first probe.
        const auto first = VEMediaHelper::getLocalMediaInfo(c.path);
        // Twenty clips of one file, some on other threads, as an open does.
        std::vector<KFTrackMaterialModelPtr> again;
        // The worker drops its results; only this thread appends to the vector, so it needs no
        // lock.
        std::thread worker([&] {
            for (int i = 0; i < 10; ++i)
                VEMediaHelper::getLocalMediaInfo(c.path);
        });
        for (int i = 0; i < 10; ++i)
            again.push_back(VEMediaHelper::getLocalMediaInfo(c.path));
        // Joined before counting, so that all ten worker lookups are in the trace.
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
    // Works on a copy because the test deletes and replaces the file.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1, 160, 120), path));
    VEMediaHelper::clearProbeCache();
    // Fills the cache with the 1 s length. If that entry were still served after the swap, 1.0
    // would fall outside the 3.0 ± 0.1 checked below.
    EXPECT_NEAR(VEMediaHelper::getLocalMediaInfo(path)->mediaTotalTime(), 1.0, 0.1);

    // Replaced by a longer clip: the new length shows.
    QFile::remove(path);
    // QFile::copy does not overwrite an existing file, hence the removal just before.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(3, 160, 120), path));
    EXPECT_NEAR(VEMediaHelper::getLocalMediaInfo(path)->mediaTotalTime(), 3.0, 0.1);
    // Gone: nothing is answered from the cache.
    QFile::remove(path);
    VEMediaHelper::Facts facts;
    EXPECT_FALSE(VEMediaHelper::probe(path, &facts));
    EXPECT_EQ(facts.duration, 0);
}

// At 25 frames a second one frame lasts 1/25 = 0.04 s. Such a video must not be taken for a still,
// which gets 5 s, and a one-frame gif counts as a still.
TEST(ProbeCache, AVideoOfOneFrameKeepsItsOwnLength)
{
    struct Case {
        const char* what;
        QString path;
        double seconds;
    } cases[] = {
        {"one frame of mp4", rwtest::makeTestVideo(0.04, 64, 48, 25, false), 0.04},
        {"one frame of webm", rwtest::makeTestVideo(0.04, 64, 48, 25, false, QStringLiteral("webm")), 0.04},
        {"a picture", rwtest::makeColorPicture(QStringLiteral("green"), 32, 24), 5.0},
        {"a one-frame gif", rwtest::makeColorPicture(QStringLiteral("green"), 32, 24, QStringLiteral("gif")), 5.0},
    };
    VEMediaHelper::clearProbeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = VEMediaHelper::getLocalMediaInfo(c.path);
        // The tolerance is well under one frame, so a length of 0 or of two frames (0.08) fails.
        EXPECT_NEAR(item->mediaTotalTime(), c.seconds, 0.005);
        EXPECT_NEAR(item->mediaRightTime() - item->mediaLeftTime(), c.seconds, 0.005);
    }
}

namespace {

// A project of a main line, a picture-in-picture line and a music line, files shared
// between clips, written to dir/mixed.pve.
QString writeMixedProject()
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("coldwarm"));
    const QString video = rwtest::makeTestVideo(2, 320, 180);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("orange"), 64, 36);
    const QString picture2 = rwtest::makeColorPicture(QStringLiteral("teal"), 48, 48);
    const QString tone = rwtest::makeTone(2);
    // Project records hold paths with backslashes. The parameter is taken by value because replace
    // edits the string in place.
    auto fileForm = [](QString p) { return p.replace(QLatin1Char('/'), QLatin1Char('\\')); };
    KFProjectModel model;
    auto line = [&](uint64_t type, const QStringList& files) {
        auto l = std::make_shared<KFPVETimeLineModel>();
        l->LineType = type;
        for (int i = 0; i < files.size(); ++i) {
            auto rec = std::make_shared<KFPVEMaterialModel>();
            rec->FilePath = fileForm(files[i]);
            // Times are in microseconds: clip 2 starts at 3000000, which is 3 s. Each clip plays
            // 0.25 s to 1.25 s of its 2 s source, so 1 s of play every 1.5 s leaves gaps of 0.5 s.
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
    // More records than one probing batch, so batches follow one another.
    QStringList main;
    // Gives 14 video clips and 13 of each picture, interleaved so that neighbouring records never
    // share a file.
    for (int i = 0; i < 40; ++i)
        main << (i % 3 == 0 ? video : i % 3 == 1 ? picture : picture2);
    model.TimeLine = {line(0, main), line(6, {picture, video}), line(4, {tone, tone})};
    const QString path = dir + QStringLiteral("/mixed.pve");
    // An empty path reports a failed write; callers assert on it.
    return ProjectFileWriter::writeFile(path, model) ? path : QString();
}

// Every loaded item as JSON, with every setting the project file keeps (through the writer).
std::vector<nlohmann::json> loadItems(const QString& path, std::vector<KFTrackMaterialModelPtr>* keep = nullptr)
{
    std::vector<nlohmann::json> out;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(KFProjectOpening::openFile(path).ok);
    const KFProjectOpening::LoadResult r = KFProjectOpening::initProjectData();
    for (auto it = r.items.cbegin(); it != r.items.cend(); ++it) {
        for (const auto& item : it.value()) {
            nlohmann::json j = item->toJson();
            // Writes a project holding just this one item, so its text covers the saved settings
            // that toJson may leave out.
            j["record"] = ProjectFileWriter::toText([&] {
                              KFProjectModel m;
                              auto l = std::make_shared<KFPVETimeLineModel>();
                              l->MaterialList = ProjectItemMapping::itemsToRecords({item}, 0, false);
                              m.TimeLine = {l};
                              return m;
                          }())
                              .toStdString();
            out.push_back(j);
            if (keep)
                keep->push_back(item);
        }
    }
    // Ends the open so the next load starts afresh; items handed out through keep are used after
    // this.
    KFProjectOpening::discardOpen();
    return out;
}

// A cold load needs all three stores emptied: probe results, decoded pictures in memory and cover
// files on disk.
void forgetEverything()
{
    VEMediaHelper::clearProbeCache();
    KFPictureCache::shared().clear();
    QDir(KFFileManager::sharedManager().netMaterialPath() + QStringLiteral("/local")).removeRecursively();
}

QStringList thumbnailsOnDisk()
{
    QStringList out;
    QDirIterator it(KFFileManager::sharedManager().netMaterialPath() + QStringLiteral("/local"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

TEST(ProbeCache, AProjectLoadsTheSameItemsColdWarmSerialAndParallel)
{
    const QString path = writeMixedProject();
    ASSERT_FALSE(path.isEmpty());
    forgetEverything();
    ProjectItemMapping::setParallelProbing(false);
    const auto serial = loadItems(path);
    // 40 main clips, 2 picture-in-picture and 2 music.
    ASSERT_EQ(serial.size(), 44u);

    struct Way { const char* name; bool parallel; bool cold; };
    // The order matters: the first way reuses what the reference load left behind, and the last
    // one what the parallel cold load did.
    const Way ways[] = {{"serial, warm", false, false}, {"parallel, cold", true, true}, {"parallel, warm", true, false}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.cold)
            forgetEverything();
        ProjectItemMapping::setParallelProbing(way.parallel);
        const auto items = loadItems(path);
        ASSERT_EQ(items.size(), serial.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i], serial[i]) << i;
    }
    // The setting outlives this test, so parallel probing is left on for whatever runs next.
    ProjectItemMapping::setParallelProbing(true);
}

TEST(ProbeCache, CoversAreMadeWhenFirstShownAndSharedOnceDecoded)
{
    const QString path = writeMixedProject();
    ASSERT_FALSE(path.isEmpty());
    forgetEverything();
    // The counter is a running total for the shared cache, so the checks compare differences.
    const int64_t decodesBefore = KFPictureCache::shared().decodeCount();
    std::vector<KFTrackMaterialModelPtr> items;
    const auto cold = loadItems(path, &items);
    // The open decoded nothing and wrote no thumbnail.
    EXPECT_TRUE(thumbnailsOnDisk().isEmpty()) << thumbnailsOnDisk().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(KFPictureCache::shared().decodeCount(), decodesBefore);

    // First showing: each picture and video gets its cover at the name the open gave;
    // a video's frame is decoded once for all the clips sharing its file.
    QStringList covers;
    KFTrackMaterialModelPtr video;
    for (const auto& item : items) {
        if (item->materialType() == KFMaterialTypeAudio)
            continue;  // a sound without a picture has no cover
        ASSERT_TRUE(item->isCoverPending()) << item->filePath().toStdString();
        // Read before cover(), which makes the picture and ends the pending state, to prove that
        // the name does not change.
        const QString planned = item->coverPath();
        EXPECT_EQ(item->cover(), planned);
        EXPECT_FALSE(item->isCoverPending());
        EXPECT_FALSE(item->coverImage().isNull());
        covers << planned;
        if (item->isVideo() && !video)
            video = item;
    }
    covers.removeDuplicates();
    // 42 items with a picture come from three files, so clips of the same file must share one
    // cover.
    EXPECT_EQ(covers.size(), 3);
    for (const QString& c : covers)
        EXPECT_TRUE(QFileInfo(c).isFile()) << c.toStdString();
    ASSERT_TRUE(video);
    // Taken after the covers are made, so decoding done for them is not counted below.
    const int64_t beforeFrames = KFPictureCache::shared().decodeCount();
    const QImage frame = video->thumImage();
    ASSERT_FALSE(frame.isNull());
    EXPECT_LE(frame.height(), 300);
    // At 180 high the frame is under the limit of 300 and keeps its full size.
    EXPECT_EQ(frame.size(), QSize(320, 180));
    for (const auto& item : items)
        if (item->isVideo())
            EXPECT_EQ(item->thumImage(), frame);
    // One decode serves the first call and the loop over all 15 video clips.
    EXPECT_EQ(KFPictureCache::shared().decodeCount(), beforeFrames + 1);
    // Copies keep the pending state and the frame on showing.
    EXPECT_FALSE(video->copy()->thumImage().isNull());

    // Reopened with the covers made: the same items, the covers now found on disk.
    const auto warm = loadItems(path);
    ASSERT_EQ(warm.size(), cold.size());
    for (size_t i = 0; i < warm.size(); ++i) {
        nlohmann::json c = cold[i];
        // Only a load without covers on disk carries this key. Erasing it does nothing for the
        // sounds, which have no cover.
        c.erase("coverWhenShown");
        EXPECT_EQ(warm[i], c) << i;
    }

    // The cache stays within its budget: a small budget keeps only what fits.
    KFPictureCache::shared().setBudget(64 * 1024);
    EXPECT_LE(KFPictureCache::shared().usedBytes(), 64 * 1024);
    // The cache is shared by the whole process, so later tests need a roomy budget again.
    KFPictureCache::shared().setBudget(64ll * 1024 * 1024);
}
