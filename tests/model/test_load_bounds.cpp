// What a project file may not do to the editor: drift its times through save
// and open, bring items of negative length, or decide where a reversed copy is
// written; and a cancelled open stops a reversed copy being made.
#include "test_save_helpers.h"

#include "KFButton.h"
#include "KFFileManager.h"
#include "KFOpenProgressViewController.h"
#include "ProjectFileReader.h"
#include "ProjectItemMapping.h"
#include "TestEnv.h"
#include "TemplatePackage.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "rdve_testing.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace saveopen;
using Mapping = ProjectItemMapping;

namespace {

// The records written into a file's text and read back.
QList<KFPVEMaterialModelPtr> throughFile(const QList<KFPVEMaterialModelPtr>& records, uint64_t lineType)
{
    // The records go through the text form and not just through the mapping, so rounding and
    // limits of the writer and the parser are part of what is tested. An empty list stands for any
    // failure, and callers check the count before they use an element.
    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = lineType;
    line->MaterialList = records;
    model.TimeLine.append(line);
    const auto result = ProjectFileReader::parse(ProjectFileWriter::toText(model));
    if (!result.ok() || result.model->TimeLine.isEmpty())
        return {};
    return result.model->TimeLine.front()->MaterialList;
}

// Every file below a folder, with its path.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // The System flag adds entries such as broken links, which a plain listing of files leaves
    // out, so leftovers of that sort are found as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

QString reverseFolder()
{
    // Cleaned of doubled separators and dots, so that it can be compared as text with listed paths
    // and used as a prefix of them.
    return QDir::cleanPath(KFFileManager::sharedManager().runBackwardVideoPath());
}

// Searches the recorded engine calls for a function name. It finds something only if tracing was
// switched on before the call was made.
bool traced(const char* function)
{
    for (const auto& e : rdve::testing::traceEntries())
        if (e.function == function)
            return true;
    return false;
}

} // namespace

TEST(LoadBounds, TimesStayPutThroughSaveAndOpenCycles)
{
    ProjectStateGuard guard;
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    // Values whose microseconds are not exact in binary: a conversion that drops
    // the fraction loses 1 µs of them on every save.
    const double cases[] = {0.000001, 1.0 / 3, 59.999999, 3599.5, 0.000498, 0.001009, 1.005,
                            3153600.123457, 10000000.000001};
    for (double v : cases) {
        SCOPED_TRACE(v);
        // The item starts at v on the timeline and plays its file from v to 2v. The media length
        // and the zoom region are set from v too, so every stored time is one of the awkward
        // values.
        auto item = rwtest::trackItem(KFMaterialTypeVideo, video, v, v, 2 * v);
        item->setMediaTotalTime(3 * v);
        auto zoom = std::make_shared<VEZoomModel>();
        zoom->setStartTime(v);
        zoom->setDurationTime(v);
        item->media()->zoomModelArray().append(zoom);

        QList<KFPVEMaterialModelPtr> first;
        KFTrackMaterialModelPtr back = item;
        // One conversion may round; the next ones must not move the value again. Each cycle feeds
        // the item read back into the next save, so a loss of 1 µs a time would add up and show
        // against the first records.
        for (int cycle = 0; cycle < 3; ++cycle) {
            const auto records = Mapping::itemsToRecords({back}, KFPVELineTypeVideo, false);
            ASSERT_EQ(records.size(), 1);
            if (cycle == 0) {
                first = records;
                // Times are rounded to the nearest microsecond. For v = 1/3 the start is 333333
                // and the end of the cut, from 2/3, is 666667: each time is rounded by itself, so
                // the end is not twice the start.
                EXPECT_EQ(records[0]->StartTimeLine, uint64_t(std::llround(v * 1e6)));
                EXPECT_EQ(records[0]->EndCutTime, uint64_t(std::llround(2 * v * 1e6)));
            }
            const auto& r = *records[0];
            EXPECT_EQ(r.StartTimeLine, first[0]->StartTimeLine) << "cycle " << cycle;
            EXPECT_EQ(r.TotalTime, first[0]->TotalTime) << "cycle " << cycle;
            EXPECT_EQ(r.StartCutTime, first[0]->StartCutTime) << "cycle " << cycle;
            EXPECT_EQ(r.EndCutTime, first[0]->EndCutTime) << "cycle " << cycle;
            EXPECT_EQ(r.EndTimeLine, first[0]->EndTimeLine) << "cycle " << cycle;
            ASSERT_EQ(r.Scale.size(), 1);
            EXPECT_EQ(r.Scale[0].StartTimeLine, first[0]->Scale[0].StartTimeLine) << "cycle " << cycle;
            EXPECT_EQ(r.Scale[0].EndTimeLine, first[0]->Scale[0].EndTimeLine) << "cycle " << cycle;
            const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeVideo), KFTrackTypeMain);
            ASSERT_EQ(items.size(), 1);
            back = items[0];
            // Half a microsecond is the most that rounding to whole microseconds can take from a
            // value, so a dropped fraction, which can cost nearly a whole one, goes beyond the
            // tolerance.
            EXPECT_NEAR(back->mediaOriginTime(), v, 0.5e-6);
            EXPECT_NEAR(back->mediaRightTime(), 2 * v, 0.5e-6);
        }
    }
}

