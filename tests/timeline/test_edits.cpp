// Split, freeze frame, delete, and undo and redo of every timeline edit.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFEditViewManager.h"
#include "KFFileManager.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFTrackUndoManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"
#include "VEMediaHelper.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollArea>

#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tltest;

namespace {

// Heights on the canvas that fall on row 0 and on row 1 of the six rows, used as the y of the
// drags below.
constexpr int kMainY = 30, kPipY = 110;

// Rounds to the nearest pixel, where a plain cast would cut toward zero: 199.6 becomes 200, not
// 199.
QPoint pt(double x, double y) { return QPoint(int(std::lround(x)), int(std::lround(y))); }

KFTrackUndoManager& undoManager() { return KFTrackUndoManager::sharedManager(); }

QString picture()
{
    // Made at the first call and kept for the whole run, so the tests share one picture file.
    static const QString p = rwtest::makeColorPicture(QStringLiteral("0x2040ff"), 64, 36);
    return p;
}

QString video()
{
    // Made once as well. An empty path means that the video could not be made, which its users
    // check before they rely on it.
    static const QString v = rwtest::makeTestVideo(6, 160, 120, 25, false);
    return v;
}

// Each test gets a canvas of its own, while the undo records, the edit view type and the engine
// trace belong to the whole process. TearDown therefore resets those three, also when a test
// stopped early at a failed ASSERT. Most tests build clips with add(), edit through the canvas,
// and compare the text of state() before and after.
struct Edits : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(showEditCanvas(canvas));
    }
    void TearDown() override
    {
        // Left at another value, this would keep the next test's deletes from doing anything, as
        // the test of deleting with an edit view open shows.
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        rdve::testing::setTraceEnabled(false);
        undoManager().removeAllRecords();
        // The search goes through the child widgets and not the rows, because a deleted clip
        // leaves its row but stays as a hidden view for undo. The engine side is taken down here
        // while the canvas and its views still exist.
        for (KFTrackMaterialView* v : canvas.contentView()->findChildren<KFTrackMaterialView*>())
            v->removeMaterialOfVirualVideo();
    }
    // A clip built into the engine, on its row.
    KFTrackMaterialView* add(uint64_t type, double origin, double length, int row, const QString& name,
                             const QString& path = picture())
    {
        return placeInEngine(canvas, type, origin, length, row, path, name);
    }
    // The 6 s test video at 0 s on the main track.
    KFTrackMaterialView* addVideo()
    {
        // An ASSERT returns without a value and so cannot stand in a function that returns a view.
        // EXPECT records the failure and the test goes on.
        EXPECT_FALSE(video().isEmpty());
        KFTrackMaterialView* v = add(0, 0, 6, 0, "V", video());
        // The size, the kind and the total length are set by hand here. The freeze frame tests ask
        // for their reference frames at this same 160 by 120.
        v->materialModel()->setWidth(160);
        v->materialModel()->setHeight(120);
        v->materialModel()->setIsVideo(true);
        v->materialModel()->setMediaTotalTime(6);
        return v;
    }
    void select(std::initializer_list<KFTrackMaterialView*> views)
    {
        // This adds to the selection and clears nothing, so a test that needs exactly these clips
        // selected must deselect the others first. The list must not be empty, since its first
        // view becomes the current one.
        for (KFTrackMaterialView* v : views)
            v->setSelected(1);
        canvas.setCurrentDragView(*views.begin());
    }
    void undo() { undoOn(canvas); }
    void redo() { redoOn(canvas); }
    // Rows and clips as text: "type[name start-end in/out, ...]" per row, clips in x order.
    QString state()
    {
        // The text is also a check: while it is put together, each clip must be visible and its
        // frame must agree with its model. The frame check assumes 100 px a second, so tests at
        // another scale describe the track in a way of their own.
        QStringList out;
        for (int r = 0; r < canvas.dataSourceArray().size(); ++r) {
            auto views = canvas.materialViewDic().value(QString::number(r));
            // The list is a copy, so sorting it leaves the canvas's own order alone. New clips are
            // appended to a row's list whatever their start, and sorting by x makes the text
            // follow the timeline instead.
            std::sort(views.begin(), views.end(),
                      [](KFTrackMaterialView* a, KFTrackMaterialView* b) { return a->frame().x() < b->frame().x(); });
            QStringList clips;
            for (KFTrackMaterialView* v : views) {
                const auto m = v->materialModel();
                EXPECT_FALSE(v->isHidden()) << m->name().toStdString();
                EXPECT_NEAR(v->frame().x(), m->mediaOriginTime() * 100, 1e-6) << m->name().toStdString();
                EXPECT_NEAR(v->frame().y(), canvas.rowY(r), 1e-6) << m->name().toStdString();
                // Times are rounded to the millisecond, so a sum that ends as 4.9999999 reads 5.
                // The end comes from the length on the timeline and in/out from the source, so the
                // two differ for a clip whose speed is not 1.
                clips.append(QStringLiteral("%1 %2-%3 %4/%5%6")
                                 .arg(m->name())
                                 .arg(std::round(m->mediaOriginTime() * 1000) / 1000)
                                 .arg(std::round((m->mediaOriginTime() + m->durationOnTimeline()) * 1000) / 1000)
                                 .arg(std::round(m->mediaLeftTime() * 1000) / 1000)
                                 .arg(std::round(m->mediaRightTime() * 1000) / 1000)
                                 .arg(m->transitionModel() ? QStringLiteral(" +t") : QString()));
            }
            // The number before the bracket is the row's type and not its index, so two rows of
            // one type read as "1[...] 1[]".
            out.append(QStringLiteral("%1[%2]").arg(canvas.dataSourceArray().at(r)->trackType()).arg(clips.join(", ")));
        }
        return out.join(QStringLiteral(" "));
    }
    static double start(KFTrackMaterialView* v) { return v->materialModel()->mediaOriginTime(); }
    // The length on the timeline already includes the speed: a cut from 4 to 24 s at speed 2,
    // starting at 10 s, ends at 20 s.
    static double end(KFTrackMaterialView* v) { return start(v) + v->materialModel()->durationOnTimeline(); }
    // The next case of a table starts from no clips and no records, on the six rows.
    void startAgain(double secondWidth)
    {
        // The records go before the views, because undoing a delete shows the very same view
        // objects again.
        undoManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.contentView()->findChildren<KFTrackMaterialView*>()) {
            v->removeMaterialOfVirualVideo();
            delete v;
        }
        // The rows hold plain pointers to the views just deleted. They are emptied, and the main
        // track's list is refreshed from them, before anything can follow one.
        canvas.materialViewDic().clear();
        canvas.refreshMainTrackMaterialArray();
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(secondWidth);
    }
    void drag(QPointF from, QPointF to)
    {
        wt::press(&canvas, pt(from.x(), from.y()));
        // The first move goes halfway in x but already to the final height, the second to the end.
        // A drag from 40 to 190 is thus seen at 115 and then at 190, and released where it last
        // was.
        wt::moveTo(&canvas, pt((from.x() + to.x()) / 2, to.y()));
        wt::moveTo(&canvas, pt(to.x(), to.y()));
        wt::release(&canvas, pt(to.x(), to.y()));
    }

    KFTrackContent canvas;
};

} // namespace

// ---- split --------------------------------------------------------------------------------------------

