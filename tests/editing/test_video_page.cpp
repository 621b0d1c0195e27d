// The clip video page: speed, scale, rotation, flips, reverse playback with
// its conversion dialog, and cancel.
#include "EditPanelFixture.h"

#include "Dispatch.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "KFTransferController.h"
#include "NotificationCenter.h"
#include "SetUpMainVideoView.h"
#include "VENotificationValues.h"
#include "YZButton.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <cstdio>

using namespace edittest;

namespace {

// A new counter per typed value starts both counts at zero, so an expected 1 means that one entry
// posted each notification once. The callbacks hold this, so they are valid only as long as the
// object lives.
struct SpeedPosts {
    QObject owner;
    int changed = 0, mouseUp = 0;
    SpeedPosts()
    {
        auto& nc = NotificationCenter::defaultCenter();
        nc.addObserver(&owner, QStringLiteral("EditVideoSpeedChangedNotification"), [this](const Notification&) { ++changed; });
        nc.addObserver(&owner, QStringLiteral("EditVideoSpeedMouseUpNotification"), [this](const Notification&) { ++mouseUp; });
    }
};

// A reverse job whose progress and end the test sets.
struct FakeJob {
    // The job functions capture nothing, so they share their state with the test through these
    // statics. They are atomic because encode sits on a worker thread while the test changes
    // progress and reads encodes.
    static inline std::atomic<double> progress{0};
    static inline std::atomic<bool> release{false};
    static inline std::atomic<int> encodes{0};
    // Resets the shared state before building the table, so progress or a release left by an
    // earlier job does not leak into the next one.
    static KFReverseJobFunctions functions()
    {
        progress = 0;
        release = false;
        encodes = 0;
        KFReverseJobFunctions f;
        // A non-null number that stands in as the handle. It is no real object, which works
        // because the functions below ignore their VE_REVERSE argument.
        f.create = [] { return reinterpret_cast<VE_REVERSE>(quintptr(0x1)); };
        f.setInput = [](VE_REVERSE, const char*) { return 1; };
        // Puts a file at the output path before any encoding, so a cancelled conversion has
        // something to delete. Its text is no video, which the refused-copy case below relies on.
        f.setOutput = [](VE_REVERSE, const char* path) {
            QFile out(QString::fromUtf8(path));  // a partial file under the final name
            out.open(QIODevice::WriteOnly);
            out.write("partial");
            return 1;
        };
        // Counts itself first, so a test can tell that the encode now occupies its thread, then
        // polls every 5 ms until release is set. However long it runs, it does not return by
        // itself.
        f.encode = [](VE_REVERSE) {
            ++encodes;
            while (!release)
                QThread::msleep(5);
            return 1;
        };
        f.progress = [](VE_REVERSE) { return progress.load(); };
        // The one place where release becomes true: without a call to stop, the encode loop goes
        // on.
        f.stop = [](VE_REVERSE) { release = true; return 1; };
        f.close = [](VE_REVERSE) { return 1; };
        return f;
    }
};

} // namespace

class VideoPage : public EditPanel {
protected:
    // Looks the page up again at each call, so it needs a panel opened before it. The cast is
    // unchecked: the page under this tab has to be a SetUpMainVideoView.
    SetUpMainVideoView* page() const { return static_cast<SetUpMainVideoView*>(panel->page(KFEditTabItemTypeVideo)); }
    void TearDown() override
    {
        // Both hooks outlive a single test, while the runners capture test locals by reference and
        // the job table is a local too. Cleared here, they cannot reach into a finished test's
        // stack.
        SetUpMainVideoView::setConversionRunnerForTesting(nullptr);
        KFTransferController::setJobFunctionsForTesting(nullptr);
        EditPanel::TearDown();
    }
};