TEST(LoadBounds, NoItemOfNegativeLengthReachesTheTimeline)
{
    ProjectStateGuard guard;
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    // Builds a record that differs from a sound one only in its cut times and speed. The name
    // travels in the display text, by which the notes later report it.
    auto record = [&](const char* name, uint64_t in, uint64_t out, double speed) {
        auto r = recordOf(nativeToFileForm(video));
        r->strDisplayText = QString::fromUtf8(name);
        r->StartCutTime = in;
        r->EndCutTime = out;
        r->Speed = speed;
        return r;
    };
    // The record's own times are sound and only its zoom region runs backwards, from 0.8 s to 0.2
    // s. The item therefore has to be kept and just the region put right.
    auto badZoom = record("zoom ends first", 0, 1000000, 1);
    badZoom->Scale.append(KFPVEZoomModel{});
    badZoom->Scale[0].StartTimeLine = 800000;
    badZoom->Scale[0].EndTimeLine = 200000;

    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = 0;
    // The order matters below. The first record is left out, so the items are, from index 0:
    // still, backwards, not a number, zoom ends first, crawl, fine.
    line->MaterialList = {record("out before in", 5000000, 0, 1), record("still", 0, 1000000, 0),
                          record("backwards", 0, 1000000, -2), record("not a number", 0, 1000000, NAN),
                          badZoom, record("crawl", 0, 2000000, 1e-300), record("fine", 0, 1000000, 2)};
    model.TimeLine.append(line);
    const QString path = rwtest::makeTempDir(QStringLiteral("bounds")) + QStringLiteral("/p.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(path, model));
    // The order of an open: openFile reads the file, initProjectData builds the items and notes
    // into a result, and finishLoad at the end takes that result over. The checks in between look
    // at the result alone.
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
    const KFProjectOpening::LoadResult result = KFProjectOpening::initProjectData();
    ASSERT_FALSE(result.cancelled);

    const auto items = result.items.value(QStringLiteral("0"));
    ASSERT_EQ(items.size(), 6);  // the damaged record is left out
    for (const auto& item : items) {
        SCOPED_TRACE(item->name().toStdString());
        EXPECT_GE(item->mediaOriginTime(), 0.0);
        // An item may not end before it begins, and its length on the timeline must be above zero
        // and finite. Speeds of 0 and 1e-300 would break the last two if the cut were divided by
        // them as stored.
        EXPECT_GE(item->mediaRightTime(), item->mediaLeftTime());
        EXPECT_GT(item->durationOnTimeline(), 0.0);
        EXPECT_TRUE(std::isfinite(item->durationOnTimeline()));
        for (const auto& z : item->media()->zoomModelArray())
            EXPECT_GE(z->durationTime(), 0.0);
    }
    EXPECT_DOUBLE_EQ(items.back()->media()->videoSpeed(), 2.0);  // a sound speed is kept
    // A speed the editor does not offer (0 and below too) plays at the nearest it
    // does, and the item is named.
    EXPECT_DOUBLE_EQ(items[1]->media()->videoSpeed(), KFPVE::kMinSpeed);
    EXPECT_DOUBLE_EQ(items[4]->media()->videoSpeed(), KFPVE::kMinSpeed);
    // The cut is 2 s long and the lowest speed is 0.1, so the item takes 2 / 0.1 = 20 s. With the
    // stored 1e-300 it would be 2e300 s.
    EXPECT_NEAR(items[4]->durationOnTimeline(), 20.0, 1e-9);
    // The notes keep the order of the records. The item with the bad zoom region is not listed
    // here, as its speed is sound.
    EXPECT_EQ(result.notes.speeds, (QStringList{QStringLiteral("still"), QStringLiteral("backwards"),
                                                QStringLiteral("not a number"), QStringLiteral("crawl")}));
    // The user is told once, by name.
    EXPECT_EQ(result.notes.damaged, QStringList{QStringLiteral("out before in")});
    const QString message = KFProjectOpening::notesMessage(result.notes);
    EXPECT_TRUE(message.contains(QStringLiteral("out before in")));
    EXPECT_TRUE(message.contains(QStringLiteral("crawl")));
    EXPECT_TRUE(KFProjectOpening::finishLoad(result));
}

// A speed, volume, fade or zoom-region time beyond what the editor offers is
// brought to the nearest value in range when the project opens, the item is
// named in the load's notes, and the next save writes the value in range; the
// record an offline item writes back too.
TEST(LoadBounds, ValuesBeyondTheEditorsRangesAreBroughtIntoThemNamedAndSavedSo)
{
    ProjectStateGuard guard;
    const QString video = nativeToFileForm(rwtest::makeTestVideo(1, 160, 120));
    using Record = KFPVEMaterialModel;
    // Close to the largest 64-bit signed value, about 9.22e18, so adding to it or multiplying it
    // soon overflows. It still fits when negated, which the case of a zoom from -9e18 uses.
    const int64_t far = 9000000000000000000;
    const int64_t limit = int64_t(KFPVE::kMaxTimeMicros);
    auto zoom = [](int64_t start, int64_t end) { return KFPVEZoomModel{0.25f, 0.75f, 0.25f, 0.75f, start, end}; };
    // Each case carries its own change to a sound record and its own check of what is saved, so a
    // new case needs no change to the code below. The names must differ, because the saved records
    // are found again by name.
    struct Case {
        const char* name;
        uint64_t lineType; // as written
        std::function<void(Record&)> store;
        std::function<void(const Record&)> saved; // what the next save writes
        QStringList notedIn;                      // the notes that name it: "speeds", "ranges"
        bool offline = false;                     // its file is missing
    };
    // The first case has values inside the ranges and no notes, which shows that sound values are
    // neither changed nor reported. The others leave a range on one side: too low goes to the
    // lowest value, too high to the highest, as with a volume of 1e30 that is saved as 4.
    const Case cases[] = {
        {"in range", 0, [](Record& r) { r.Speed = 2, r.Volume = 2, r.FadeIn = 1000000, r.Scale = {{}}; },
         [](const Record& r) {
             EXPECT_EQ(r.Speed, 2);
             EXPECT_EQ(r.Volume, 2);
             EXPECT_EQ(r.FadeIn, 1000000);
         }, {}},
        {"speed -2", 0, [](Record& r) { r.Speed = -2; }, [](const Record& r) { EXPECT_EQ(r.Speed, KFPVE::kMinSpeed); },
         {"speeds"}},
        {"speed 0", 0, [](Record& r) { r.Speed = 0; }, [](const Record& r) { EXPECT_EQ(r.Speed, KFPVE::kMinSpeed); },
         {"speeds"}},
        {"speed 1e300", 0, [](Record& r) { r.Speed = 1e300; }, [](const Record& r) { EXPECT_EQ(r.Speed, KFPVE::kMaxSpeed); },
         {"speeds"}},
        {"volume 1e30", 0, [](Record& r) { r.Volume = 1e30f; }, [](const Record& r) { EXPECT_EQ(r.Volume, 4.0f); },
         {"ranges"}},
        {"volume -1", 0, [](Record& r) { r.Volume = -1; }, [](const Record& r) { EXPECT_EQ(r.Volume, 0.0f); }, {"ranges"}},
        {"fade in 9e18", 0, [&](Record& r) { r.FadeIn = far; }, [](const Record& r) { EXPECT_EQ(r.FadeIn, 5000000); },
         {"ranges"}},
        {"fade out -5", 0, [](Record& r) { r.FadeOut = -5; }, [](const Record& r) { EXPECT_EQ(r.FadeOut, 0); }, {"ranges"}},
        {"zoom from -9e18", 0, [&](Record& r) { r.Scale = {zoom(-far, 1000000)}; },
         [](const Record& r) {
             ASSERT_EQ(r.Scale.size(), 1);
             EXPECT_EQ(r.Scale[0].StartTimeLine, 0);
             EXPECT_EQ(r.Scale[0].EndTimeLine, 1000000);
         },
         {"ranges"}},
        {"zoom to 9e18", 0, [&](Record& r) { r.Scale = {zoom(0, far)}; },
         [&](const Record& r) {
             ASSERT_EQ(r.Scale.size(), 1);
             EXPECT_EQ(r.Scale[0].EndTimeLine, limit);
         },
         {"ranges"}},
        {"offline, speed and volume", 0, [](Record& r) { r.Speed = -2, r.Volume = 1e30f; },
         [](const Record& r) {
             EXPECT_EQ(r.Speed, KFPVE::kMinSpeed);
             EXPECT_EQ(r.Volume, 4.0f);
         }, {"speeds", "ranges"},
         true},
        // Read after the main line's items.
        {"music volume 1e30", 4, [](Record& r) { r.Volume = 1e30f; }, [](const Record& r) { EXPECT_EQ(r.Volume, 4.0f); },
         {"ranges"}},
    };
    KFProjectModel model;
    QHash<uint64_t, KFPVETimeLineModelPtr> lines;
    uint64_t start = 0;
    for (const Case& c : cases) {
        // A reference into the hash, so that the line made on first use is stored for later cases
        // of the same type. The main line comes first in the file because the first case uses it.
        auto& line = lines[c.lineType];
        if (!line) {
            line = std::make_shared<KFPVETimeLineModel>();
            line->LineType = c.lineType;
            model.TimeLine.append(line);
        }
        // The offline case names a file that does not exist, in the project's own path form. Its
        // record is written back by another way than that of a loaded item, and has to be brought
        // into range all the same.
        auto r = recordOf(c.offline ? QStringLiteral("\\no\\such\\clip.mp4") : video, start);
        r->strDisplayText = QString::fromUtf8(c.name);
        c.store(*r);
        line->MaterialList.append(r);
        // 20 s between starts leaves room for slowed items: one second of the clip at the lowest
        // speed, 0.1, already takes 10 s.
        start += 20000000;
    }
    const QString dir = rwtest::makeTempDir(QStringLiteral("ranges"));
    ASSERT_TRUE(ProjectFileWriter::writeFile(dir + QStringLiteral("/p.pve"), model));

    ASSERT_TRUE(KFProjectOpening::openFile(dir + QStringLiteral("/p.pve")).ok);
    const KFProjectOpening::LoadResult result = KFProjectOpening::initProjectData();
    ASSERT_FALSE(result.cancelled);
    // The expected notes are collected from the cases in their order. That fits only while the
    // main line's cases stand before the music one, since the main line is read first. The offline
    // case belongs in both lists.
    QStringList speeds, ranges;
    for (const Case& c : cases) {
        if (c.notedIn.contains(QStringLiteral("speeds")))
            speeds << QString::fromUtf8(c.name);
        if (c.notedIn.contains(QStringLiteral("ranges")))
            ranges << QString::fromUtf8(c.name);
    }
    EXPECT_EQ(result.notes.speeds, speeds);
    EXPECT_EQ(result.notes.ranges, ranges);
    EXPECT_TRUE(KFProjectOpening::notesMessage(result.notes).contains(QStringLiteral("fade out -5")));
    ASSERT_TRUE(KFProjectOpening::finishLoad(result));

    const KFProjectManager& pm = KFProjectManager::sharedManager();
    // The save takes its items from the project manager, where finishLoad has put them, so it
    // covers the whole way from one file to the next. The saved file is then read as plain
    // records, before any opening could correct a value again.
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(dir + QStringLiteral("/saved.pve"), pm.categoryArray(),
                                               pm.materialArrayDic()).ok);
    const auto saved = ProjectFileReader::readFile(dir + QStringLiteral("/saved.pve"));
    ASSERT_TRUE(saved.ok()) << saved.errorMessage.toStdString();
    // Rows may be laid out differently after an open, so the records are looked up by name and not
    // by position.
    QHash<QString, KFPVEMaterialModelPtr> byName;
    for (const auto& line : saved.model->TimeLine)
        for (const auto& r : line->MaterialList)
            byName.insert(r->strDisplayText, r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = byName.value(QString::fromUtf8(c.name));
        ASSERT_TRUE(r);
        c.saved(*r);
    }
}