TEST_F(Edits, SplitTable)
{
    // A case is a clip that starts at "at" and shows the source from "in" to "out" at "speed".
    // Where no cut is expected, firstEnd and cutPoint describe the whole clip and cutPoint is not
    // read.
    struct Case {
        double speed, in, out, at, playhead;
        int row;
        bool cut;
        double firstEnd, cutPoint;  // the first half's end on the timeline, the cut in the source
    };
    // Half a second from either edge is still too close, 0.51 s is enough. In the last case the
    // clip covers 10 to 20 s on the timeline; the playhead at 13 s is 3 s into it, which at speed
    // 2 is 6 s of source, so the cut lies at 4 + 6 = 10 s.
    const Case cases[] = {
        {1, 0, 10, 0, 0, 0, false, 10, 10}, // the clip's first frame
        {1, 0, 10, 0, 0.5, 0, false, 10, 10},
        {1, 0, 10, 0, 9.5, 0, false, 10, 10},
        {1, 0, 10, 0, 0.51, 0, true, 0.51, 0.51},
        {2, 4, 24, 10, 13, 1, true, 13, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        undoManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        // The rows still point at the deleted views, so they are cleared before the next clip is
        // placed.
        canvas.materialViewDic().clear();
        auto item = rwtest::trackItem(c.row == 0 ? 0 : 4, QString(), c.at, c.in, c.out);
        item->media()->setVideoSpeed(c.speed);
        KFTrackMaterialView* v = place(canvas, item, c.row);
        canvas.refreshMainTrackMaterialArray();
        select({v});
        canvas.setSeekTime(c.playhead);
        canvas.segmentationSelectedMaterialView();
        const auto row = canvas.materialViewDic().value(QString::number(c.row));
        // A refused cut must leave one clip and no undo record, or undo would offer a step that
        // changes nothing.
        ASSERT_EQ(row.size(), c.cut ? 2 : 1);
        EXPECT_EQ(undoManager().undoArray().size(), c.cut ? 1 : 0);
        EXPECT_NEAR(end(v), c.firstEnd, 1e-9);
        // The first half keeps the original model, and its out point is pulled back to the cut.
        // Without a cut the out point must not move.
        EXPECT_NEAR(item->mediaRightTime(), c.cut ? c.cutPoint : c.out, 1e-9);
        if (c.cut) {
            // The second half is a new view at the end of the row's list. It takes over both the
            // selection and the current clip, so a next edit acts on the part after the playhead.
            KFTrackMaterialView* w = row.last();
            EXPECT_NEAR(start(w), c.playhead, 1e-9);
            EXPECT_NEAR(w->materialModel()->mediaLeftTime(), c.cutPoint, 1e-9);
            EXPECT_NEAR(w->materialModel()->mediaRightTime(), c.out, 1e-9);
            EXPECT_EQ(canvas.currentDragView(), w);
            EXPECT_EQ(w->selected(), 1.0);
            EXPECT_EQ(v->selected(), 0.0);
            EXPECT_NEAR(w->frame().x(), c.playhead * 100, 1e-6);
        } else {
            // The playhead is on the clip: the hint says why no cut was made.
            const auto* hint = canvas.findChild<QLabel*>(QStringLiteral("timelineHint"));
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->text(), KFTrackContent::tooCloseToEdgeHint());
        }
    }
}

// With the playhead at 5 s, A and P are selected but already over, and M is under the playhead but
// not selected, so the three stay whole. B is cut 1 s in, giving 0/1 and 1/4, and Q is cut 2 s in,
// giving 0/2 and 2/4.
TEST_F(Edits, SplitCutsTheSelectedClipUnderThePlayheadOnEachRow)
{
    KFTrackMaterialView* a = add(1, 0, 4, 0, "A");
    KFTrackMaterialView* b = add(1, 4, 4, 0, "B");
    KFTrackMaterialView* p = add(5, 0, 3, 1, "P");
    KFTrackMaterialView* q = add(5, 3, 4, 1, "Q");
    KFTrackMaterialView* m = add(12, 0, 10, 5, "M");  // under the playhead, not selected
    canvas.setSeekTime(5);
    ASSERT_TRUE(wt::showActive(canvas));
    canvas.selectAllMaterial();
    m->setSelected(0);
    canvas.segmentationSelectedMaterialView();
    EXPECT_EQ(state(),
              "0[A 0-4 0/4, B 4-5 0/1, B 5-8 1/4] 1[P 0-3 0/3, Q 3-5 0/2, Q 5-7 2/4] 2[] 3[] 4[] 5[M 0-10 0/10]");
    // One command, but a record for each clip that was cut: B's and Q's.
    EXPECT_EQ(undoManager().undoArray().size(), 2);
    // With cuts on two rows, the second half on the later row ends up as the current clip.
    EXPECT_EQ(canvas.currentDragView(), canvas.materialViewDic().value("1").last());
    (void)a, (void)b, (void)p, (void)q;
}

// ---- freeze frame -------------------------------------------------------------------------------------