// Types values into the speed, scale and position fields and compares three things after each: the
// value in the model, the text the field shows and the controls that depend on it.
TEST_F(VideoPage, TypedSpeedAndScaleStopAtTheirLimits)
{
    auto item = engineClip();
    // Has more decimals than the field shows. A page that wrote its rounded text back while
    // opening would turn the 1.257 into 1.3 and fail the check below.
    item->media()->setVideoSpeed(1.257);
    open(item, KFMaterialTypeVideo);
    SetUpMainVideoView* p = page();
    ASSERT_TRUE(p);
    // Opening shows one decimal and leaves the clip's speed as it is.
    EXPECT_EQ(p->speedValueTextField()->stringValue(), QStringLiteral("1.3"));
    EXPECT_DOUBLE_EQ(item->media()->videoSpeed(), 1.257);

    struct SpeedCase {
        const char* typed;
        double speed;
        const char* shown;
    } speeds[] = {{"15", 10.0, "10.0"}, {"0.05", 0.1, "0.1"}, {"", 1.0, "1.0"}, {"2.5", 2.5, "2.5"}};
    // 15 is cut to 10.0 and 0.05 raised to 0.1, while an empty field means normal speed, 1.0. The
    // rows run on one clip, so each starts from the speed the row before left.
    for (const SpeedCase& c : speeds) {
        SCOPED_TRACE(c.typed);
        SpeedPosts posts;
        typeInto(p->speedValueTextField(), panel, QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(item->media()->videoSpeed(), c.speed);
        EXPECT_EQ(p->speedValueTextField()->stringValue(), QString::fromLatin1(c.shown));
        EXPECT_EQ(posts.changed, 1);
        EXPECT_EQ(posts.mouseUp, 1);
        // The reset button shows just when there is something to reset. The empty row is the one
        // that has to hide it again after 0.1.
        EXPECT_EQ(p->speedRefreshBtn()->isVisible(), c.speed != 1.0);
    }

    // Whole percent; 0 is no scale the preview lays a clip out at: 1 is the least.
    struct ScaleCase {
        const char* typed;
        int percent;
    } scales[] = {{"500", 400}, {"-5", 1}, {"0", 1}, {"150", 150}, {"", 150}};  // empty: the slider's value
    // The order of the rows matters: the empty one expects 150 because the row before it left the
    // slider there.
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(c.typed);
        typeInto(p->scaleTextField(), panel, QString::fromLatin1(c.typed));
        // The model holds a factor, the slider and the field hold percent: 500 typed is cut to
        // 400, stored as 4.0 and shown as "400.0".
        EXPECT_FLOAT_EQ(item->media()->scale(), float(c.percent) / 100.f);
        EXPECT_DOUBLE_EQ(p->zoomSlider()->doubleValue(), c.percent);
        EXPECT_EQ(p->scaleTextField()->stringValue(), QString::asprintf("%d.0", c.percent));
    }

    // The position takes whole numbers; a field left without one keeps the place.
    struct PointCase {
        const char* typed;
        const char* shown;
    } points[] = {{"40", "40"}, {"x", "40"}, {"", "40"}, {"-3", "-3"}};
    // Here too a row depends on the one before: "x" and the empty text keep the 40 typed first. -3
    // is accepted as it is, since a clip may lie partly left of the frame.
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.typed);
        typeInto(p->pointxTextField(), panel, QString::fromLatin1(c.typed));
        EXPECT_EQ(p->pointxTextField()->stringValue(), QString::fromLatin1(c.shown));
        EXPECT_FLOAT_EQ(item->media()->point_x(), QString::fromLatin1(c.shown).toFloat());
    }

    // A place a hair left of and above the edge, as the sums of a reopened clip leave
    // it, shows as 0, not "-0".
    auto other = engineClip();
    // Both values round to zero but keep their sign: plain formatting without decimals would print
    // -0.3 as "-0".
    other->media()->setPoint_x(-0.3f);
    other->media()->setPoint_y(-0.01f);
    open(other, KFMaterialTypeVideo);
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->pointxTextField()->stringValue(), QStringLiteral("0"));
    EXPECT_EQ(page()->pointyTextField()->stringValue(), QStringLiteral("0"));
}