TEST(LoadBounds, ReversedCopiesAreMadeOnlyInTheReverseFolder)
{
    ProjectStateGuard guard;
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    const QString cache = reverseFolder();
    const QString home = QDir::homePath();
    const QString outside = rwtest::makeTempDir(QStringLiteral("elsewhere"));
    const QString kept = outside + QStringLiteral("/kept-reversed.mp4");
    ASSERT_TRUE(QFile::copy(video, kept));
    // The folder is emptied so that the listing at the end can name exactly the copies this load
    // made.
    for (const QString& f : filesBelow(cache))
        QFile::remove(f);

    struct Case {
        const char* what;
        QString reverseFile;
        QString plays;  // the copy the item plays
    };
    // The place the manager itself chooses for a reversed copy of this video. It depends on the
    // source and not on the path stored in the project, so every refused path falls back to the
    // same file.
    const QString derived = KFFileManager::sharedManager().reversedCopyPath(video);
    // A stored path is used in two cases only: it lies in the reverse folder, or a file is already
    // there and nothing has to be written. Any other path is ignored and the derived copy is
    // played instead.
    const Case cases[] = {
        {"climbs out of the cache", cache + QStringLiteral("/../../escaped.mp4"), derived},
        {"absolute path elsewhere", outside + QStringLiteral("/made/here.mp4"), derived},
        {"under the home folder", home + QStringLiteral("/.config/autostart/x.mp4"), derived},
        {"from another machine", QStringLiteral("/Users/someone/Library/Caches/r.mp4"), derived},
        {"in the cache", cache + QStringLiteral("/named.mp4"), cache + QStringLiteral("/named.mp4")},
        {"there already", kept, kept},
    };
    QList<KFPVEMaterialModelPtr> records;
    for (const Case& c : cases) {
        auto r = recordOf(nativeToFileForm(video));
        r->strDisplayText = QString::fromUtf8(c.what);
        r->ReversePlay = true;
        r->ReverseFile = c.reverseFile;
        records.append(r);
    }
    const QStringList homeBefore = filesBelow(home);
    const QStringList outsideBefore = filesBelow(outside);
    // Turning the records into items is what makes the missing copies, so the listings taken
    // before this line are the state to compare with.
    const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeVideo), KFTrackTypeMain);
    ASSERT_EQ(items.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(items[i]->media()->reversePath(), cases[i].plays);
        // The item must point to a copy that exists, not just to an allowed path.
        EXPECT_TRUE(QFileInfo(cases[i].plays).isFile());
        EXPECT_TRUE(items[i]->media()->isReverse());
    }
    // Nothing was written outside the reverse folder: not beside the stored paths,
    // not in the home folder, not in the folder above the cache.
    EXPECT_EQ(filesBelow(outside), outsideBefore);
    // The listing shows files only, so a folder made on the way to a refused file has to be looked
    // for by itself.
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/made")));
    QStringList homeAfter = filesBelow(home);
    // The reverse folder may lie below the home folder, and new files in it are expected. The
    // slash at the end keeps a neighbour whose name merely starts the same way in the comparison.
    homeAfter.removeIf([&](const QString& f) { return f.startsWith(cache + QLatin1Char('/')); });
    QStringList homeBeforeOutsideCache = homeBefore;
    homeBeforeOutsideCache.removeIf([&](const QString& f) { return f.startsWith(cache + QLatin1Char('/')); });
    EXPECT_EQ(homeAfter, homeBeforeOutsideCache);
    // The same place as cache/../../escaped.mp4: the folder above the cache, then one further up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(cache).dir().filePath(QStringLiteral("../escaped.mp4"))));
    // Two copies in the cache: the derived one (made once, shared) and the named one.
    EXPECT_EQ(filesBelow(cache), (QStringList{derived, cache + QStringLiteral("/named.mp4")}));
}