TEST_F(Edits, FreezeFrameOnTheMainTrack)
{
    // The playhead is 5 s into the 6 s video. A still of 2 s goes in at 5 s, the last second of V
    // moves to 7 s, and N and L, which follow on the main track, move on by the same 2 s: N from 6
    // to 8, L from 8 to 10.
    KFTrackMaterialView* v = addVideo();
    KFTrackMaterialView* n = add(1, 6, 2, 0, "N");
    add(1, 8, 1, 0, "L");
    select({v});
    canvas.setSeekTime(5);
    // The trace is on just for the freeze itself, so the seeks read below are not mixed with calls
    // made while the clips were built.
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    canvas.freezeFrameSelectedMaterialView();
    rdve::testing::setTraceEnabled(false);

    const auto row = canvas.materialViewDic().value("0");
    ASSERT_EQ(row.size(), 5);
    // The row's list is in the order of adding, not of time: V, N and L come first, then the still
    // and the rest of V.
    KFTrackMaterialView* pic = row.at(3);
    KFTrackMaterialView* tail = row.at(4);
    // The time is given in microseconds and enters the name divided by ten thousand: 5000000 gives
    // 500.
    const QString name = KFTrackContent::freezeFrameFileName(video(), 5000000);
    EXPECT_TRUE(name.endsWith(QStringLiteral("_500")));
    // Short names make the expected text readable and tell the rest of the video from its first
    // part.
    pic->materialModel()->setName(QStringLiteral("P"));
    tail->materialModel()->setName(QStringLiteral("W"));
    EXPECT_EQ(state(), "0[V 0-5 0/5, P 5-7 0/2, W 7-8 5/6, N 8-10 0/2, L 10-11 0/1] 1[] 2[] 3[] 4[] 5[]");
    (void)n;

    const auto pm = pic->materialModel();
    // The still is a plain picture clip: nothing of the video it was taken from, neither sound nor
    // reverse play, may stay on it.
    EXPECT_EQ(pm->materialType(), 1u);
    EXPECT_FALSE(pm->isVideo());
    EXPECT_FALSE(pm->hasAudioTrack());
    EXPECT_FALSE(pm->media()->isReverse());
    const QString file = QDir(KFFileManager::sharedManager().freezeFramePath()).filePath(name + ".jpg");
    // The path is held in three places, the clip's file, its cover and the engine's media, and all
    // of them must name the saved picture.
    EXPECT_EQ(pm->filePath(), file);
    EXPECT_EQ(pm->cover(), file);
    EXPECT_EQ(pm->media()->filePath(), file);
    EXPECT_TRUE(QFileInfo::exists(file));

    // The playhead goes to the end of the still, which is the start of the remaining video, and
    // that part becomes the current clip. The last seek in the trace shows that the engine was
    // sent there too: 7 s as 7000000.
    EXPECT_NEAR(canvas.seekTime(), 7, 1e-9);
    EXPECT_EQ(canvas.currentDragView(), tail);
    const auto seeks = enginetest::argsOf("rdVEPreviewSeek");
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(seeks.back()[1], "7000000");
    ASSERT_EQ(undoManager().undoArray().size(), 1);
    EXPECT_EQ(undoManager().undoArray().last()->undoType, uint64_t(KFUndoTypeFreezeFrame));

    // The picture holds the frame under the playhead.
    const QImage saved(file);
    const QImage frame = VEMediaHelper::snapshotFrameOfMedia(video(), 5000000, QSizeF(160, 120), 120);
    ASSERT_FALSE(saved.isNull());
    ASSERT_EQ(saved.size(), frame.size());
    // A frame from another moment serves as a yardstick: the saved picture has to be clearly
    // nearer to the frame at 5 s than to the one at 1 s.
    const QImage other = VEMediaHelper::snapshotFrameOfMedia(video(), 1000000, QSizeF(160, 120), 120);
    // Compared in coarse blocks, so the picture file's compression does not count.
    auto coarse = [](const QImage& i) { return i.scaled(16, 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); };
    // The mean difference in grey level over the 16 by 12 blocks. Both images are shrunk to the
    // same size first, so their pixels can be compared one to one.
    auto diff = [&](const QImage& f) {
        const QImage a = coarse(saved), b = coarse(f);
        double d = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                d += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return d / (a.width() * a.height());
    };
    // Writes the pictures out for a look by eye when the variable is set. None of the checks
    // depends on it.
    if (const QString dir = qEnvironmentVariable("RW_SHOT_DIR"); !dir.isEmpty()) {
        saved.save(dir + "/freeze-saved.png");
        frame.save(dir + "/freeze-frame5.png");
        canvas.grab().save(dir + "/timeline-freeze.png");
    }
    std::printf("freeze picture vs frame at 5 s: %.2f, at 1 s: %.2f\n", diff(frame), diff(other));
    // The limit is relative, half the distance to the wrong frame, so it needs no fixed tolerance
    // for the codec or the scaling.
    EXPECT_LT(diff(frame), 0.5 * diff(other));
    // At full size the picture is the frame, not a blocky approximation of it
    // (peak signal-to-noise of the brightness; the colour is stored at half
    // resolution, as JPEG does, and the test pattern's colour edges are sharp).
    double squared = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const double d = qGray(saved.pixel(x, y)) - qGray(frame.pixel(x, y));
            squared += d * d;
        }
    const double mse = squared / (double(frame.width()) * frame.height());
    // Identical pictures have an error of 0, which cannot be divided by, so they get a fixed high
    // value. The limit of 32 dB stands for a mean squared error of about 41, that is a typical
    // difference of 6 to 7 grey levels out of 255.
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    std::printf("freeze picture vs frame at 5 s: PSNR %.1f dB\n", psnr);
    EXPECT_GT(psnr, 32);
}

// A freeze frame is part of the saved project: clearing the cache leaves it, and the
// project read back shows it.
TEST_F(Edits, AFrozenFramePlaysAfterTheCacheIsCleared)
{
    KFTrackMaterialView* v = addVideo();
    select({v});
    canvas.setSeekTime(3);
    canvas.freezeFrameSelectedMaterialView();
    const auto row = canvas.materialViewDic().value("0");
    ASSERT_EQ(row.size(), 3);
    // V was the one clip on the row, so the list now holds its first part, the still and the rest,
    // in that order. The still is at index 1 here and again after the project is read back.
    const QString frozen = row.at(1)->materialModel()->filePath();
    const QString cache = KFFileManager::sharedManager().cachesMainPath();
    // The slash is added so that a neighbouring folder whose name merely begins like the cache's
    // does not count as inside it.
    EXPECT_FALSE(frozen.startsWith(cache + QLatin1Char('/')));

    KFProjectManager::MaterialDic items;
    for (KFTrackMaterialView* c : row)
        items[QStringLiteral("0")].append(c->materialModel());
    const QString project = QDir(rwtest::makeTempDir(QStringLiteral("frozen"))).filePath(QStringLiteral("f.pve"));
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, canvas.dataSourceArray(), items).ok);
    // The cache goes after the save and before the open, so what is read back can rest just on
    // files that outlive it.
    ASSERT_TRUE(QDir(cache).removeRecursively());

    // The project is opened, its data taken, and the open then discarded. The result is held in a
    // variable of its own, so it can still be read afterwards.
    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult back = KFProjectOpening::initProjectData();
    KFProjectOpening::discardOpen();
    const auto read = back.items.value(QStringLiteral("0"));
    ASSERT_EQ(read.size(), 3);
    const KFTrackMaterialModelPtr picture = read.at(1);
    EXPECT_EQ(picture->filePath(), frozen);
    // A file that was lost with the cache would show here as an offline clip or as a note from the
    // load.
    EXPECT_FALSE(picture->isOffline());
    EXPECT_TRUE(back.notes.isEmpty());
    // The engine takes the picture's frame as it plays it.
    EXPECT_FALSE(VEMediaHelper::snapshotFrameOfMedia(frozen, 0, QSizeF(160, 120), 120).isNull());
}

TEST_F(Edits, FreezeFrameReadsTheReversedFileAndLeavesOtherTypes)
{
    ASSERT_FALSE(video().isEmpty());
    // The reversed copy has another extension than the original, so the path in the trace tells
    // which of the two files was opened.
    const QString reversed = rwtest::makeTestVideo(6, 160, 120, 25, false, QStringLiteral("mkv"));
    KFTrackMaterialView* v = add(4, 0, 6, 1, "V", video());
    v->materialModel()->setWidth(160);
    v->materialModel()->setHeight(120);
    v->materialModel()->media()->setIsReverse(true);
    v->materialModel()->media()->setReversePath(reversed);
    KFTrackMaterialView* audio = add(12, 0, 6, 5, "A");
    KFTrackMaterialView* pic = add(1, 0, 6, 0, "P");
    KFTrackMaterialView* text = add(7, 0, 6, 2, "T");
    // All four clips are selected and lie under the playhead, so the clip's type alone decides
    // which of them is frozen.
    select({v, audio, pic, text});
    canvas.setSeekTime(2.5);
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    canvas.freezeFrameSelectedMaterialView();
    rdve::testing::setTraceEnabled(false);
    const auto opens = enginetest::argsOf("rdVEMediaSnapshotOpen");
    // One open in all: neither the sound, the picture nor the text may ask the engine for a frame.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0][0].find(".mkv"), std::string::npos);
    // The reversed clip is now its first part, the still and the rest. The other rows keep one
    // clip each, and the whole edit is one record.
    EXPECT_EQ(canvas.materialViewDic().value("1").size(), 3);
    for (const char* key : {"0", "2", "5"})
        EXPECT_EQ(canvas.materialViewDic().value(key).size(), 1) << key;
    EXPECT_EQ(undoManager().undoArray().size(), 1);
}

