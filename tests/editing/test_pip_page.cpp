// The picture-in-picture page: rows by kind, typed values and their limits,
// the transparency read back, reset, the preview's position report and cancel.
#include "EditPanelFixture.h"

#include "NotificationCenter.h"
#include "SetUpVideoView.h"
#include "VENotificationValues.h"
#include "YZButton.h"

using namespace edittest;

namespace {

// Names of the notifications posted while it lives.
struct PostLog {
    // Registers one observer per name, all under the same owner, so a single removeObserver call
    // can drop them together. The handler copies the name because the loop's reference is gone by
    // the time a notification comes.
    explicit PostLog(const QStringList& names)
    {
        for (const QString& name : names)
            NotificationCenter::defaultCenter().addObserver(&owner, name, [this, name](const Notification&) {
                posted << name;
            });
    }
    // The handlers write into this log through its pointer, so they have to be unregistered before
    // its fields are destroyed.
    ~PostLog() { NotificationCenter::defaultCenter().removeObserver(&owner); }
    QObject owner;
    QStringList posted;
};

class PipPage : public EditPanel {
protected:
    // Opens the clip under its own material type and clears the engine trace last, so that count
    // and lastArg see only the calls made after the page has opened. The cast relies on the panel
    // keeping a SetUpVideoView under this tab.
    SetUpVideoView* openPip(const KFTrackMaterialModelPtr& item)
    {
        open(item, unsigned(item->materialType()));
        auto* page = static_cast<SetUpVideoView*>(panel->page(KFEditTabItemTypePipVideo));
        t::clearTrace();
        return page;
    }
};

} // namespace