// Checks that the angle wraps within a full turn, that each click on a rotate button posts its
// notification, and that the two flips are independent bits of one number.
TEST_F(VideoPage, RotationStepsAndFlipBits)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    SetUpMainVideoView* p = page();
    QStringList rotations;
    QObject owner;
    for (const char* n : {"leftRotateAction", "rightRotateAction"})
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(n),
                                                        [&rotations](const Notification& note) { rotations << note.name; });
    wt::click(p->leftRotateBtn());
    // From 0 a left turn gives 270, not -90; the right turn after it makes 360, which is stored as
    // 0.
    EXPECT_EQ(item->media()->videoRotate(), 270);
    wt::click(p->rightRotateBtn());
    EXPECT_EQ(item->media()->videoRotate(), 0);
    // The second pair ends at 0 again, so the list of names, not the angle, shows that repeated
    // clicks are posted in order.
    wt::click(p->leftRotateBtn());
    wt::click(p->rightRotateBtn());
    EXPECT_EQ(rotations, (QStringList{"leftRotateAction", "rightRotateAction", "leftRotateAction", "rightRotateAction"}));
    EXPECT_EQ(count("rdVESetMediaRotateAngle"), 0u);  // the preview turns the clip

    t::clearTrace();
    // Horizontal is bit 1 and vertical bit 2: the clicks give 1, then 1 + 2 = 3, and the second
    // horizontal click takes its bit away, leaving 2.
    wt::click(p->horMirrorBtn());
    wt::click(p->vetMirrorBtn());
    EXPECT_EQ(item->media()->videoFlip(), 3);
    wt::click(p->horMirrorBtn());
    EXPECT_EQ(item->media()->videoFlip(), 2);
    const auto flips = argsOf("rdVESetMediaFlip");
    // Stops the test before the indexing below if a call is absent. Argument 0 is the media
    // handle, argument 1 the flip value.
    ASSERT_EQ(flips.size(), 3u);
    EXPECT_EQ(flips[0][1], "1");
    EXPECT_EQ(flips[1][1], "3");
    EXPECT_EQ(flips[2][1], "2");
}

TEST_F(VideoPage, AStickerRefusesReverse)
{
    auto item = engineClip(KFMaterialTypeSticker);
    open(item, KFMaterialTypeSticker);
    bool ran = false;
    // The runner stands in for the conversion dialog, so ran becomes true if the page gets as far
    // as starting one.
    SetUpMainVideoView::setConversionRunnerForTesting([&ran](KFTransferController*) { ran = true; });
    wt::click(page()->reverseBtn());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(item->media()->isReverse());
    // The click landed on the check box, yet the box has to end unticked to agree with the clip's
    // flag.
    EXPECT_EQ(page()->reverseBtn()->state(), 0);
    EXPECT_EQ(count("rdVESceneAddMedia"), 0u);
}

// Cancel has to undo the scale with few engine calls: what was not touched during the visit, such
// as speed, angle and flip, is not sent, and the media is neither added nor deleted.
TEST_F(VideoPage, CancelAfterAScaleChangeRestoresOnlyWhatItMust)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    typeInto(page()->scaleTextField(), panel, QStringLiteral("200"));
    // Drops the calls made by opening and typing, so the counts below belong to the cancel alone.
    t::clearTrace();
    wt::click(static_cast<QWidget*>(panel->cancelButton()));
    EXPECT_FLOAT_EQ(item->media()->scale(), 1.0f);
    for (const char* none : {"rdVESetMediaPlaySpeed", "rdVESetMediaRotateAngle", "rdVESetMediaFlip", "rdVESceneAddMedia",
                             "rdVESceneDeleteMedia"})
        EXPECT_EQ(count(none), 0u) << none;
    EXPECT_EQ(count("rdVESetMediaClip"), 1u);
    EXPECT_GE(count("rdVESetMediaBkColor"), 1u);  // the background is sent again
}

TEST_F(VideoPage, APositionReportAfterThePanelClosedChangesNoClip)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    // x and y travel as strings and scale as a number. A scale of 0.5 differs from 1, which is why
    // the scale's reset button has to appear.
    const QVariantMap report{{QStringLiteral("x"), QStringLiteral("40")}, {QStringLiteral("y"), QStringLiteral("30")},
                             {QStringLiteral("scale"), 0.5}};
    NotificationCenter::defaultCenter().post(QStringLiteral("cropboxLocationNoti"), nullptr,
                                             {{kNotificationObjectKey, report}});
    // Proves that the report reaches an open page. Without this half, the unchanged clip after
    // closing would prove nothing.
    EXPECT_FLOAT_EQ(item->media()->point_x(), 40.f);
    EXPECT_EQ(page()->pointyTextField()->stringValue(), QStringLiteral("30"));
    EXPECT_TRUE(page()->refreshScaleBtn()->isVisible());
    wt::click(static_cast<QWidget*>(panel->doneButton()));

    // Closing with done may mark the project changed; cleared here, the flag can only be set again
    // by the late report.
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    NotificationCenter::defaultCenter().post(QStringLiteral("cropboxLocationNoti"), nullptr,
                                             {{kNotificationObjectKey, QVariantMap{{QStringLiteral("x"), QStringLiteral("99")},
                                                                                   {QStringLiteral("y"), QStringLiteral("98")},
                                                                                   {QStringLiteral("scale"), 1.0}}}});
    EXPECT_FLOAT_EQ(item->media()->point_x(), 40.f);
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
}

