// The crop editor: its still, its box and what it announces.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VENotificationValues.h"
#include "regions/KFTailorView.h"
#include "rdve_testing.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps whole notifications in order of arrival, so a test can check their contents and sequence
// afterwards as well as their number.
struct Posts {
    QObject owner;
    QList<Notification> got;
    explicit Posts(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(n),
                                                            [this](const Notification& x) { got << x; });
    }
    int count(const char* name) const
    {
        return int(std::count_if(got.begin(), got.end(), [&](const Notification& n) { return n.name == QLatin1String(name); }));
    }
    // Needs at least one recorded notification, since last() may not be called on an empty list. A
    // notification without a clipFrame gives a null rectangle.
    QRectF lastFrame() const { return got.last().userInfo.value(QStringLiteral("clipFrame")).toRectF(); }
};

class Tailor : public ::testing::Test {
protected:
    QWidget host;
    KFTailorView* editor = nullptr;
    void SetUp() override
    {
        // The project ratio is shared by the whole process, so it is set again for each test. The
        // 16:9 checks on the box depend on it.
        KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
        host.resize(700, 500);
        editor = new KFTailorView(QRect(0, 0, 700, 500));
    }
    // origin is the clip's place on the track, while in and out are times in its source, all in
    // seconds. By default, source seconds 1 to 9 start at track second 10. The video is made once
    // and shared by all clips.
    KFTrackMaterialModelPtr clip(double origin = 10, double in = 1, double out = 9)
    {
        static const QString video = rwtest::makeTestVideo(9.0, 160, 90);
        auto m = rwtest::trackItem(0, video, origin, in, out);
        m->media()->setMediaSize(QSizeF(160, 90));
        return m;
    }
    // seek is a time on the track, not within the clip: 13 on a clip placed at 10 means 3 s into
    // it. The editor type is set here so that the tests can see Cancel and Done return it to 0.
    void open(const KFTrackMaterialModelPtr& m, float seek)
    {
        editor->setSeekTime(seek);
        editor->setMaterialModel(m);
        editor->setParent(&host);
        editor->show();
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeTailor);
    }
};

} // namespace

