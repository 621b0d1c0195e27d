// The clip pages' placement commands on the timeline picture (turn, scale,
// typed position, centre, reset, restored rectangle): the box, the show
// rectangle sent to the engine, the crop and regions following a turn, and the
// location reports.
#include "KFProjectManager+Save.h"
#include "KFTrackCategoryModel.h"
#include "RegionsFixture.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace {

// Keeps the payload of each location report in the order posted, so a test can check how many a
// command caused as well as their values. The callback captures this object, so it must stay where
// it was built.
struct Seen {
    QObject owner;
    QList<QVariantMap> reports;
    Seen()
    {
        NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("cropboxLocationNoti"),
                                                        [this](const Notification& n) {
                                                            reports << n.userInfo.value(kNotificationObjectKey).toMap();
                                                        });
    }
};

::testing::AssertionResult closeTo(const QRectF& a, const QRectF& b, double tol = 1e-3)
{
    if (std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol && std::abs(a.width() - b.width()) <= tol &&
        std::abs(a.height() - b.height()) <= tol)
        return ::testing::AssertionSuccess();
    // Only the first rectangle is printed, so pass the measured one first and the expected one
    // second.
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height()
                                         << ")";
}

class Place : public Regions {
public:
    KFTrackMaterialModelPtr model;
    VEMediaPtr M;

    void SetUp() override
    {
        Regions::SetUp();
        // A 1920 x 1080 clip filling the 640 x 360 picture.
        model = timelineClip(rwtest::makeTestVideo(1.0, 160, 90), {1920, 1080});
        M = model->media();
        M->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    }
    // Each command carries the clip itself as the notification's object. The new angle, scale or
    // position has to be set on the clip before the command is posted.
    void command(const char* name) { post(name, {{kNotificationObjectKey, QVariant::fromValue(M)}}); }
    // The page's turn button: a quarter turn folded into 0..270, then the notification.
    void turnRight()
    {
        M->setVideoRotate((M->videoRotate() + 90) % 360);
        command("rightRotateAction");
    }
    QRectF box() const { return canvas->cropBoxView()->clipRect(); }
    // The rectangle of the newest engine call for this clip. With no call recorded it gives a
    // rectangle of -9s, which matches no expected place, so the check fails instead of reading
    // from an empty list.
    SLIDE_RECT lastSent() const
    {
        const auto sent = callsOn("rdVESetMediaShowRect", M->hMedia());
        return sent.empty() ? SLIDE_RECT{-9, -9, -9, -9} : rectOf(sent.back()[1]);
    }
};