// The frame has to be in hand before the clip is cut. If the cut came first, a failed read would
// leave the video split with no still between the parts, so the clip count, the out point and the
// records are all checked for no change.
TEST_F(Edits, AFrameThatCannotBeReadCutsNothing)
{
    KFTrackMaterialView* v = add(0, 0, 6, 0, "V", QStringLiteral("/nonexistent/clip.mp4"));
    v->materialModel()->setWidth(160);
    v->materialModel()->setHeight(120);
    select({v});
    canvas.setSeekTime(3);
    canvas.freezeFrameSelectedMaterialView();
    EXPECT_EQ(canvas.materialViewDic().value("0").size(), 1);
    EXPECT_NEAR(v->materialModel()->mediaRightTime(), 6, 1e-9);
    EXPECT_TRUE(undoManager().undoArray().isEmpty());
}

// ---- delete ------------------------------------------------------------------------------------------------

TEST_F(Edits, DeleteTable)
{
    struct Clip {
        uint64_t type;
        double origin, length;
        int row;
        bool selected;
    };
    // The text in "after" is what state() gives once the delete is done. deletedTracks are the row
    // indexes, as text, that the undo record must list as removed.
    struct Case {
        const char* what;
        std::vector<int64_t> rows;
        std::vector<Clip> clips;
        const char* after;
        std::vector<QString> deletedTracks;
    };
    // In the first case the 6 s clip goes and c2 moves from 10 to 4 s. In the second c1 stays at 8
    // s, since rows other than the main track leave the gap. In the last, clips on three rows go
    // in one step, the emptied row 1 is removed and replaced, and row 5 gets an empty row beside
    // it because c3 is still there.
    const Case cases[] = {
        {"main track closes up", {0, 1, 2, 3, 4, 5},
         {{1, 0, 4, 0, false}, {1, 4, 6, 0, true}, {1, 10, 2, 0, false}},
         "0[c0 0-4 0/4, c2 4-6 0/2] 1[] 2[] 3[] 4[] 5[]", {}},
        {"other rows keep places", {0, 1, 2, 3, 4, 5},
         {{5, 2, 3, 1, true}, {5, 8, 1, 1, false}},
         "0[] 1[c1 8-9 0/1] 1[] 2[] 3[] 4[] 5[]", {}},  // busy rows get an empty one below
        {"an emptied row goes", {0, 1, 1, 2, 5},
         {{5, 2, 3, 1, true}},
         "0[] 1[] 2[] 5[]", {"1", "2"}},  // both PIP rows go; the automatic rules add one back
        {"three rows, one record", {0, 1, 2, 3, 4, 5},
         {{1, 0, 2, 0, true}, {5, 0, 2, 1, true}, {12, 0, 2, 5, true}, {12, 3, 2, 5, false}},
         "0[] 1[] 2[] 3[] 4[] 5[c3 3-5 0/2] 5[]", {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undoManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        KFTrackContent::CategoryList rowList;
        for (int64_t t : c.rows)
            rowList.append(KFTrackCategoryModel::create(t));
        canvas.setDataSourceArray(rowList);
        for (size_t i = 0; i < c.clips.size(); ++i) {
            const Clip& cl = c.clips[i];
            // Clips are named by their place in the table, so the expected text shows which of
            // them are left.
            KFTrackMaterialView* v = add(cl.type, cl.origin, cl.length, cl.row, QStringLiteral("c%1").arg(i));
            v->setSelected(cl.selected ? 1 : 0);
        }
        // The current clip is simply the first one found, selected or not, so the delete has to go
        // by the selection flags.
        canvas.setCurrentDragView(canvas.allMaterialViews().first());
        const QString before = state();
        canvas.deleteSelectedMaterialView();
        EXPECT_EQ(state().toStdString(), c.after);
        ASSERT_EQ(undoManager().undoArray().size(), 1);
        // The cast gives null for a record of another kind, so the check after it also proves the
        // type of the undo step.
        auto* r = dynamic_cast<KFUndoDeleteMaterialModel*>(undoManager().undoArray().last().get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->deletedTrackDic.keys(), QList<QString>(c.deletedTracks.begin(), c.deletedTracks.end()));
        EXPECT_EQ(canvas.currentDragView(), nullptr);
        // Undo has to restore the removed rows as well as the clips, and take away the ones added
        // in their place, or the text would differ in its empty brackets.
        undo();
        EXPECT_EQ(state(), before);
        redo();
        EXPECT_EQ(state().toStdString(), c.after);
    }
    // The redo of the last case leaves c3 alone, from 3 to 5 s, so the timeline is now 5 s long.
    EXPECT_NEAR(canvas.maxSeekTime(), 5, 1e-9);
}

// A clip put back by undo stacks in the picture as the rows hold it (the export's
// and a reopened project's order), not on top of a clip of a higher row that
// plays at the same time.
TEST_F(Edits, UndoingADeleteStacksTheClipsBackRowByRow)
{
    // Two picture-in-picture rows with clips that overlap from 1 to 4 s. The lower one is deleted
    // and put back, which is where a careless undo would add it last and so draw it on top.
    KFTrackContent::CategoryList rowList;
    for (int64_t t : {0, 1, 1, 3, 4, 5})
        rowList.append(KFTrackCategoryModel::create(t));
    canvas.setDataSourceArray(rowList);
    add(1, 0, 6, 0, "M");
    KFTrackMaterialView* low = add(5, 0, 4, 1, "A");
    KFTrackMaterialView* high = add(5, 1, 4, 2, "B");
    select({low});
    canvas.deleteSelectedMaterialView();
    ASSERT_EQ(undoManager().undoArray().size(), 1);
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    undo();
    // The handles' texts as the trace writes them.
    rdVEUpdateSceneTimeline(low->materialModel()->hScene(), 0, 4000000);
    rdVEUpdateSceneTimeline(high->materialModel()->hScene(), 1000000, 5000000);
    rdve::testing::setTraceEnabled(false);
    const auto named = enginetest::argsOf("rdVEUpdateSceneTimeline");
    ASSERT_GE(named.size(), 2u);
    // The two calls just made are the last entries, the lower clip's first.
    const std::string a = named[named.size() - 2].at(0), b = named.back().at(0);
    std::vector<std::string> added;
    for (const auto& args : enginetest::argsOf("rdVEAddScene"))
        added.push_back(args.at(1));
    // Counts back from the latest add, so a clip that was added more than once is judged by its
    // last one. With a added and then b at the very end, at(b) is 0 and at(a) is 1.
    const auto at = [&](const std::string& h) { return std::find(added.rbegin(), added.rend(), h) - added.rbegin(); };
    // A handle that was not found would get the largest count and could pass the comparison below
    // by chance, so both must be present first.
    ASSERT_NE(std::find(added.begin(), added.end(), a), added.end());
    ASSERT_NE(std::find(added.begin(), added.end(), b), added.end()) << "the higher row's clip stays under the clip put back";
    EXPECT_GT(at(a), at(b));  // counted from the last: the lower row's clip was added before
}

// Deleting goes by what is current before what is selected. B stays selected in both halves of the
// test, and it must survive an open edit view as well as a current zoom segment.
TEST_F(Edits, DeleteTakesTheCurrentSegmentAloneAndNothingWithAnEditViewOpen)
{
    KFTrackMaterialView* v = add(1, 0, 10, 0, "A");
    KFTrackMaterialView* b = add(1, 10, 2, 0, "B");
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(1);
    z->setDurationTime(2);
    v->addZoomModelToTrackView(z);
    b->setSelected(1);

    KFEditViewManager::sharedManager().setEditViewShowType(3);
    canvas.setCurrentDragView(b);
    canvas.deleteSelectedMaterialView();
    EXPECT_EQ(canvas.materialViewDic().value("0").size(), 2);
    EXPECT_TRUE(undoManager().undoArray().isEmpty());
    // Back to no open view, or the second half would be refused for the same reason as the first.
    KFEditViewManager::sharedManager().setEditViewShowType(0);

    // At 100 px a second x = 200 is 2 s, inside the segment that runs from 1 to 3 s, so the click
    // makes the segment current.
    wt::click(&canvas, pt(200, 36));  // the segment
    ASSERT_NE(canvas.currentZoomView(), nullptr);
    b->setSelected(1);
    canvas.deleteSelectedMaterialView();
    EXPECT_EQ(canvas.materialViewDic().value("0").size(), 2);
    EXPECT_TRUE(v->materialModel()->media()->zoomModelArray().isEmpty());
    ASSERT_EQ(undoManager().undoArray().size(), 1);  // the delete (the press alone records nothing)
    EXPECT_EQ(undoManager().undoArray().last()->undoType, uint64_t(KFUndoTypeDeleteZoom));
    undo();
    ASSERT_EQ(v->materialModel()->media()->zoomModelArray().size(), 1);
    EXPECT_NEAR(v->materialModel()->media()->zoomModelArray().first()->startTime(), 1, 1e-9);
    // A model put back in the list is not enough: undo must also build the zoom in the engine
    // again, which the handle shows.
    EXPECT_NE(v->materialModel()->media()->zoomModelArray().first()->hZoom(), nullptr);
    EXPECT_EQ(v->zoomViewArray().size(), 1);
}

// A transition belongs to the clip before the join, so A's model holds it and A's view carries the
// mark. Selecting the mark makes the delete take the transition and leave both clips.
TEST_F(Edits, ATransitionDeleteIsUndoable)
{
    KFTrackMaterialView* a = add(1, 0, 3, 0, "A");
    add(1, 3, 3, 0, "B");
    auto t = clip(9, 0, 1);
    t->setFilePath(QStringLiteral("/transitions/fade.png"));
    canvas.addTransitionMaterialView(t, a);
    ASSERT_EQ(a->materialModel()->transitionModel(), t);
    ASSERT_EQ(undoManager().undoArray().size(), 1);  // adding it is a step of its own
    a->setTransitionSelected(1);
    canvas.setCurrentDragView(a);
    canvas.deleteSelectedMaterialView();
    EXPECT_EQ(a->materialModel()->transitionModel(), nullptr);
    EXPECT_TRUE(a->transitionImageView()->isHidden());
    ASSERT_EQ(undoManager().undoArray().size(), 2);

    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    undo();
    rdve::testing::setTraceEnabled(false);
    // The same model object comes back, not a copy of it.
    EXPECT_EQ(a->materialModel()->transitionModel(), t);
    EXPECT_FALSE(a->transitionImageView()->isHidden());
    // The engine lost the transition with the delete, so undo has to set it again, and exactly
    // once.
    EXPECT_EQ(enginetest::argsOf("rdVESetSceneTransitionWithGrayImage").size(), 1u);
    redo();
    EXPECT_EQ(a->materialModel()->transitionModel(), nullptr);
}

// ---- undo and redo -----------------------------------------------------------------------------------------

TEST_F(Edits, UndoAndRedoRestoreEveryEdit)
{
    struct Case {
        const char* what;
        std::function<void(Edits&)> edit;
    };
    // The drags are made for this layout at 100 px a second: A 0 to 200, B 200 to 500 and C 500 to
    // 600 on the main track, P 200 to 400 on row 1. A press 5 px inside an edge, such as 205 or
    // 495, takes hold of the edge for a trim; one further in, such as 40 or 540, moves the clip.
    const Case cases[] = {
        {"main move right", [](Edits& t) { t.drag({40, kMainY}, {190, kMainY}); }},
        {"main jump", [](Edits& t) { t.drag({40, kMainY}, {590, kMainY}); }},
        {"main move left", [](Edits& t) { t.drag({540, kMainY}, {500, kMainY}); }},
        {"main left trim in", [](Edits& t) { t.drag({205, kMainY}, {305, kMainY}); }},
        {"main left trim out", [](Edits& t) { t.drag({205, kMainY}, {105, kMainY}); }},
        {"main right trim in", [](Edits& t) { t.drag({495, kMainY}, {395, kMainY}); }},
        {"pip move", [](Edits& t) { t.drag({240, kPipY}, {440, kPipY}); }},
        {"pip to another row", [](Edits& t) { t.drag({240, kPipY}, {340, kPipY + 75}); }},
        {"pip right trim", [](Edits& t) { t.drag({395, kPipY}, {495, kPipY}); }},
        {"pip left trim", [](Edits& t) { t.drag({205, kPipY}, {255, kPipY}); }},
        {"split main", [](Edits& t) {
             t.select({t.canvas.materialViewDic().value("0").at(1)});
             t.canvas.setSeekTime(3.5);
             t.canvas.segmentationSelectedMaterialView();
         }},
        {"split pip", [](Edits& t) {
             t.select({t.canvas.materialViewDic().value("1").at(0)});
             t.canvas.setSeekTime(3);
             t.canvas.segmentationSelectedMaterialView();
         }},
        {"delete main", [](Edits& t) {
             t.select({t.canvas.materialViewDic().value("0").at(1)});
             t.canvas.deleteSelectedMaterialView();
         }},
        {"delete pip (its row goes)", [](Edits& t) {
             t.select({t.canvas.materialViewDic().value("1").at(0)});
             t.canvas.deleteSelectedMaterialView();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undoManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.contentView()->findChildren<KFTrackMaterialView*>()) {
            v->removeMaterialOfVirualVideo();
            delete v;
        }
        canvas.materialViewDic().clear();
        // Two rows of type 1, so that the drag to another row, 75 px further down, finds one to
        // land on.
        canvas.setDataSourceArray(rows({0, 1, 1, 2, 3, 4, 5}));
        add(1, 0, 2, 0, "A");
        add(1, 2, 3, 0, "B");
        add(1, 5, 1, 0, "C");
        add(5, 2, 2, 1, "P");
        canvas.setSeekTime(0);
        const QString before = state();
        c.edit(*this);
        const QString after = state();
        // An edit that missed its clip would change nothing, and the undo check would then pass
        // without having tested a thing.
        ASSERT_NE(after, before);
        ASSERT_EQ(undoManager().undoArray().size(), 1);

        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
        undo();
        rdve::testing::setTraceEnabled(false);
        EXPECT_EQ(state().toStdString(), before.toStdString());
        // The model alone is not enough, the engine must follow. Which call shows that depends on
        // the edit: undoing a delete builds a scene, undoing a split removes one, and undoing a
        // move or trim sets new times.
        const bool built = !enginetest::argsOf("rdVECreateScene").empty() || !enginetest::argsOf("rdVECreatePIPScene").empty();
        EXPECT_TRUE(built || !enginetest::argsOf("rdVEUpdateSceneTimeline").empty()
                    || !enginetest::argsOf("rdVEDeleteScene").empty());

        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
        redo();
        rdve::testing::setTraceEnabled(false);
        EXPECT_EQ(state().toStdString(), after.toStdString());
        // The second undo shows that redo left the record fit for use again.
        undo();
        EXPECT_EQ(state().toStdString(), before.toStdString());
    }
}

// A move or trim on the main track shifts or re-orders the clips after the
// one dragged: undo gives back every clip's start, in and out points and the
// row's order exactly, redo the track as the edit left it, also where several
// clips were cut from one source.
TEST_F(Edits, MainTrackMovesAndTrimsUndoAndRedoTheWholeTrackExactly)
{
    struct Drag {
        QPointF from, to;
    };
    struct Case {
        const char* what;
        std::vector<double> clips;  // lengths of the pictures on the main track, one after another
        std::vector<double> cuts;   // splits, each at a time on the clip there
        std::vector<Drag> drags;    // the last one is the edit undone
        double secondWidth = 100;
    };
    // Cuts at 1.5 and 3.5 s turn the 5 s picture into parts at 0, 1.5 and 3.5 s, all with one name
    // and one source. A press at 420 thus takes the third part, and a drag from 155 to 235 trims
    // 0.8 s off the left of the second. With {5, 5} cut at 6.24 and 3.025 the parts start at 0,
    // 3.025, 5 and 6.24 s.
    const Case cases[] = {
        {"a long clip jumps back past two", {2, 1, 3}, {}, {{{340, kMainY}, {140, kMainY}}}},
        {"a clip jumps forward to the end", {2, 1, 3}, {}, {{{40, kMainY}, {590, kMainY}}}},
        {"a part jumps back to the start", {5, 1}, {1.5, 3.5}, {{{420, kMainY}, {120, kMainY}}}},
        {"a part jumps forward past the others", {5, 1}, {1.5, 3.5}, {{{40, kMainY}, {480, kMainY}}}},
        {"a part swaps with the next", {5, 1}, {1.5, 3.5}, {{{200, kMainY}, {260, kMainY}}}},
        {"a part's left edge trimmed in", {5, 1}, {1.5, 3.5}, {{{155, kMainY}, {235, kMainY}}}},
        {"a part's right edge trimmed in", {5, 1}, {1.5, 3.5}, {{{345, kMainY}, {265, kMainY}}}},
        {"a part's right edge stretched out", {5, 1}, {1.5, 3.5}, {{{345, kMainY}, {425, kMainY}}}},
        {"after a stretch, a part's left edge stretched out", {5, 5}, {6.24, 3.025},
         {{{497, kMainY}, {680, kMainY}}, {{688, kMainY}, {498, kMainY}}}},
        // At 40 px a second the track packed again starts a clip a hair before
        // where the drag left it: a re-sort by start put it after the next.
        {"at 40 px/s, after a stretch, a part's left edge stretched out", {5, 5}, {6.24, 3.025},
         {{{197, kMainY}, {270, kMainY}}, {{276, kMainY}, {200, kMainY}}}, 40},
        {"after a stretch, a part's left edge trimmed in", {5, 5}, {6.24, 3.025},
         {{{497, kMainY}, {580, kMainY}}, {{588, kMainY}, {650, kMainY}}}},
        {"after a jump, a part's left edge stretched out", {5, 5}, {6.24, 3.025},
         {{{350, kMainY}, {50, kMainY}}, {{203, kMainY}, {103, kMainY}}}},
        {"after a trim, a part jumps", {5, 5}, {6.24, 3.025},
         {{{497, kMainY}, {420, kMainY}}, {{600, kMainY}, {100, kMainY}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain(c.secondWidth);
        double at = 0;
        for (size_t i = 0; i < c.clips.size(); ++i) {
            add(1, at, c.clips[i], 0, QStringLiteral("c%1").arg(i));
            at += c.clips[i];
        }
        for (double t : c.cuts) {
            for (KFTrackMaterialView* v : canvas.mainTrackMaterialArray()) {
                // Both comparisons are strict, so a time that falls exactly on a join selects
                // neither neighbour.
                v->setSelected(start(v) < t && t < end(v) ? 1 : 0);
                if (v->selected() != 0)
                    canvas.setCurrentDragView(v);
            }
            canvas.setSeekTime(t);
            canvas.segmentationSelectedMaterialView();
            // Undone and redone at once, so the drags below work on clips that have been through
            // both and not on ones fresh from the split.
            undo();
            redo();
        }
        canvas.setSeekTime(0);
        // Each edit before is undone and redone, as a user trying it out does.
        for (size_t i = 0; i + 1 < c.drags.size(); ++i) {
            // These are all the drags but the last. Writing i + 1 < size() instead of i < size() -
            // 1 keeps an unsigned size of 0 from wrapping round.
            drag(c.drags[i].from, c.drags[i].to);
            undo();
            redo();
        }
        // The row's list (the file's order) with each clip's exact times, then the track's order.
        const QList<KFTrackMaterialView*> ids = canvas.materialViewDic().value("0");
        // Seventeen significant digits tell any two doubles apart, so equal texts mean equal times
        // to the last bit. Each clip is also numbered by its place before the edit, because parts
        // of one clip share a name; a view that was replaced would read #-1.
        auto track = [&] {
            QStringList out;
            for (KFTrackMaterialView* v : canvas.materialViewDic().value("0")) {
                const auto m = v->materialModel();
                out << QStringLiteral("#%1 %2 %3 %4/%5")
                           .arg(ids.indexOf(v))
                           .arg(m->name())
                           .arg(m->mediaOriginTime(), 0, 'g', 17)
                           .arg(m->mediaLeftTime(), 0, 'g', 17)
                           .arg(m->mediaRightTime(), 0, 'g', 17);
            }
            out << QStringLiteral("|");
            for (KFTrackMaterialView* v : canvas.mainTrackMaterialArray())
                out << QString::number(ids.indexOf(v));
            return out.join(QLatin1Char(' ')).toStdString();
        };
        // The splits and the earlier drags have left records too, so the edit is checked as one
        // more record and not as the first.
        const qsizetype steps = undoManager().undoArray().size();
        const std::string before = track();
        drag(c.drags.back().from, c.drags.back().to);
        const std::string after = track();
        ASSERT_NE(after, before);
        ASSERT_EQ(undoManager().undoArray().size(), steps + 1);
        undo();
        EXPECT_EQ(track(), before);
        redo();
        EXPECT_EQ(track(), after);
        undo();
        EXPECT_EQ(track(), before);
    }
}

// Undoing a delete, or a split, builds clips into the engine again, at the
// top of its stack: a picture-in-picture clip the file stacks under another
// (on a row above it, as the export draws them) is still drawn under it.
TEST_F(Edits, ClipsBuiltAgainKeepThePictureInPictureStackOfTheFile)
{
    // P1 in red lies on row 1 and P2 in green on row 2, both at the same place in the picture.
    // They overlap from 1 to 3 s, and as long as the order is right the overlap is green.
    const QString red = rwtest::makeColorPicture(QStringLiteral("red"), 64, 36);
    const QString green = rwtest::makeColorPicture(QStringLiteral("0x20c040"), 64, 36);
    canvas.setDataSourceArray(rows({0, 1, 1, 2, 3, 4, 5}));
    add(1, 0, 4, 0, "M");
    KFTrackMaterialView* under = add(5, 0, 3, 1, "P1", red);
    KFTrackMaterialView* over = add(5, 1, 3, 2, "P2", green);
    // The middle of the top clip's place, while both show (both lie at the same place).
    auto topColour = [&] {
        // Renders the preview at 2 s, where both clips show, at a small size that is enough to
        // read one pixel.
        constexpr int w = 160, h = 90;
        std::vector<uint8_t> bgra(size_t(w) * h * 4);
        VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
        if (rdve::testing::renderFrame(preview, 2000000, w, h, bgra.data()) != 1)
            return QString("(not drawn)");
        const SLIDE_RECT r = over->materialModel()->media()->showRect();
        // The clip's place is given in fractions of the frame, so its middle is scaled by the size
        // rendered here: edges at 0.25 and 0.75 would give x = 80.
        const int x = int((r.left + r.right) / 2 * w), y = int((r.top + r.bottom) / 2 * h);
        const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
        // The bytes run blue, green, red, alpha, so p[2] is red and p[1] is green. The limits are
        // loose because the colours pass through the engine: the green picture has a green of 192
        // and a red of 32, well within 150 and 80.
        return p[2] > 200 && p[1] < 80 ? QString("red") : p[1] > 150 && p[2] < 80 ? QString("green") : QString("other");
    };
    ASSERT_EQ(topColour(), "green");
    wt::click(&canvas, pt(under->frame().x() + 50, canvas.rowY(1) + 20));
    ASSERT_EQ(under->selected(), 1.0);
    canvas.deleteSelectedMaterialView();
    // The deleted clip's view is hidden, not destroyed, and undo shows the same view again.
    ASSERT_TRUE(under->isHidden());
    EXPECT_EQ(topColour().toStdString(), "green");
    undo();
    ASSERT_FALSE(under->isHidden());
    EXPECT_EQ(topColour().toStdString(), "green") << "after undo";
    redo();
    EXPECT_EQ(topColour().toStdString(), "green") << "after redo";
    undo();
    EXPECT_EQ(topColour().toStdString(), "green") << "after undo again";

    // A split builds the second part into the engine: it stays under the row above too.
    wt::click(&canvas, pt(under->frame().x() + 50, canvas.rowY(1) + 20));
    ASSERT_EQ(under->selected(), 1.0);
    // The cut at 1.5 s makes the frame at 2 s belong to the second part, so it is the newly built
    // clip whose place in the stack is looked at.
    canvas.setSeekTime(1.5);
    canvas.segmentationSelectedMaterialView();
    ASSERT_EQ(canvas.materialViewDic().value("1").size(), 2);
    EXPECT_EQ(topColour().toStdString(), "green") << "after a split";
    undo();
    redo();
    EXPECT_EQ(topColour().toStdString(), "green") << "after the split's redo";
}

// A picture-in-picture clip dragged onto a row above the others is drawn
// over them, as the export draws it; undo and redo stack it back.
TEST_F(Edits, AClipMovedToAnotherRowStacksByItsNewRow)
{
    // Three rows of type 1: the red clip starts on row 1, below the green one on row 2, and row 3
    // is free to take it above.
    const QString red = rwtest::makeColorPicture(QStringLiteral("red"), 64, 36);
    const QString green = rwtest::makeColorPicture(QStringLiteral("0x20c040"), 64, 36);
    canvas.setDataSourceArray(rows({0, 1, 1, 1, 2, 3, 4, 5}));
    add(1, 0, 4, 0, "M");
    KFTrackMaterialView* moved = add(5, 0, 3, 1, "P1", red);
    add(5, 1, 3, 2, "P2", green);
    auto topColour = [&] {
        constexpr int w = 160, h = 90;
        std::vector<uint8_t> bgra(size_t(w) * h * 4);
        VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
        if (rdve::testing::renderFrame(preview, 2000000, w, h, bgra.data()) != 1)
            return std::string("(not drawn)");
        const SLIDE_RECT r = moved->materialModel()->media()->showRect();
        const int x = int((r.left + r.right) / 2 * w), y = int((r.top + r.bottom) / 2 * h);
        const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
        return std::string(p[2] > 200 && p[1] < 80 ? "red" : p[1] > 150 && p[2] < 80 ? "green" : "other");
    };
    ASSERT_EQ(topColour(), "green");
    const double x = moved->frame().x() + 50;
    // The x stays the same, so the clip keeps its time and changes its row alone. At 2 s both
    // clips still show, which the colour check needs.
    drag({x, canvas.rowY(1) + 20}, {x, canvas.rowY(3) + 20});
    ASSERT_EQ(undoManager().undoArray().size(), 1);
    // Makes sure that the drag was taken as a change of row; a mere move in time would not touch
    // the stack.
    ASSERT_EQ(undoManager().undoArray().last()->undoType, uint64_t(KFUndoTypeChangeTrack));
    EXPECT_EQ(topColour(), "red") << "on the row above";
    undo();
    EXPECT_EQ(topColour(), "green") << "after undo";
    redo();
    EXPECT_EQ(topColour(), "red") << "after redo";
}

// The text of state() shows just the models, so this test reads from the trace what undo sends to
// the engine.
TEST_F(Edits, UndoingAMoveRestoresTheEngineTiming)
{
    add(1, 0, 2, 0, "A");
    KFTrackMaterialView* b = add(1, 2, 3, 0, "B");
    drag({40, kMainY}, {190, kMainY});  // B 0-3, A 3-5
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    undo();
    rdve::testing::setTraceEnabled(false);
    EXPECT_NEAR(start(b), 2, 1e-9);
    // The clips the undo moves are re-timed: B at 2 s for 3 s, cut 0-3 s.
    bool found = false;
    // The arguments are the scene, its start and its end in microseconds. The loop accepts a match
    // anywhere in the trace, as undo may re-time A before or after B.
    for (const auto& args : enginetest::argsOf("rdVEUpdateSceneTimeline"))
        found |= args[1] == "2000000" && args[2] == "5000000";
    EXPECT_TRUE(found);
    EXPECT_FALSE(enginetest::argsOf("rdVESetMediaCutTime").empty());
}

TEST_F(Edits, UndoOfADeleteOnACappedRowGivesBackExactlyTheRows)
{
    // The two rows of type 3 are both in use. Deleting E1 empties the first of them, and undo must
    // end with these seven rows again, none missing and none extra.
    canvas.setDataSourceArray(rows({0, 1, 2, 3, 3, 4, 5}));
    KFTrackMaterialView* e1 = add(10, 0, 2, 3, "E1");
    add(10, 0, 2, 4, "E2");
    add(12, 0, 2, 6, "M");
    const QString before = state();
    select({e1});
    canvas.deleteSelectedMaterialView();
    const QString after = state();
    undo();
    EXPECT_EQ(state().toStdString(), before.toStdString());
    redo();
    // Redo is compared with what the delete itself left, not with a fixed text, so the test does
    // not depend on which empty rows the delete keeps.
    EXPECT_EQ(state().toStdString(), after.toStdString());
}

// A clip played at a tenth of its speed has a length on the timeline that may
// lie on the half microsecond: there the starts after it round one way or the
// other on the last bits of a sum. Undoing a delete gives back the main track
// to the microsecond the file holds, whichever edit left it so.
TEST_F(Edits, UndoOfADeleteGivesBackTheMainTrackToTheMicrosecond)
{
    // At this scale 285 px are 1.0000045 s, a tenth of which the cut keeps as 0.1 s.
    const double scale = 285 / 1.0000045;
    struct Case {
        const char* what;
        std::function<void(KFTrackMaterialView* slowed, KFTrackMaterialView* next)> edit;
        bool packed;  // the starts are the sums of the lengths: the delete moves no other clip
    };
    // Each edit gets the slowed clip A and the clip B after it, and leaves A with a length that
    // puts B's start on or near a half microsecond. The last case is not packed: A lasts 0.1 / 0.1
    // = 1 s while B starts at 1.000005 s, so a delete may close that gap and undo has to open it
    // again.
    const Case cases[] = {
        {"the slowed clip's right edge trimmed in",
         [&](KFTrackMaterialView* a, KFTrackMaterialView*) { drag({a->frame().right() - 5, kMainY}, {285, kMainY}); },
         true},
        {"the slowed clip's left edge trimmed in",
         [&](KFTrackMaterialView*, KFTrackMaterialView*) { drag({5, kMainY}, {290, kMainY}); }, true},
        // Twice as fast, a cut of 1.000001 s lasts 0.5000005 s on the timeline.
        {"the clip's speed changed on its page",
         [&](KFTrackMaterialView* a, KFTrackMaterialView*) {
             const KFTrackMaterialModelPtr m = a->materialModel();
             m->setMediaRightTime(1.000001);
             m->media()->setVideoSpeed(2);
             canvas.videoSpeedChange(2, m->indexValue());
             canvas.videoSpeedMouseUp(2, m->indexValue());
         },
         true},
        // The file stores the cut to the microsecond, a tenth of the length: the
        // trimmed clip opened again is shorter than the starts after it say.
        {"the trimmed track as a file holds it",
         [&](KFTrackMaterialView* a, KFTrackMaterialView* b) {
             a->materialModel()->setMediaRightTime(0.1);
             a->frameFromModel();
             double at = 1.000005;
             // B and the last clip are laid one after the other from that start, at 1.000005 and
             // 2.000005 s, as if just read from a file.
             for (KFTrackMaterialView* v : {b, canvas.mainTrackMaterialArray().last()}) {
                 v->materialModel()->setMediaOriginTime(at);
                 v->frameFromModel();
                 at += v->materialModel()->durationOnTimeline();
             }
             canvas.updateLength();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain(scale);
        KFTrackMaterialView* a = add(1, 0, 2, 0, "A");
        a->materialModel()->media()->setVideoSpeed(0.1);
        // 0.2 s of source at a tenth of the speed lasts 2 s, so B at 2 s still follows A directly
        // before the edit.
        a->materialModel()->setMediaRightTime(0.2);
        a->frameFromModel();
        KFTrackMaterialView* b = add(1, 2, 1, 0, "B");
        KFTrackMaterialView* last = add(1, 3, 1, 0, "C");
        c.edit(a, b);
        // What a saved file holds: each start and the length, in microseconds.
        auto startOf = [](KFTrackMaterialView* v) {
            return KFPVE::secondsToUnsignedMicros(v->materialModel()->mediaOriginTime());
        };
        // The comparison is made on whole microseconds, in the main track's order, with the total
        // length at the end. The last bits of a double may differ after undo; the numbers a file
        // would hold may not.
        auto file = [&] {
            QStringList out;
            for (KFTrackMaterialView* v : canvas.mainTrackMaterialArray())
                out << QStringLiteral("%1 %2").arg(v->materialModel()->name()).arg(startOf(v));
            out << QString::number(std::llround(canvas.maxSeekTime() * 1000000.0));
            return out.join(QStringLiteral(", ")).toStdString();
        };
        const std::string before = file();
        const uint64_t bStart = startOf(b);
        // Guards against an edit that had no effect: B would still start at 2 s and the rest would
        // pass without testing the rounding.
        ASSERT_EQ(before.find("B 2000000"), std::string::npos) << before;  // B follows A's new length
        // The edit may have left a clip selected and select() adds to the selection, so all are
        // cleared first to delete the last clip alone.
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            v->setSelected(0);
        select({last});
        canvas.deleteSelectedMaterialView();
        ASSERT_EQ(canvas.mainTrackMaterialArray().size(), 2);
        // With packed starts the clips before the deleted one are already in place, and packing
        // the track again must not round B's start the other way.
        if (c.packed)
            EXPECT_EQ(startOf(b), bStart) << "the delete of the clip after it moved it";
        undo();
        EXPECT_EQ(file(), before);
        redo();
        // A second round, since a small error in redo would show up just here.
        undo();
        EXPECT_EQ(file(), before) << "undone again";
    }
}

// A clip narrower than the 4 points a trim leaves (a short clip played fast) is
// not trimmed in by a drag of either edge, and the drag does not push the edge
// out instead: not before 0 s, where a start the file cannot hold would be
// drawn until the project is opened again, nor past its end.
TEST_F(Edits, ANarrowClipsEdgesDraggedInwardOrPastZeroStayPut)
{
    struct Case {
        const char* what;
        double from, to;
    };
    // "from" is a point inside the 3 px wide clip, 1 near its left edge and 2 near its right, and
    // "to" is how far the pointer then moves. The first case would take the start to -0.6 s if it
    // were followed.
    const Case cases[] = {
        {"left edge at 0 s dragged left", 1, -60},
        {"left edge dragged right", 1, 40},
        {"right edge dragged left", 2, -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain(100);
        // 0.03 s at 100 px a second is 3 px, below the 4 that a trim leaves. Forcing that minimum
        // on this clip would widen it, which is the push outward that must not happen.
        KFTrackMaterialView* narrow = add(5, 0, 0.03, 1, "P");  // 3 pt wide
        ASSERT_LT(narrow->frame().width(), 4);
        const QString before = state();
        // The point is taken in the clip's own coordinates and mapped to the canvas, because
        // drag() presses on the canvas.
        const QPoint at = narrow->mapTo(&canvas, QPoint(int(c.from), narrow->height() / 2));
        drag(QPointF(at), QPointF(at + QPoint(int(c.to), 0)));
        EXPECT_EQ(state().toStdString(), before.toStdString());
        EXPECT_GE(narrow->materialModel()->mediaOriginTime(), 0);
        // The edge did not move, so there is nothing to undo and no record may be made.
        EXPECT_TRUE(undoManager().undoArray().isEmpty());
    }
}

TEST_F(Edits, ZoomSegmentDragsUndoAndRedo)
{
    KFTrackMaterialView* v = add(1, 0, 10, 0, "A");
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(1);
    z->setDurationTime(2);
    v->addZoomModelToTrackView(z);
    // The press at 2 s falls inside the segment from 1 to 3 s, and 500 px to the right is 5 s, so
    // its start goes from 1 to 6 s, still inside the 10 s clip.
    drag({200, 36}, {700, 36});
    EXPECT_NEAR(z->startTime(), 6, 1e-9);
    undo();
    // The test holds the segment's model itself, so undo and redo must write to that same object.
    // The segment's view has to follow, back to 1 s at 100 px.
    EXPECT_NEAR(z->startTime(), 1, 1e-9);
    EXPECT_NEAR(v->zoomViewArray().last()->frame().x(), 100, 1e-9);
    redo();
    EXPECT_NEAR(z->startTime(), 6, 1e-9);
}