// Uses the fake job to end a conversion in three ways: by the cancel button, by closing the window
// and by reaching 99 percent with a copy the engine cannot load.
TEST_F(VideoPage, ConversionEndsAtNinetyNineCancelLeavesNothingAndARefusedCopyChangesNothing)
{
    auto item = engineClip();
    item->setMediaTotalTime(2);
    item->setMediaLeftTime(0.5);
    item->setMediaRightTime(1.5);
    open(item, KFMaterialTypeVideo);
    // Kept to show that the clip still has the very same engine media after each failed
    // conversion, not a reloaded one.
    const VE_MEDIA before = item->media()->hMedia();
    const QString out = SetUpMainVideoView::reversedCopyPath(item->media()->filePath());
    // A copy left from an earlier run would be reused without a dialog, and the runners below
    // would not be called.
    QFile::remove(out);

    // Cancelled mid-encode (button, then the window's close): no file, switch off.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "cancel button" : "window close");
        // The hook receives the address of this local, so it has to live through the click. The
        // next round installs its own table before clicking.
        const KFReverseJobFunctions fake = FakeJob::functions();
        KFTransferController::setJobFunctionsForTesting(&fake);
        // Called in place of the dialog, within the click: when wt::click returns, the conversion
        // has ended and its results can be checked.
        SetUpMainVideoView::setConversionRunnerForTesting([way](KFTransferController* c) {
            EXPECT_EQ(c->titleLabel()->stringValue(), QStringLiteral("  倒放"));
            EXPECT_EQ(c->fileNameLabel()->stringValue(), QStringLiteral("转换中..."));
            // Set before the start because startTransfer reads the progress immediately, without
            // waiting for a first timer tick.
            FakeJob::progress = 42.0;
            KFTransferWindowController window;
            window.setContentViewController(c);
            c->startTransfer();
            EXPECT_EQ(c->percentLabel()->stringValue(), QStringLiteral("42.0%"));  // read at once
            if (way == 0)
                c->cancelButton()->click();
            else
                window.close();
            EXPECT_TRUE(c->isFinished());
            // Takes the controller out of the local window. Left as its child, Qt would delete it
            // with the window at the end of the runner, while the page that passed it in may still
            // use it.
            c->setParent(nullptr);
        });
        wt::click(page()->reverseBtn());
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(item->media()->isReverse());
        EXPECT_EQ(page()->reverseBtn()->state(), 0);
        EXPECT_EQ(item->media()->hMedia(), before);
    }

    // 98.9 keeps the dialog open; 99.0 ends it at 100.0 %. The copy here is no
    // video, so the engine refuses it: the clip keeps its media, trim and flag.
    const KFReverseJobFunctions fake = FakeJob::functions();
    KFTransferController::setJobFunctionsForTesting(&fake);
    SetUpMainVideoView::setConversionRunnerForTesting([](KFTransferController* c) {
        FakeJob::progress = 98.9;
        c->startTransfer();
        // Runs the event loop long enough for the progress to be read again: at 98.9 the dialog
        // must still be open.
        QTest::qWait(700);
        EXPECT_FALSE(c->isFinished());
        EXPECT_EQ(c->percentLabel()->stringValue(), QStringLiteral("98.9%"));
        FakeJob::progress = 99.0;
        // The fake encode does not return on its own, so what finishes the dialog here is the
        // progress value and not the end of the encode.
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->isFinished(); }, 10000));
        EXPECT_EQ(c->percentLabel()->stringValue(), QStringLiteral("100.0%"));
    });
    t::clearTrace();
    wt::click(page()->reverseBtn());
    // The page tries to add the copy before giving up the old media: one add, which fails on the
    // text "partial", and no delete, so the clip still has something to play.
    EXPECT_EQ(count("rdVESceneAddMedia"), 1u);
    EXPECT_EQ(count("rdVESceneDeleteMedia"), 0u);
    EXPECT_EQ(item->media()->hMedia(), before);
    EXPECT_FALSE(item->media()->isReverse());
    EXPECT_EQ(page()->reverseBtn()->state(), 0);
    EXPECT_DOUBLE_EQ(item->mediaLeftTime(), 0.5);
    EXPECT_DOUBLE_EQ(item->mediaRightTime(), 1.5);
    QFile::remove(out);
}