TEST(LoadBounds, CancelStopsAReversedCopyAtOnceAndLeavesNothing)
{
    ProjectStateGuard guard;
    // Long enough that the copy is still being made when Cancel is clicked.
    const QString video = rwtest::makeTestVideo(40, 320, 240, 25, false);
    const QString cache = reverseFolder();
    // The test waits for the first file to appear in this folder, so an old copy would end the
    // wait before the engine had started.
    for (const QString& f : filesBelow(cache))
        QFile::remove(f);
    const QString target = cache + QStringLiteral("/long.mp4");

    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = 0;
    auto r = recordOf(nativeToFileForm(video));
    r->ReversePlay = true;
    r->ReverseFile = target;
    line->MaterialList = {r};
    model.TimeLine.append(line);
    const QString dir = rwtest::makeTempDir(QStringLiteral("revcancel"));
    ASSERT_TRUE(ProjectFileWriter::writeFile(dir + QStringLiteral("/p.pve"), model));
    // A second project, written before the first is opened, to show afterwards that a cancelled
    // load does not hold up the next one.
    ASSERT_TRUE(writeProjectFile(dir + QStringLiteral("/next.pve"), {0},
                                 nativeToFileForm(rwtest::makeColorPicture(QStringLiteral("teal"), 16, 16))));
    ASSERT_TRUE(KFProjectOpening::openFile(dir + QStringLiteral("/p.pve")).ok);

    rdve::testing::setTraceEnabled(true);
    // Cleared after switching on, so that a stop call found later comes from this load and not
    // from an earlier one.
    rdve::testing::clearTrace();
    KFOpenProgressWindowController window;
    auto* vc = new KFOpenProgressViewController;
    window.setContentViewController(vc);
    window.show();
    // The engine is writing the copy (its temporary file is there).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filesBelow(cache).isEmpty(); }, 60000));
    ASSERT_TRUE(vc->isLoading()) << "the copy was made before the click";
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(vc->cancelButton(), Qt::LeftButton, {}, vc->cancelButton()->rect().center());
    EXPECT_FALSE(window.isVisible());
    // The window has to close without waiting for the job, which may take longer to end. That is
    // why the end of the load is awaited separately, with a far longer limit.
    EXPECT_LT(clock.elapsed(), 500);
    // The job is stopped rather than run to its end; nothing partial stays.
    ASSERT_TRUE(QTest::qWaitFor([] { return !KFProjectOpening::isLoadRunning(); }, 30000));
    // A job that simply ran to its end would also finish the load, so the recorded call is what
    // shows that it was stopped.
    EXPECT_TRUE(traced("rdVEMediaReverseStop"));
    rdve::testing::setTraceEnabled(false);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The target does not exist, and neither does the temporary file the wait above had seen. The
    // project folder is listed too, in case something was written beside the project.
    EXPECT_EQ(filesBelow(cache), QStringList());
    EXPECT_EQ(filesBelow(dir), (QStringList{dir + QStringLiteral("/next.pve"), dir + QStringLiteral("/p.pve")}));

    // The next open starts at once and loads.
    ASSERT_TRUE(KFProjectOpening::openFile(dir + QStringLiteral("/next.pve")).ok);
    ASSERT_TRUE(loadNow());
    EXPECT_EQ(KFProjectManager::sharedManager().materialArrayDic().value(QStringLiteral("0")).size(), 1);
}