TEST(TailorSnapshot, SourceTimeIsInPlusTimeTimesSpeedWithinTheSource)
{
    // t is the time since the clip's start on the track, and each of its seconds covers v seconds
    // of source. The in-point is already a source time and is not scaled, so the first case gives
    // 1 + 3 × 2 = 7 s.
    struct Case {
        double in, t, v, total;
        int64_t micros;
    };
    const Case cases[] = {
        {1, 3, 2, 10, 7000000},    // not speed × (in + t), which would be 8 s
        {2, 0.1, 1, 10, 2100000},  // a seek time of 0 shows 0.1 s after the in-point
        {0, 0, 1, 10, 100000},     // never before 0.1 s
        {0, 20, 1, 10, 10000000},  // never past the source
        {1, 3, 0, 10, 4000000},    // a speed of 0 counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(KFRegionEditorFrame::snapshotMicros(c.in, c.t, c.v, c.total), c.micros) << c.in << " " << c.t;
}

TEST_F(Tailor, OpeningShowsTheStillAndTheStoredCrop)
{
    auto m = clip();
    m->media()->setVideoSpeed(2);
    // The crop is stored as fractions of the picture. Left 0.25 and right 0.75 put the box a
    // quarter in and make it half as wide, at full height. That box is 8:9, so opening must not
    // refit a stored crop to the project's 16:9.
    m->media()->setOriginClipRect(SLIDE_RECT{0.25f, 0, 0.75f, 1});
    Posts posts({"TailorCropBoxChangedNotification"});
    open(m, 13.0f);  // 3 s into a clip at 10 s
    EXPECT_EQ(posts.count("TailorCropBoxChangedNotification"), 2);
    const QSizeF pic = editor->pictureSize();
    ASSERT_GT(pic.width(), 0);
    EXPECT_NEAR(pic.width() / pic.height(), 16.0 / 9.0, 1e-6);
    const QRectF box = editor->cropBoxView()->clipRect();
    EXPECT_NEAR(box.x(), pic.width() / 4, 1e-6);
    EXPECT_NEAR(box.width(), pic.width() / 2, 1e-6);
    EXPECT_NEAR(box.height(), pic.height(), 1e-6);
    EXPECT_EQ(posts.got.last().userInfo.value(QStringLiteral("mediaSize")).toSizeF(), pic);
    // The in-point 1 plus 3 s at speed 2 gives 7 s, in microseconds.
    EXPECT_EQ(editor->snapshotSourceTime(), 7000000);
    EXPECT_FALSE(editor->tailorImageView()->image().isNull());

    // Seek 0: 0.1 s after the in-point (at speed 1).
    auto plain = clip(10, 2, 9);
    // Second 0 on the track lies before this clip's start at 10, so the difference cannot serve as
    // the time within the clip. The still comes from 2 + 0.1 s instead.
    open(plain, 0);
    EXPECT_EQ(editor->snapshotSourceTime(), 2100000);

    // A reversed clip shows its reversed file.
    auto reversed = clip();
    reversed->media()->setIsReverse(true);
    reversed->media()->setReversePath(rwtest::makeTestVideo(9.0, 160, 90, 25, false, QStringLiteral("mov")));
    open(reversed, 12.0f);
    EXPECT_EQ(editor->snapshotPath(), reversed->media()->reversePath());

    // No size: no still, and the crop stays a number.
    auto unsized = clip();
    unsized->media()->setMediaSize(QSizeF(0, 0));
    const int64_t before = editor->snapshotSourceTime();
    open(unsized, 12.0f);
    EXPECT_EQ(editor->snapshotSourceTime(), before);
    const SLIDE_RECT o = unsized->media()->originClipRect();
    // Dividing a box by a picture size of 0 gives infinity or NaN, so each edge of the stored crop
    // is checked to be finite.
    for (float v : {o.left, o.top, o.right, o.bottom})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Tailor, DragsTheCheckBoxAndResetAnnounceTheBox)
{
    auto m = clip();
    open(m, 12.0f);
    ASSERT_TRUE(wt::showActive(host));
    // Created after opening, so the announcements made by opening are not counted.
    Posts posts({"TailorCropBoxChangedNotification"});

    // A real drag of the bottom-right handle, at the project's ratio.
    KFCropBoxView* box = editor->cropBoxView();
    const QRectF start = box->clipRect();
    // The crop view reaches 4 points beyond its box on each side, so stepping back 4 from the
    // view's corner lands on the box's own corner, where the handle is.
    const QPoint corner = box->mapTo(&host, (box->rect().bottomRight() - QPoint(4, 4)));
    wt::press(&host, corner);
    for (int i = 1; i <= 3; ++i)
        wt::moveTo(&host, corner - QPoint(20 * i, 0));
    wt::release(&host, corner - QPoint(60, 0));
    // The pointer goes 60 left in three steps and never down. At a fixed ratio a corner follows
    // the horizontal distance only, so the height shrinks by about 34 along with the width. The
    // tolerance of 1 allows for whole-pixel mouse positions.
    EXPECT_NEAR(box->clipRect().width(), start.width() - 60, 1.0);
    EXPECT_NEAR(box->clipRect().width() / box->clipRect().height(), 16.0 / 9.0, 1e-6);
    ASSERT_GE(posts.count("TailorCropBoxChangedNotification"), 3);
    EXPECT_EQ(posts.lastFrame(), box->clipRect());
    // Saves a picture of the editor only when the variable names a folder. The checks do not
    // depend on it.
    if (const QByteArray out = qgetenv("RW_SHOT_DIR"); !out.isEmpty())
        host.grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/crop-editor.png"));

    // Unticked: free; ticked again: refitted at once, and announced again 100 ms later.
    auto untick = [&] {
        // Waits until the delayed announcement has come. Otherwise it could arrive during the next
        // step and upset that step's count.
        const int before = posts.count("TailorCropBoxChangedNotification");
        editor->aspectRatioButton()->setState(0);
        editor->maintainAspectRatio();
        // Its own later announcement.
        EXPECT_TRUE(QTest::qWaitFor([&] { return posts.count("TailorCropBoxChangedNotification") == before + 1; }, 10000));
    };
    untick();
    EXPECT_FALSE(m->media()->isAspectRatio());
    EXPECT_TRUE(box->freedom());
    // A square is far from 16:9, so ticking the box has to change it visibly: 100 by 100 becomes
    // 100 by 56.25.
    box->setClipRect(QRectF(10, 10, 100, 100));
    posts.got.clear();
    editor->aspectRatioButton()->setState(1);
    editor->maintainAspectRatio();
    EXPECT_TRUE(m->media()->isAspectRatio());
    EXPECT_NEAR(box->clipRect().width() / box->clipRect().height(), 16.0 / 9.0, 1e-6);
    // Read before the event loop runs again, so this one was made during the call itself. The
    // second needs the wait below.
    EXPECT_EQ(posts.count("TailorCropBoxChangedNotification"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return posts.count("TailorCropBoxChangedNotification") == 2; }, 10000));

    // Reset from unticked: ticked, the whole picture at once and again 100 ms later.
    untick();
    posts.got.clear();
    editor->resetButtonAction();
    EXPECT_EQ(editor->aspectRatioButton()->state(), 1);
    EXPECT_TRUE(m->media()->isAspectRatio());
    ASSERT_EQ(posts.count("TailorCropBoxChangedNotification"), 1);
    // The frame is in the coordinates of the shown picture, so the whole picture starts at 0, 0
    // and has the picture's size. The later announcement has to repeat it unchanged.
    EXPECT_EQ(posts.lastFrame(), QRectF(QPointF(0, 0), editor->pictureSize()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return posts.count("TailorCropBoxChangedNotification") == 2; }, 10000));
    EXPECT_EQ(posts.lastFrame(), QRectF(QPointF(0, 0), editor->pictureSize()));
}