TEST_F(VideoPage, AReverseEncodeLeavesTheGlobalThreadPoolToTheWindows)
{
    // Qt's drawing waits for a thread of the global pool: an encode holding the only
    // one (one core) would freeze every window until it ends.
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Lets older tasks finish first; one still running would hold the single thread left below and
    // fail the test for the wrong reason.
    ASSERT_TRUE(pool->waitForDone(30000));
    pool->setMaxThreadCount(1);
    const KFReverseJobFunctions fake = FakeJob::functions();
    KFTransferController::setJobFunctionsForTesting(&fake);
    SetUpMainVideoView::setConversionRunnerForTesting([pool](KFTransferController* c) {
        KFTransferWindowController window;
        window.setContentViewController(c);
        c->startTransfer();
        // The encode must be running before the pool is tried, otherwise the free thread would say
        // nothing about where the encode runs.
        ASSERT_TRUE(QTest::qWaitFor([] { return FakeJob::encodes.load() > 0; }, 30000));
        std::atomic<bool> ran{false};
        // tryStart does not queue: it returns false when no thread is free, so success means that
        // the encode is not in this pool.
        EXPECT_TRUE(pool->tryStart([&ran] { ran = true; }));
        EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran.load(); }, 30000));
        c->cancelButton()->click();
        EXPECT_TRUE(c->isFinished());
        c->setParent(nullptr);
    });
    wt::click(page()->reverseBtn());
    // Waits until the cancelled encode has left its thread, so it does not run on into the
    // clean-up or the next test.
    EXPECT_TRUE(dispatch::waitForLongWork(30000));
    pool->waitForDone(30000);
    // The pool belongs to the whole process; a limit of 1 left behind would slow or block later
    // tests.
    pool->setMaxThreadCount(threads);
    QFile::remove(SetUpMainVideoView::reversedCopyPath(item->media()->filePath()));
}