TEST(LoadBounds, AProjectOfTheMostItemsMadeInTheModelSavesAndReopensWithEveryRecord)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    const QString tone = rwtest::makeTone(1);
    const QString caption = rwtest::makeTemplatePackage();
    ASSERT_FALSE(caption.isEmpty());
    // Clips on the main track, captions, picture-in-picture and music, as a long film
    // with its subtitles: the most items a project holds.
    const struct {
        int64_t track;
        uint64_t kind;
        QString file;
        qsizetype share; // of the items, in tenths
    } lines[] = {{KFTrackTypeMain, KFMaterialTypeVideo, video, 5},
                 {KFTrackTypeText, KFMaterialTypeTextTemplate, caption, 1},
                 {KFTrackTypePIP, KFMaterialTypePIPVideo, video, 2},
                 {KFTrackTypeMusic, KFMaterialTypeAudio, tone, 2}};
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    qsizetype made = 0;
    for (const auto& line : lines) {
        rows.append(KFTrackCategoryModel::create(line.track));
        // Items are kept under the index of their row written as text, so the row has to be
        // appended first: the first row has the key "0".
        QList<KFTrackMaterialModelPtr>& list = items[QString::number(rows.size() - 1)];
        // Multiplied before it is divided, as share / 10 in whole numbers would be 0. The check
        // after the loop catches a limit that does not divide evenly, where the rows would
        // together hold fewer items.
        const qsizetype count = KFPVE::kMaxProjectItems * line.share / 10;
        list.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            // Each item is one second long and starts where the one before it ends, so nothing
            // overlaps within a row.
            list.append(rwtest::trackItem(line.kind, line.file, double(i), 0, 1));
        }
        made += count;
    }
    ASSERT_EQ(made, KFPVE::kMaxProjectItems);
    const QString path = rwtest::makeTempDir(QStringLiteral("most")) + QStringLiteral("/film.pve");
    const KFProjectWriteResult saved = KFProjectSaving::savePVEToFile(path, rows, items);
    ASSERT_TRUE(saved.ok) << saved.errorMessage.toStdString();

    // Every record is in the file, and every one comes back as an item of its line.
    const auto read = ProjectFileReader::parse(readAll(path));
    ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
    qsizetype records = 0;
    for (const auto& line : read.model->TimeLine)
        records += line->MaterialList.size();
    EXPECT_EQ(records, KFPVE::kMaxProjectItems);
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
    ASSERT_TRUE(loadNow());
    // The editor lays its rows out by kind (with rows of its own): counted by kind.
    const auto back = pm.materialArrayDic();
    const auto openedRows = pm.categoryArray();
    QMap<int64_t, qsizetype> madeOfKind, openedOfKind;
    // Rows of the same kind are added together on both sides, because the open may spread them
    // over other rows than those saved.
    for (int row = 0; row < rows.size(); ++row)
        madeOfKind[rows[row]->trackType()] += items.value(QString::number(row)).size();
    qsizetype opened = 0;
    for (int row = 0; row < openedRows.size(); ++row) {
        const qsizetype n = back.value(QString::number(row)).size();
        openedOfKind[openedRows[row]->trackType()] += n;
        opened += n;
    }
    EXPECT_EQ(opened, KFPVE::kMaxProjectItems);
    // Comparing the maps also catches an item that changed its kind while the total stayed right.
    // Every opened row adds its kind as a key even when it is empty, so a row of a kind that was
    // not saved would make them differ.
    EXPECT_EQ(openedOfKind, madeOfKind);

    // One item more is refused, and the file stays as it was.
    items[QStringLiteral("0")].append(rwtest::trackItem(KFMaterialTypeVideo, video, 1e6, 0, 1));
    const QByteArray before = readAll(path);
    const KFProjectWriteResult tooMany = KFProjectSaving::savePVEToFile(path, rows, items);
    EXPECT_FALSE(tooMany.ok);
    EXPECT_TRUE(tooMany.errorMessage.contains(QStringLiteral("too large"))) << tooMany.errorMessage.toStdString();
    // The refused save goes to the path of the good file, so comparing the bytes shows that the
    // limit is checked before the file is replaced.
    EXPECT_EQ(readAll(path), before);
}
