// The draft written while the user edits: after each kind of edit of a clip (moved,
// trimmed, changed in its panel, undone, redone) the next draft holds exactly what a
// save of that moment writes, even when the clips change again before the thread pool
// gets to writing it, and however busy the other pools are.
#include "AppTestSupport.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFFileManager.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"
#include "ProjectMark.h"
#include "VEMedia.h"
#include "YZButton.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace apptest;

namespace {

class DraftShellTest : public MainWindowShellTest {
protected:
    KFProjectManager::MaterialDic items() const { return hub->bottomMainView()->materialViewDic(); }
    // The text a save of this moment writes.
    QByteArray saveText() const
    {
        return ProjectFileWriter::toText(*KFProjectSaving::buildProjectModel(timeline->dataSourceArray(), items()));
    }
    // The changed mark's comparisons and the draft's writes under way are over.
    static bool waitForWrites() { return dispatch::waitForBackgroundWork(20000) && dispatch::waitForUserFileWork(20000); }
    static QByteArray draftText()
    {
        QFile f(KFProjectSaving::draftFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One auto-save tick; meanwhile every clip changes its place and the values written
    // in their file form (mask, background colour, the clip's animation), as further
    // edits landing before the draft's thread writes would. It is kept busy until then.
    void autosaveWhileTheClipsChange(QByteArray* atTheTick)
    {
        constexpr int kHolders = 1; // the draft's thread, held ahead of the write
        QSemaphore hold;
        for (int i = 0; i < kHolders; ++i)
            dispatch::userFileAsync([&hold] { hold.acquire(); });
        hub->autosaveDraftInBackground();
        *atTheTick = saveText();
        struct Kept {
            KFTrackMaterialModelPtr item;
            double origin;
            QString mask, animation;
            QColor background;
        };
        QList<Kept> kept;
        for (const auto& row : items())
            for (const auto& item : row) {
                const VEMediaPtr& m = item->media();
                kept.append({item, item->mediaOriginTime(), m->mediaMask(), m->maConfig(), m->backgroundColor()});
                item->setMediaOriginTime(item->mediaOriginTime() + 30);
                m->setMediaMask(QStringLiteral("star"));
                m->setMaConfig(QStringLiteral("/elsewhere/config.json"));
                m->setBackgroundColor(QColor(1, 2, 3));
            }
        hold.release(kHolders);
        ASSERT_TRUE(waitForWrites());
        for (const Kept& k : kept) {
            k.item->setMediaOriginTime(k.origin);
            k.item->media()->setMediaMask(k.mask);
            k.item->media()->setMaConfig(k.animation);
            k.item->media()->setBackgroundColor(k.background);
        }
        QCoreApplication::processEvents(); // the outcome, back on the main thread
    }
};

} // namespace

TEST_F(DraftShellTest, EachKindOfClipEditIsInTheNextDraft)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(6, 320, 180));
    add(1, rwtest::makeColorPicture(QStringLiteral("0x20a040"), 320, 180, "png"));
    add(5, rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180));
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    host->setSecondWidth(60); // a pixel is a sixtieth of a second
    const double s = host->secondWidth();
    BottomToolView* tools = hub->bottomMainView()->toolView();
    const auto onTimeline = [&](QWidget* v, QPoint p) { return timeline->mapFromGlobal(v->mapToGlobal(p)); };
    const auto mainClipAt = [&](double t) -> KFTrackMaterialView* {
        for (KFTrackMaterialView* v : timeline->materialViewDic().value(QStringLiteral("0")))
            if (v->isVisible() && v->materialModel()->mediaOriginTime() <= t + 1e-6
                && t < v->materialModel()->endTimeOnTimeline() - 1e-6)
                return v;
        return nullptr;
    };
    const auto drag = [&](QPoint from, int dx) {
        wt::press(timeline, from);
        for (int k = 1; k <= 8; ++k)
            wt::moveTo(timeline, QPoint(from.x() + dx * k / 8, from.y()));
        wt::release(timeline, QPoint(from.x() + dx, from.y()));
    };
    const auto click = [](QWidget* w) {
        ASSERT_NE(w, nullptr);
        wt::click(w);
        QTest::qWait(50);
    };

    struct Edit {
        const char* what;
        std::function<void()> act;
    };
    const Edit edits[] = {
        {"move: the picture dragged before the video",
         [&] {
             KFTrackMaterialView* pic = mainClipAt(7);
             ASSERT_NE(pic, nullptr);
             drag(onTimeline(pic, pic->rect().center()), -int(std::lround(7 * s)));
         }},
        {"trim: the video's right edge one second in",
         [&] {
             KFTrackMaterialView* vid = mainClipAt(6);
             ASSERT_NE(vid, nullptr);
             drag(onTimeline(vid, QPoint(vid->width() - 3, vid->height() / 2)), -int(std::lround(s)));
         }},
        {"panel: a mask for the picture-in-picture clip",
         [&] {
             openPanel(rowClip("1"));
             KFEditMainView* panel = hub->editMainView();
             wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(4)));
             auto* mask = static_cast<KFEditMaskImageView*>(panel->page(KFEditTabItemTypeMask));
             wt::click(mask->tile(1), {50, 40});
             wt::click(panel->doneButton());
             QTest::qWait(50);
         }},
        {"undo", [&] { click(tools->undoButton()); }},
        {"undo again", [&] { click(tools->undoButton()); }},
        {"redo", [&] { click(tools->redoButton()); }},
    };
    QByteArray previous = saveText();
    double playhead = 0.5;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        e.act();
        if (HasFatalFailure())
            return;
        timeline->setSeekTime(playhead += 0.25); // the draft keeps the playhead the mark leaves out
        // At once, before the changed mark has looked: the draft reads the clips itself.
        QByteArray atTheTick;
        autosaveWhileTheClipsChange(&atTheTick);
        EXPECT_NE(atTheTick, previous); // the edit changed what a save writes
        EXPECT_EQ(draftText(), atTheTick);
        EXPECT_EQ(saveText(), atTheTick); // the clips are back as they were
        previous = atTheTick;
        // Once the mark has formed its record of this state, the draft is written from it.
        timeline->setSeekTime(playhead += 0.25);
        ASSERT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settledModel() != nullptr; }, 10000));
        autosaveWhileTheClipsChange(&atTheTick);
        EXPECT_NE(atTheTick, previous); // the playhead moved
        EXPECT_EQ(draftText(), atTheTick);
        previous = atTheTick;
    }
    shot("draft-after-edits.png");
}