// Runs a real conversion with the engine, as no fake job is installed, then compares a rendered
// frame of the reversed clip with one of the source.
TEST_F(VideoPage, ReversingPlaysTheClipBackwardsAndMirrorsItsTrim)
{
    auto& comp = VEMediaManager::shareVirualVideo();
    // Composition and engine get the clip's own size, so the picture fills the frame and no
    // background enters the comparison.
    comp.setVideoFrameSize(QSizeF(320, 240));
    rdVESetFrameSize(comp.hVirualVideo(), 320, 240);
    const QString ten = rwtest::makeTestVideo(10, 320, 240, 25, false);
    // The trim is 1.5 to 8.0 s of a 10 s file. It is not symmetric, so a trim that was not
    // mirrored gives different numbers.
    auto item = rwtest::trackItem(KFMaterialTypeVideo, ten, 0, 1.5, 8.0);
    item->setMediaTotalTime(10);
    item->setWidth(320);
    item->setHeight(240);
    const QString anim = rwtest::makeTempDir(QStringLiteral("anim")) + QStringLiteral("/config.json");
    item->media()->setMaConfig(anim);
    item->media()->setMaDurationTime(1.0);
    auto b = std::make_unique<VECompositionBuilder>();
    b->addMaterialToVirualVideo(item);
    // Moves the builder to the fixture, so it lives on after this line together with the media it
    // built.
    builders.push_back(std::move(b));
    QFile::remove(SetUpMainVideoView::reversedCopyPath(ten));

    // The source frame at 7.96 s (the last before 8.0), 6.46 s into the clip before reversing.
    const int w = 160, h = 120;
    std::vector<uint8_t> source(size_t(w) * h * 4), reversed(source.size());
    open(item, KFMaterialTypeVideo);
    // The time is in microseconds from the clip's start: 1.5 s of trim plus 6.46 s is 7.96 s in
    // the file, one frame of 0.04 s before 8.0 at 25 frames a second.
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 6460000, w, h, source.data()), 1);
    // Turned and cropped (as the preview would have applied them) before reversing.
    item->media()->setVideoRotate(90);
    item->media()->setOriginClipRect({0.1f, 0.2f, 0.6f, 0.7f});

    int dialogs = 0;
    SetUpMainVideoView::setConversionRunnerForTesting([&dialogs](KFTransferController* c) {
        ++dialogs;
        c->startTransfer();
        EXPECT_GE(enginetest::argsOf("rdVEMediaReverseGetProgress").size(), 1u);  // read at once
        // This is a real encode, hence the limit of five minutes.
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->isFinished(); }, 300000));
    });
    t::clearTrace();
    wt::click(page()->reverseBtn());
    ASSERT_EQ(dialogs, 1);
    ASSERT_TRUE(item->media()->isReverse());
    EXPECT_EQ(item->media()->reversePath(), SetUpMainVideoView::reversedCopyPath(ten));
    // Mirrored within the 10 s file, the ends change places: 10 - 8.0 = 2.0 becomes the left one
    // and 10 - 1.5 = 8.5 the right one.
    EXPECT_NEAR(item->mediaLeftTime(), 2.0, 1e-9);
    EXPECT_NEAR(item->mediaRightTime(), 8.5, 1e-9);
    // The new media gets the crop turned for 90° and the clip's animation.
    ASSERT_FALSE(argsOf("rdVESetMediaClip").empty());
    // The last call counts, as earlier ones may have set another crop before the final one.
    const std::string crop = argsOf("rdVESetMediaClip").back()[1];
    float l = 0, tp = 0, r = 0, bt = 0;
    ASSERT_EQ(std::sscanf(crop.c_str(), "{%f,%f,%f,%f}", &l, &tp, &r, &bt), 4) << crop;
    // A turn by 90° takes a point (x, y) to (1 - y, x): left is 1 - 0.7 = 0.3, top 0.1, right 1 -
    // 0.2 = 0.8 and bottom 0.6.
    EXPECT_NEAR(l, 0.3, 1e-6);
    EXPECT_NEAR(tp, 0.1, 1e-6);
    EXPECT_NEAR(r, 0.8, 1e-6);
    EXPECT_NEAR(bt, 0.6, 1e-6);
    EXPECT_EQ(count("rdVESetMediaAnimation"), 1u);

    // The frame at the clip's start is the source's at 8.0 s.
    item->media()->setVideoRotate(0);
    // Rotation and crop are taken off the engine's media directly, so that both frames show the
    // whole upright picture and can be compared byte by byte.
    rdVESetMediaRotateAngle(item->media()->hMedia(), 0);
    rdVESetMediaClip(item->media()->hMedia(), {0, 0, 1, 1});
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 0, w, h, reversed.data()), 1);
    double diff = 0;
    // Averages the difference over all bytes of the picture. The copy has been encoded again, so
    // the frames are close but not equal; 12 of 255 leaves room for that.
    for (size_t i = 0; i < source.size(); ++i)
        diff += std::abs(int(source[i]) - int(reversed[i]));
    EXPECT_LT(diff / source.size(), 12.0);

    // Off gives the first trim back; on again reuses the copy without a dialog.
    wt::click(page()->reverseBtn());
    EXPECT_FALSE(item->media()->isReverse());
    EXPECT_NEAR(item->mediaLeftTime(), 1.5, 1e-9);
    EXPECT_NEAR(item->mediaRightTime(), 8.0, 1e-9);
    wt::click(page()->reverseBtn());
    // Still the one dialog from the first click: the copy on disk was found and used.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(item->media()->isReverse());
}