TEST_F(Place, TurnScaleAndCentreMoveTheBoxAndReportOnce)
{
    Seen seen;
    Trace trace;
    turnRight();
    // The 640 x 360 box turns about the picture's centre (320, 180) and becomes 360 x 640: x is
    // 320 - 180 = 140 and y is 180 - 320 = -140. It isn't shrunk to fit, so it reaches past the
    // top and bottom.
    EXPECT_TRUE(closeTo(box(), QRectF(140, -140, 360, 640)));
    // The same box as fractions of the picture: 140 / 640 and 500 / 640 across, -140 / 360 and 500
    // / 360 down.
    const SLIDE_RECT turned{0.21875f, -0.3888889f, 0.78125f, 1.3888888f};
    EXPECT_TRUE(near(M->showRect(), turned));
    EXPECT_TRUE(near(lastSent(), turned));
    EXPECT_TRUE(near(canvas->rtShow(), turned));
    EXPECT_EQ(canvas->media(), M);
    EXPECT_EQ(canvas->hMedia(), M->hMedia());
    const auto angles = callsOn("rdVESetMediaRotateAngle", M->hMedia());
    ASSERT_EQ(angles.size(), 1u);
    EXPECT_EQ(angles[0][1], "90");
    ASSERT_EQ(seen.reports.size(), 1);
    EXPECT_EQ(seen.reports[0].value(QStringLiteral("x")).toString(), QStringLiteral("140"));
    EXPECT_EQ(seen.reports[0].value(QStringLiteral("y")).toString(), QStringLiteral("-140"));
    // The turn swaps the sides but not the size, so the scale is still 1.
    EXPECT_NEAR(seen.reports[0].value(QStringLiteral("scale")).toDouble(), 1.0, 1e-6);

    // Three more right turns: back to the first size and angle.
    for (int i = 0; i < 3; ++i)
        turnRight();
    EXPECT_EQ(M->videoRotate(), 0);
    EXPECT_TRUE(closeTo(box(), QRectF(0, 0, 640, 360)));
    EXPECT_TRUE(near(M->showRect(), SLIDE_RECT{0, 0, 1, 1}));
    EXPECT_EQ(seen.reports.size(), 4);

    // Scale 0.5, unturned: half the fitted size about the centre.
    seen.reports.clear();
    // The fitted 640 x 360 becomes 320 x 180, which leaves 160 points at the left and 90 at the
    // top. The command also writes that corner back to the clip's point fields.
    M->setScale(0.5f);
    command("EditVideoZoomNotification");
    EXPECT_TRUE(closeTo(box(), QRectF(160, 90, 320, 180)));
    EXPECT_TRUE(near(lastSent(), SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}));
    EXPECT_FLOAT_EQ(M->point_x(), 160.f);
    EXPECT_FLOAT_EQ(M->point_y(), 90.f);
    ASSERT_EQ(seen.reports.size(), 1);
    EXPECT_NEAR(seen.reports[0].value(QStringLiteral("scale")).toDouble(), 0.5, 1e-6);

    // A typed position moves the box, keeps its size and reports nothing.
    M->setPoint_x(10);
    M->setPoint_y(-20);
    command("EditVideoLocationResetNotification");
    EXPECT_TRUE(closeTo(box(), QRectF(10, -20, 320, 180)));
    EXPECT_TRUE(near(lastSent(), SLIDE_RECT{10.f / 640, -20.f / 360, 330.f / 640, 160.f / 360}));
    // Still the one report from the scaling.
    EXPECT_EQ(seen.reports.size(), 1);

    // The page sends both fields when one is typed, the other as the whole number it
    // shows: that side stays where it is, to the fraction of a point.
    const SLIDE_RECT between{0.25f, 0.2510823f, 0.75f, 0.7510823f}; // top at 90.39 points
    M->setShowRect(between);
    command("EditVideoChangeRtShowNotification");
    // The top lies at 90.39 and is shown as 90. Typing 90 therefore counts as no change and keeps
    // the fraction, while 95 differs from the number shown and moves the box there.
    for (const auto& [typed, want] : {std::pair{QPointF(30, 90), QRectF(30, 90.3896, 320, 180)},
                                      std::pair{QPointF(30, 95), QRectF(30, 95, 320, 180)}}) {
        M->setPoint_x(float(typed.x()));
        M->setPoint_y(float(typed.y()));
        command("EditVideoLocationResetNotification");
        EXPECT_TRUE(closeTo(box(), want)) << typed.y();
        if (typed.y() == 90)
            EXPECT_FLOAT_EQ(M->showRect().top, between.top);
    }

    // Centring puts the 320 x 180 box in the middle, wherever it was; one report.
    command("EditVideoResetCenterNotification");
    EXPECT_TRUE(closeTo(box(), QRectF(160, 90, 320, 180)));
    EXPECT_TRUE(near(M->showRect(), SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}));
    // One report from the scaling and one from the centring; the typed positions between them
    // added none.
    ASSERT_EQ(seen.reports.size(), 2);
    EXPECT_EQ(seen.reports[1].value(QStringLiteral("x")).toString(), QStringLiteral("160"));

    // Scaling a turned clip: the fitted size turned, the scale read across the turn.
    turnRight();
    M->setScale(0.5f);
    command("EditVideoZoomNotification");
    // The fitted size turned is 360 x 640, and half of it is 180 x 320 about the centre (320,
    // 180).
    EXPECT_TRUE(closeTo(box(), QRectF(320 - 90, 180 - 160, 180, 320)));
    EXPECT_NEAR(seen.reports.last().value(QStringLiteral("scale")).toDouble(), 0.5, 1e-6);
}