TEST_F(DraftShellTest, ARoundJustAfterAnEditWaitsForTheChangedMarkThenWritesWhatItFormed)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(3, 320, 180));
    add(0, rwtest::makeColorPicture(QStringLiteral("0x20a040"), 320, 180, "png"));
    hub->startDraftTimer();
    ASSERT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000));
    hub->autosaveDraftInBackground();
    ASSERT_TRUE(waitForWrites());
    const QByteArray before = draftText();
    ASSERT_FALSE(before.isEmpty());

    wt::click(hub->bottomMainView()->toolView()->undoButton()); // the picture goes
    ASSERT_FALSE(ProjectMark::shared().settled());
    hub->draftTimerFired();
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(draftText(), before); // the round waits
    EXPECT_TRUE(QTest::qWaitFor([&] { return draftText() != before; }, 10000));
    ASSERT_TRUE(waitForWrites());
    QCoreApplication::processEvents();
    EXPECT_EQ(draftText(), saveText());

    // Still unsettled at the next round (the user never pauses): that round reads the clips itself.
    wt::click(hub->bottomMainView()->toolView()->redoButton());
    hub->draftTimerFired();
    wt::click(hub->bottomMainView()->toolView()->undoButton());
    const QByteArray afterUndo = saveText();
    hub->draftTimerFired();
    ASSERT_TRUE(waitForWrites());
    QCoreApplication::processEvents();
    EXPECT_EQ(draftText(), afterUndo);
}