TEST_F(VideoPage, AFileReplacedAtTheSamePathIsReversedAfresh)
{
    const QString path = rwtest::makeTempDir(QStringLiteral("replaced")) + QStringLiteral("/clip.mp4");
    // Works on a copy in its own folder, because the test deletes and replaces the file under this
    // path.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(2, 320, 240), path));
    auto item = engineClip(KFMaterialTypeVideo, 2, path);
    open(item, KFMaterialTypeVideo);
    // The reversed copy of the file as it was.
    const QString stale = SetUpMainVideoView::reversedCopyPath(path);
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old clip, backwards");
    }
    // Another clip under the same name, written later.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(3, 320, 240), path));
    {
        QFile f(path);
        // ReadWrite keeps the clip's contents, where WriteOnly alone would empty the file. The
        // file has to be open for setFileTime.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Both files are written within moments of each other, so the source is set 10 s later
        // than the copy to make the order of their times certain.
        f.setFileTime(QFileInfo(stale).lastModified().addSecs(10), QFileDevice::FileModificationTime);
    }

    QStringList outputs;
    const KFReverseJobFunctions fake = FakeJob::functions();
    KFTransferController::setJobFunctionsForTesting(&fake);
    SetUpMainVideoView::setConversionRunnerForTesting([&outputs](KFTransferController* c) {
        outputs << c->runRewardVideoPath;
        KFTransferWindowController window;
        window.setContentViewController(c);
        c->startTransfer();
        // The path is all the test needs from the conversion, so it is cancelled at once.
        c->cancelButton()->click();
        c->setParent(nullptr);
    });
    wt::click(page()->reverseBtn());
    ASSERT_EQ(outputs.size(), 1) << "the copy of the old file is not played";
    EXPECT_NE(outputs[0], stale);
    // The source path is the same as before, yet reversedCopyPath now gives another name. The
    // result depends on the file on disk, so it must be asked for again after a replacement.
    EXPECT_EQ(outputs[0], SetUpMainVideoView::reversedCopyPath(path));
    EXPECT_TRUE(QFile::exists(stale));
    QFile::remove(stale);
}

// The reverse check box is drawn on the dark panel as a box, not as a white
// button: off, it is as dark as the panel around it; a click ticks it in blue.
TEST_F(VideoPage, TheReverseCheckBoxStandsOnTheDarkPanel)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    // Returns without converting anything, so the box can be looked at in its ticked state without
    // waiting for an encode.
    SetUpMainVideoView::setConversionRunnerForTesting([](KFTransferController*) {});
    KFButton* box = page()->reverseBtn();
    // The mean lightness over the widget's pixels, from 0 for black to 255 for white. A white
    // button would lie far above the limit of 80.
    auto lightness = [](QWidget* w) {
        const QImage shot = w->grab().toImage();
        double sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += QColor(shot.pixel(x, y)).lightness();
        return sum / std::max(1, shot.width() * shot.height());
    };
    EXPECT_LT(lightness(box), 80);
    wt::click(box);
    ASSERT_EQ(box->state(), 1);
    const QImage on = box->grab().toImage();
    int blue = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x)
            blue += QColor(on.pixel(x, y)).blue() > 200 && QColor(on.pixel(x, y)).red() < 80;
    // Asks for an area of blue rather than a single pixel, while the mean below still has to stay
    // dark: the tick must not turn the whole widget bright.
    EXPECT_GT(blue, 20);
    EXPECT_LT(lightness(box), 120);
}

// Reversed during the visit, then 取消: the clip plays forwards again and names
// no reversed copy, as before the visit (a save writes what it wrote before).
TEST_F(VideoPage, CancelAfterReversingForgetsTheCopyMadeDuringTheVisit)
{
    // A small, short clip, because this test waits for a real encode.
    auto item = engineClip(KFMaterialTypeVideo, 2, rwtest::makeTestVideo(1.5, 160, 120, 25, false));
    QFile::remove(SetUpMainVideoView::reversedCopyPath(item->filePath()));
    open(item, KFMaterialTypeVideo);
    ASSERT_TRUE(item->media()->reversePath().isEmpty());
    SetUpMainVideoView::setConversionRunnerForTesting([](KFTransferController* c) {
        c->startTransfer();
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->isFinished(); }, 120000));
    });
    wt::click(page()->reverseBtn());
    ASSERT_TRUE(item->media()->isReverse());
    // Without a path set during the visit, the empty one after cancel would prove nothing.
    ASSERT_FALSE(item->media()->reversePath().isEmpty());
    wt::click(panel->cancelButton());
    EXPECT_FALSE(item->media()->isReverse());
    EXPECT_TRUE(item->media()->reversePath().isEmpty());
    // The clip has forgotten the path, but a copy may still lie on disk, where a later run would
    // reuse it.
    QFile::remove(SetUpMainVideoView::reversedCopyPath(item->filePath()));
}