TEST_F(Place, TurnsMapTheDrawnCropAndRegionsExactly)
{
    const SLIDE_RECT drawn{0.1f, 0.2f, 0.5f, 0.6f};
    // The crop as drawn on the unturned picture. Turns leave it alone and change only the clip
    // rectangle worked out from it.
    M->setOriginClipRect(drawn);
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setOriginRtZoom(drawn);
    zoom->setStartTime(2.0);
    zoom->setDurationTime(1.5);
    // The zoom and the regions below are added to the engine and their handles kept on the models,
    // so that a turn has engine objects to update. Times go to the engine in microseconds: 2.0 s
    // is 2000000.
    zoom->setHZoom(rdVEMediaAddZoom(M->hMedia(), 2000000, 1500000, drawn));
    M->setZoomModelArray({zoom});
    const auto mosaic = mosaicAt(drawn);
    mosaic->setHMosaic(rdVEMediaAddMosaic(M->hMedia(), drawn));
    M->setMosaicModelArray({mosaic});
    const auto logo = deLogoAt(drawn);
    logo->setHDeLogo(rdVEMediaAddDeLogo(M->hMedia(), drawn));
    M->setDeLogoModelArray({logo});

    struct Case {
        int64_t angle;
        SLIDE_RECT expected;
    };
    // A quarter turn right takes left, top, right, bottom to 1 - bottom, left, 1 - top, right:
    // 0.1, 0.2, 0.5, 0.6 gives 0.4, 0.1, 0.8, 0.5. The cases build on each other, one turn apiece,
    // so their order matters.
    const Case cases[] = {
        {90, {0.4f, 0.1f, 0.8f, 0.5f}},
        {180, {0.5f, 0.4f, 0.9f, 0.8f}},
        {270, {0.2f, 0.5f, 0.6f, 0.9f}},
        {0, drawn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // A new trace for each turn, so the counts of one below cover that turn alone.
        Trace trace;
        turnRight();
        ASSERT_EQ(M->videoRotate(), c.angle);
        EXPECT_TRUE(near(M->clipRect(), c.expected));
        EXPECT_TRUE(near(zoom->rtZoom(), c.expected));
        EXPECT_TRUE(near(mosaic->rtMosaic(), c.expected));
        EXPECT_TRUE(near(logo->rtDeLogo(), c.expected));
        EXPECT_TRUE(near(M->originClipRect(), drawn));
        const auto clip = callsOn("rdVESetMediaClip", M->hMedia());
        ASSERT_EQ(clip.size(), 1u);
        EXPECT_TRUE(near(rectOf(clip[0][1]), c.expected));
        // The zoom keeps its timing in microseconds.
        const auto z = callsOn("rdVEMediaUpdateZoom", M->hMedia());
        ASSERT_EQ(z.size(), 1u);
        EXPECT_EQ(z[0][2], "2000000");
        EXPECT_EQ(z[0][3], "1500000");
        EXPECT_TRUE(near(rectOf(z[0][4]), c.expected));
        EXPECT_EQ(callsOn("rdVEMediaUpdateMosaic", M->hMedia()).size(), 1u);
        EXPECT_EQ(callsOn("rdVEMediaUpdateDeLogo", M->hMedia()).size(), 1u);
    }
}

TEST_F(Place, ResetFitsTheCroppedPictureUnturned)
{
    struct Case {
        const char* what;
        bool inPIP;
        SLIDE_RECT crop;
        QRectF box;
    };
    const Case cases[] = {
        {"whole picture", false, {0, 0, 1, 1}, QRectF(0, 0, 640, 360)},
        {"picture-in-picture", true, {0, 0, 1, 1}, QRectF(160, 90, 320, 180)},
        // A square crop of a 1920 x 1080 clip: 360 x 360, centred.
        {"square crop", false, {0.25f, 0, 0.8125f, 1}, QRectF(140, 0, 360, 360)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        M->setIsInPIP(c.inPIP);
        M->setOriginClipRect(c.crop);
        M->setVideoRotate(90);
        turnRight();  // 180 now, box moved and scaled
        M->setScale(0.7f);
        command("EditVideoZoomNotification");
        // Hidden first, so that the check for a visible box shows that the reset brings it back.
        canvas->hiddenCropBox();
        // Drops the reports of the turn and the scaling, so that the empty list below speaks for
        // the reset alone.
        seen.reports.clear();
        Trace trace;
        M->setVideoRotate(0);
        command("EditVideoResetNotification");
        EXPECT_TRUE(closeTo(box(), c.box));
        EXPECT_TRUE(canvas->cropBoxVisible());
        EXPECT_TRUE(near(lastSent(), canvas->rtShow()));
        EXPECT_TRUE(near(M->showRect(), SLIDE_RECT{float(c.box.left() / 640), float(c.box.top() / 360),
                                                   float(c.box.right() / 640), float(c.box.bottom() / 360)}));
        EXPECT_TRUE(near(M->clipRect(), c.crop));
        const auto angles = callsOn("rdVESetMediaRotateAngle", M->hMedia());
        ASSERT_EQ(angles.size(), 1u);
        EXPECT_EQ(angles[0][1], "0");
        // The reset fits the box afresh but leaves the clip's stored scale as it was.
        EXPECT_FLOAT_EQ(M->scale(), 0.7f);
        EXPECT_TRUE(seen.reports.isEmpty());
    }
}

TEST_F(Place, RestoredRectangleMovesTheBoxOnly)
{
    // The right edge lies at 1.25 x 640 = 800, outside the picture. The box has to follow it there
    // without being cut to the picture's edge.
    M->setShowRect(SLIDE_RECT{0.5f, 0.25f, 1.25f, 0.75f});
    Trace trace;
    command("EditVideoChangeRtShowNotification");
    EXPECT_TRUE(closeTo(box(), QRectF(320, 90, 480, 180)));
    EXPECT_TRUE(enginetest::argsOf("rdVESetMediaShowRect").empty());
}

TEST_F(Place, AClipWithoutASizeKeepsNumbersOnlyInTheSavedProject)
{
    // An unreadable file: no picture size to fit, scale or report against.
    M->setMediaSize(QSizeF(0, 0));
    M->setShowRect(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f});
    M->setScale(0.5f);
    command("EditVideoZoomNotification");
    // With no size to fit, scaling has to leave the rectangle as it was.
    EXPECT_TRUE(near(M->showRect(), SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}));
    turnRight();
    command("EditVideoResetCenterNotification");
    M->setVideoRotate(0);
    command("EditVideoResetNotification");
    // After the turn, the centring and the reset no particular place is expected, only finite
    // numbers.
    EXPECT_TRUE(std::isfinite(M->scale()));
    for (float v : {M->showRect().left, M->showRect().top, M->showRect().right, M->showRect().bottom})
        EXPECT_TRUE(std::isfinite(v));

    KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0)};
    KFProjectManager::MaterialDic items{{QStringLiteral("0"), {model}}};
    const QString path = dir.filePath(QStringLiteral("sizeless.pve"));
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(path, rows, items).ok);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Parsing with exceptions off turns broken text into a discarded value, which the next line
    // reports as a plain test failure.
    const nlohmann::json project = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    ASSERT_FALSE(project.is_discarded());
    // NaN or infinity would be written as null: every leaf is a finite number, a text or a flag.
    std::vector<std::string> bad;
    // Visits the whole tree and collects the path of each bad leaf. It is a std::function because
    // it calls itself by name. Array elements appear as "#", since only objects have keys.
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& j,
                                                                              const std::string& at) {
        if (j.is_structured()) {
            for (auto it = j.begin(); it != j.end(); ++it)
                walk(it.value(), at + "/" + (j.is_object() ? it.key() : std::string("#")));
        } else if (j.is_null() || (j.is_number_float() && !std::isfinite(j.get<double>()))) {
            bad.push_back(at);
        }
    };
    walk(project, "");
    // Makes sure the clip's placement was written at all; a project without it would pass the walk
    // with nothing checked.
    EXPECT_TRUE(QByteArray::fromStdString(project.dump()).contains("rcMediaPos"));
    // The item's own record (copies and undo steps) carries the scale itself.
    const nlohmann::json record = model->toJson();
    ASSERT_TRUE(record.dump().find("\"scale\"") != std::string::npos);
    walk(record, "item");
    EXPECT_TRUE(bad.empty()) << (bad.empty() ? std::string() : bad.front());
}

} // namespace