TEST_F(Tailor, CancelRestoresTheEntryCropAndDoneHandsBothOver)
{
    auto m = clip();
    const VEMediaPtr media = m->media();
    VE_SCENE s = rdVECreateScene(0, 8000000);
    // The clip gets a real engine handle, so that what Cancel restores also shows up as engine
    // calls in the trace.
    media->setHMedia(rdVESceneAddMedia(s, m->filePath().toUtf8().constData()));
    // Set before opening, so it belongs to the state Cancel returns to. It differs from the whole
    // frame so that a mere reset to defaults would be noticed.
    media->setShowRect(SLIDE_RECT{0.1f, 0.1f, 0.9f, 0.9f});
    open(m, 12.0f);
    // As the preview does while the box moves.
    media->setClipRect(SLIDE_RECT{0.2f, 0.2f, 0.6f, 0.6f});
    media->setOriginClipRect(SLIDE_RECT{0.2f, 0.2f, 0.6f, 0.6f});
    media->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    media->setScale(2.0f);
    media->setIsAspectRatio(false);

    Posts posts({"TailorCancelActionNotification", "TailorDoneActionNotification"});
    rdve::testing::setTraceEnabled(true);
    // Tracing covers Cancel alone, and the calls are copied out before it is switched off.
    rdve::testing::clearTrace();
    editor->cancelButtonAction();
    const auto calls = enginetest::calls();
    rdve::testing::setTraceEnabled(false);
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);
    // Closing takes the editor out of its host. The next open gives it the parent back.
    EXPECT_EQ(editor->parentWidget(), nullptr);
    const SLIDE_RECT whole{0, 0, 1, 1};
    for (const SLIDE_RECT& r : {media->clipRect(), media->originClipRect()})
        EXPECT_TRUE(r.left == whole.left && r.top == whole.top && r.right == whole.right && r.bottom == whole.bottom);
    EXPECT_FLOAT_EQ(media->showRect().left, 0.1f);
    EXPECT_FLOAT_EQ(media->scale(), 1.0f);
    EXPECT_TRUE(media->isAspectRatio());
    const auto clipCall = std::find(calls.begin(), calls.end(), "rdVESetMediaClip");
    ASSERT_NE(clipCall, calls.end());
    // The search starts at the clip call, so it succeeds only if the show rectangle is sent to the
    // engine after the crop.
    EXPECT_NE(std::find(clipCall, calls.end(), "rdVESetMediaShowRect"), calls.end());
    ASSERT_EQ(posts.count("TailorCancelActionNotification"), 1);
    // The listener gets the very clip object that was edited, not a copy, and the seek time the
    // editor was opened with.
    EXPECT_EQ(kfnote::value<VEMediaPtr>(posts.got[0].userInfo, QStringLiteral("trackMedia")), media);
    EXPECT_FLOAT_EQ(posts.got[0].userInfo.value(QStringLiteral("trackSeekTime")).toFloat(), 12.0f);

    // The second visit takes its own entry state, which is the crop Cancel has just restored.
    open(m, 12.0f);
    media->setClipRect(SLIDE_RECT{0.2f, 0.2f, 0.6f, 0.6f});
    editor->doneButtonAction();
    ASSERT_EQ(posts.count("TailorDoneActionNotification"), 1);
    const auto& info = posts.got.last().userInfo;
    EXPECT_EQ(kfnote::value<VEMediaPtr>(info, QStringLiteral("trackMedia")), media);
    // originMedia has to be a separate object holding the state at entry. If it shared the edited
    // clip, its left edge would read 0.2 as well, and the edit could not be told from what came
    // before.
    const VEMediaPtr origin = kfnote::value<VEMediaPtr>(info, QStringLiteral("originMedia"));
    ASSERT_TRUE(origin);
    EXPECT_FLOAT_EQ(origin->clipRect().left, 0.0f);
    EXPECT_FLOAT_EQ(media->clipRect().left, 0.2f);
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);
    // The handle belongs to the scene, so the clip drops it before the scene is deleted and is not
    // left pointing at freed media.
    media->setHMedia(nullptr);
    rdVEDeleteScene(s);
}