// The draft holds an edit a short time after it, without waiting for the ten-second
// round (stopped here): a kill then loses at most those few seconds.
TEST_F(DraftShellTest, AnEditReachesTheDraftWithinTheDueTimeWithoutARound)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(3, 320, 180));
    add(0, rwtest::makeColorPicture(QStringLiteral("0x20a040"), 320, 180, "png"));
    hub->startDraftTimer();
    ASSERT_TRUE(hub->draftTimer());
    hub->draftTimer()->stop();
    ASSERT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000));
    hub->autosaveDraftInBackground();
    ASSERT_TRUE(waitForWrites());
    QCoreApplication::processEvents();
    ASSERT_EQ(draftText(), saveText());

    for (const char* button : {"undo", "redo"}) {
        SCOPED_TRACE(button);
        QElapsedTimer since;
        since.start();
        BottomToolView* tools = hub->bottomMainView()->toolView();
        const QByteArray before = draftText();
        wt::click(button == std::string("undo") ? tools->undoButton() : tools->redoButton());
        EXPECT_TRUE(QTest::qWaitFor([&] { return draftText() != before; }, 10000));
        EXPECT_LT(since.elapsed(), KFDraftDueMs + 1500);
        ASSERT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000));
        EXPECT_EQ(draftText(), saveText());
    }
}

// A steady stream of edits while the background pool is kept busy (as a library
// store or the changed mark's comparisons keep it on a loaded machine): the draft
// still holds an edit within ten seconds of it, the most a kill may lose. Queued
// on that pool, the draft waited behind its work and a kill lost every edit since.
TEST_F(DraftShellTest, ASteadyStreamOfEditsReachesTheDraftWithinTenSecondsWhileThePoolIsBusy)
{
    openNewProject();
    constexpr int kEdits = 8;
    for (int i = 0; i <= kEdits; ++i)
        add(0, rwtest::makeColorPicture(QStringLiteral("0x20a0%1").arg(16 * i + 15, 2, 16, QLatin1Char('0')), 320, 180, "png"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000));
    hub->startDraftTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftText() == saveText(); }, 10000));

    constexpr int kHolders = 8; // more than the pool has threads
    QSemaphore hold;
    for (int i = 0; i < kHolders; ++i)
        dispatch::backgroundAsync([&hold] { hold.acquire(); });
    // One undo every 700 ms, each taking a picture away: the draft holds an edit
    // once it has fewer pictures than before the first.
    const auto draftItems = [] {
        const ProjectFileReader::Result read = ProjectFileReader::parse(draftText());
        qsizetype n = 0;
        for (const auto& line : read.ok() ? read.model->TimeLine : QList<KFPVETimeLineModelPtr>())
            n += line->MaterialList.size();
        return n;
    };
    const qsizetype before = draftItems();
    ASSERT_EQ(before, kEdits + 1);
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < kEdits && draftItems() == before; ++i) {
        wt::click(hub->bottomMainView()->toolView()->undoButton());
        (void)QTest::qWaitFor([&] { return draftItems() < before; }, 700);
    }
    const bool reached = QTest::qWaitFor([&] { return draftItems() < before; },
                                         int(std::max<qint64>(0, 10000 - since.elapsed())));
    const qint64 reachedAt = since.elapsed();
    hold.release(kHolders);
    ASSERT_TRUE(waitForWrites());
    EXPECT_TRUE(reached) << "no edit reached the draft within 10 s of the first";
    std::printf("the first edit reached the draft after %.1f s\n", reachedAt / 1000.0);
}

// Not a check: the editor scripts/draft-loss-under-load kills. With RW_DRAFT_DRIVER_LOG
// set it names its draft file there, then adds a picture to the timeline about every
// second (the draft's item count tells which were held), noting each with the wall
// clock in milliseconds, until it is killed.
TEST_F(DraftShellTest, EditsSteadilyUntilKilled)
{
    const QString log = qEnvironmentVariable("RW_DRAFT_DRIVER_LOG");
    if (log.isEmpty())
        GTEST_SKIP() << "started by scripts/draft-loss-under-load only";
    openNewProject();
    const QString picture = rwtest::makeColorPicture(QStringLiteral("0x3080c0"), 320, 180, "png");
    add(0, picture);
    hub->startDraftTimer();
    QFile out(log);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QString draft = QDir(KFFileManager::sharedManager().draftPath()).filePath(KFProjectSaving::draftFileName());
    out.write(QStringLiteral("draft %1 items %2\n").arg(draft).arg(items().value(QStringLiteral("0")).size()).toUtf8());
    for (int n = 1;; ++n) {
        add(0, picture);
        out.write(QStringLiteral("edit %1 %2\n").arg(n).arg(QDateTime::currentMSecsSinceEpoch()).toUtf8());
        QTest::qWait(1000);
    }
}