TEST_F(PipPage, RowsByKindAndTypedValuesInRange)
{
    // speed and alpha tell whether the kind has that row: a picture has no speed row and a sticker
    // has no transparency row.
    struct Kind { uint64_t type; bool speed, alpha; } kinds[] = {
        {KFMaterialTypePIPVideo, true, true}, {KFMaterialTypePIPImage, false, true}, {KFMaterialTypePIPSticker, true, false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        SetUpVideoView* page = openPip(engineClip(k.type));
        ASSERT_NE(page, nullptr);
        // The refresh button is skipped because row visibility does not decide it alone. The zoom
        // one, for instance, shows after 120 is typed and hides again at 50.
        for (QWidget* w : page->speedRow())
            if (w != page->speedRefreshButton())
                EXPECT_EQ(w->isVisible(), k.speed);
        for (QWidget* w : page->alphaRow())
            if (w != page->alphaRefreshButton())
                EXPECT_EQ(w->isVisible(), k.alpha);
        EXPECT_TRUE(page->zoomVideoSlider()->isVisible());
        EXPECT_TRUE(page->hflipButton()->isVisible());
        wt::click(panel->doneButton());
    }

    auto item = engineClip(KFMaterialTypePIPVideo);
    SetUpVideoView* page = openPip(item);
    // The cases run in order on one clip and one page, so each starts from the value the one
    // before left. The field shows transparency in percent while the clip stores opacity: 7
    // becomes 1 - 0.07 = 0.93. Zoom is a percentage of the stored scale, so 500 stops at 400 and
    // is stored as 4.0, and 0 rises to 0.1, stored as 0.001. Empty text gives the default:
    // transparency 0, zoom 50, speed 1.
    struct Case {
        RDTextField* field;
        const char* typed;
        const char* shown;
        std::function<double()> stored;
        double expected;
    } cases[] = {
        {page->alphaTextField(), "150", "100", [&] { return double(item->media()->alpha()); }, 0.0},
        {page->alphaTextField(), "", "0", [&] { return double(item->media()->alpha()); }, 1.0},
        {page->alphaTextField(), "7", "7", [&] { return double(item->media()->alpha()); }, 0.93},
        {page->zoomTextField(), "500", "400.0", [&] { return double(item->media()->scale()); }, 4.0},
        {page->zoomTextField(), "", "50.0", [&] { return double(item->media()->scale()); }, 0.5},
        {page->zoomTextField(), "0", "0.1", [&] { return double(item->media()->scale()); }, 0.001},
        {page->speedTextField(), "20", "10.0", [&] { return item->media()->videoSpeed(); }, 10.0},
        {page->speedTextField(), "0.05", "0.1", [&] { return item->media()->videoSpeed(); }, 0.1},
        {page->speedTextField(), "", "1.0", [&] { return item->media()->videoSpeed(); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(c.field, panel, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->stringValue(), QString::fromLatin1(c.shown));
        EXPECT_NEAR(c.stored(), c.expected, 1e-6);
    }
    // A negative that reaches the transparency field all the same stops at 0.
    page->alphaTextField()->setStringValue(QStringLiteral("-5"));
    // Setting the text does not commit it, so the field's commit handler is called by hand.
    // Without the limit, -5 would store an opacity of 1.05.
    page->actionMouseUpForTextFieldBlock(page->alphaTextField());
    EXPECT_EQ(page->alphaTextField()->intValue(), 0);
    EXPECT_FLOAT_EQ(item->media()->alpha(), 1.f);
}

TEST_F(PipPage, TransparencyReadsBackAsSetAndOpeningChangesNothing)
{
    // The float nearest 0.93 lies slightly above it, so cutting (1 - alpha) * 100 down to an
    // integer would show 6 instead of 7. 0.755 falls halfway, at 24.5, and is expected as 24.
    struct Case { float alpha; int shown; } cases[] = {{0.75f, 25}, {0.93f, 7}, {0.29f, 71}, {0.755f, 24}, {1.f, 0}, {0.f, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetUpVideoView::transparencyOf(c.alpha), c.shown) << c.alpha;
        auto item = engineClip(KFMaterialTypePIPVideo);
        item->media()->setAlpha(c.alpha);
        SetUpVideoView* page = openPip(item);
        EXPECT_EQ(page->alphaTextField()->intValue(), c.shown);
        wt::click(panel->doneButton());
        // Compared exactly on purpose. An opacity of 0.755 shows as 24, so writing the field back
        // on closing would turn it into 0.76.
        EXPECT_EQ(item->media()->alpha(), c.alpha) << "opening and closing leaves the opacity as it was";
    }
}

TEST_F(PipPage, ResetKeepsWhatTheKindHasNoRowFor)
{
    // Speed starts at 2.0 and opacity at 0.5 for each kind. The picture keeps its speed and the
    // sticker its opacity, while the video has both rows and gets both defaults back.
    struct Case { uint64_t type; double speedAfter; float alphaAfter; } cases[] = {
        {KFMaterialTypePIPImage, 2.0, 1.f}, {KFMaterialTypePIPSticker, 1.0, 0.5f}, {KFMaterialTypePIPVideo, 1.0, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto item = engineClip(c.type);
        item->media()->setVideoSpeed(2.0);
        item->media()->setAlpha(0.5f);
        item->media()->setVideoRotate(90);
        item->media()->setVideoFlip(3);
        item->media()->setScale(2.f);
        SetUpVideoView* page = openPip(item);
        wt::click(panel->resetButton());
        EXPECT_DOUBLE_EQ(item->media()->videoSpeed(), c.speedAfter);
        EXPECT_FLOAT_EQ(item->media()->alpha(), c.alphaAfter);
        EXPECT_EQ(item->media()->videoRotate(), 0);
        EXPECT_EQ(item->media()->videoFlip(), 0);
        // The default zoom is half size, the same 50.0 that an empty zoom field gives, not a scale
        // of 1.
        EXPECT_FLOAT_EQ(item->media()->scale(), 0.5f);
        EXPECT_EQ(page->zoomTextField()->stringValue(), QStringLiteral("50.0"));
        // Checks that the reset flip reached the engine as well as the clip's own value.
        EXPECT_EQ(lastArg("rdVESetMediaFlip"), "0");
        wt::click(panel->doneButton());
    }
}

TEST_F(PipPage, ButtonsReportAndCancelRestores)
{
    auto item = engineClip(KFMaterialTypePIPVideo);
    item->media()->setAlpha(0.8f);
    item->media()->setPoint_x(10);
    item->media()->setPoint_y(20);
    SetUpVideoView* page = openPip(item);

    // Rotation and flips.
    for (int i = 0; i < 4; ++i)
        wt::click(page->leftRateButton());
    // Four left turns of 90 degrees come back to 0. A fifth has to wrap to 270 rather than go to
    // -90.
    EXPECT_EQ(item->media()->videoRotate(), 0);
    wt::click(page->leftRateButton());
    EXPECT_EQ(item->media()->videoRotate(), 270);
    wt::click(page->rightRateButton());
    EXPECT_EQ(item->media()->videoRotate(), 0);
    wt::click(page->hflipButton());
    wt::click(page->vflipButton());
    // Both flips together are stored as 3. Each button toggles its own, so clicking both once more
    // returns to 0.
    EXPECT_EQ(item->media()->videoFlip(), 3);
    EXPECT_EQ(lastArg("rdVESetMediaFlip"), "3");
    wt::click(page->hflipButton());
    wt::click(page->vflipButton());
    EXPECT_EQ(item->media()->videoFlip(), 0);

    // The preview's report of the box.
    typeInto(page->zoomTextField(), panel, QStringLiteral("120"));
    // The button has to be visible first, or finding it hidden after the report would prove
    // nothing.
    ASSERT_TRUE(page->zoomRefreshButton()->isVisible());
    // The values sit in a map nested under kNotificationObjectKey, with x and y as strings and
    // scale as a fraction, so 0.5 puts the slider at 50. The checks follow without running the
    // event loop, so the page has to take the report during the post.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("cropboxLocationNoti"), nullptr,
        {{kNotificationObjectKey, QVariantMap{{QStringLiteral("x"), QStringLiteral("12")},
                                              {QStringLiteral("y"), QStringLiteral("-4")},
                                              {QStringLiteral("scale"), 0.5}}}});
    EXPECT_EQ(page->zoomVideoSlider()->doubleValue(), 50.0);
    EXPECT_FALSE(page->zoomRefreshButton()->isVisible());
    EXPECT_EQ(page->orighXTextField()->stringValue(), QStringLiteral("12"));

    // Cancel with speed, rotation and flip as they were: no speed or rotation
    // notification, but crop, opacity, zoom and position come back.
    typeInto(page->alphaTextField(), panel, QStringLiteral("60"));
    // Created only now, so the earlier clicks and typing are not logged. The speed and rotation
    // names are listed although none is expected: the exact comparison below then fails if one of
    // them is posted, or if zoom and location swap places.
    PostLog log({QStringLiteral("EditVideoSpeedChangedNotification"), QStringLiteral("EditVideoSpeedMouseUpNotification"),
                 QStringLiteral("leftRotateAction"), QStringLiteral("rightRotateAction"),
                 QStringLiteral("EditVideoZoomNotification"), QStringLiteral("EditVideoLocationResetNotification")});
    t::clearTrace();
    wt::click(panel->cancelButton());
    EXPECT_EQ(log.posted, (QStringList{QStringLiteral("EditVideoZoomNotification"),
                                       QStringLiteral("EditVideoLocationResetNotification")}));
    EXPECT_EQ(count("rdVESetMediaClip"), 1u);
    EXPECT_EQ(count("rdVESetMediaTransparency"), 1u);
    EXPECT_EQ(count("rdVESetMediaRotateAngle"), 0u);
    // The typed 60 had set the opacity to 0.4. Cancel goes back to the values the clip had when
    // the page opened.
    EXPECT_FLOAT_EQ(item->media()->alpha(), 0.8f);
    EXPECT_FLOAT_EQ(item->media()->point_x(), 10.f);
    EXPECT_FLOAT_EQ(item->media()->point_y(), 20.f);
}