// 重置 or 保持宽高比, then 确定 (or 取消) before the box's later announcement:
// it is made before the visit is handed over, never after the editor closed
// (where it would change the clip outside the recorded edit).
TEST_F(Tailor, ALaterAnnouncementLandsBeforeDoneOrCancel)
{
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "确定" : "取消");
        auto m = clip();
        open(m, 12.0f);
        ASSERT_TRUE(wt::showActive(host));
        // One log for all three names keeps their order of arrival, which is what this test is
        // about.
        Posts posts({"TailorCropBoxChangedNotification", "TailorDoneActionNotification",
                     "TailorCancelActionNotification"});
        // Unticking schedules the later box announcement, and the next click closes the editor
        // without waiting for it.
        wt::click(editor->aspectRatioButton());
        wt::click(done ? editor->doneButton() : editor->cancelButton());
        const char* last = done ? "TailorDoneActionNotification" : "TailorCancelActionNotification";
        ASSERT_TRUE(QTest::qWaitFor([&] { return posts.count(last) > 0; }, 5000));
        EXPECT_EQ(posts.got.last().name, done ? QStringLiteral("TailorDoneActionNotification")
                                              : QStringLiteral("TailorCancelActionNotification"));
        // Exactly one: the pending announcement is neither lost on closing nor made twice.
        EXPECT_EQ(posts.count("TailorCropBoxChangedNotification"), 1);
    }
}
