// The zoom-region and mosaic editors working with the preview, as in the main
// window: real presses and drags on the boxes, what reaches the engine, and the
// frames the timeline composition renders afterwards.
#include "../controls/FieldTyping.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "RegionsFixture.h"
#include "regions/KFMosaicView.h"
#include "regions/KFZoomView.h"

#include <QPainter>

namespace {

struct Posts {
    QObject owner;
    QList<Notification> got;
    explicit Posts(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(n),
                                                            [this](const Notification& x) { got << x; });
    }
    QStringList names() const
    {
        QStringList out;
        for (const Notification& n : got)
            out << n.name;
        return out;
    }
    int count(const char* name) const { return int(names().count(QString::fromLatin1(name))); }
};

SLIDE_RECT fractionsIn(const KFRegionEditorFrame* e, const QRectF& box)
{
    SLIDE_RECT r{};
    EXPECT_TRUE(e->fractionsOfBox(box, &r));
    return r;
}

// Drags a box from its centre by `by` (view points), with real pointer events.
void dragBox(QWidget* host, KFCropBoxView* box, QPoint by)
{
    const QPoint from = box->mapTo(host, box->rect().center());
    wt::press(host, from);
    for (int i = 1; i <= 4; ++i)
        wt::moveTo(host, from + by * i / 4);
    wt::release(host, from + by);
}

// A 160 x 90 picture: a checkerboard of 2-pixel squares with two red blocks.
QString detailPicture(const QTemporaryDir& dir)
{
    QImage img(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            img.setPixelColor(x, y, ((x + y) % 2) ? Qt::white : Qt::black);
    QPainter p(&img);
    p.fillRect(QRect(110, 60, 20, 15), Qt::red);
    p.fillRect(QRect(10, 60, 20, 15), Qt::red);
    p.end();
    const QString path = dir.filePath(QStringLiteral("detail.png"));
    img.save(path);
    return path;
}

class RegionEditors : public Regions {
protected:
    QWidget library;
    KFZoomView* zoom = nullptr;
    KFMosaicView* mosaic = nullptr;

    void SetUp() override
    {
        Regions::SetUp();
        library.resize(700, 500);
        zoom = new KFZoomView(QRect(0, 0, 700, 500));
        mosaic = new KFMosaicView(QRect(0, 0, 700, 500));
        ASSERT_TRUE(wt::showActive(library));
    }
    void TearDown() override
    {
        delete zoom;
        delete mosaic;
    }
    // As the main window opens an editor: the preview loads the clip, then the
    // editor gets the seek time and the clip and covers the library.
    void place(KFRegionEditorFrame* editor, KFEditViewShowType type)
    {
        editor->setParent(&library);
        editor->setGeometry(library.rect());
        editor->show();
        KFEditViewManager::sharedManager().setEditViewShowType(type);
    }
    void openZoomEditor(const KFTrackMaterialModelPtr& m, float seek = 1.0f)
    {
        openZoom(m);
        zoom->setSeekTime(seek);
        zoom->setMaterialModel(m);
        place(zoom, KFEditViewShowTypeZoom);
    }
    void openMosaicEditor(const KFTrackMaterialModelPtr& m, float seek = 1.0f)
    {
        openMosaic(m);
        mosaic->setSeekTime(seek);
        mosaic->setMaterialModel(m);
        place(mosaic, KFEditViewShowTypeMosaic);
    }
    // The editor's boxes and the clip's regions agree: one box per region, in
    // order, each over its rectangle, and the one selected region is the last
    // of its list, the only box drawn selected.
    void expectInStep(const VEMediaPtr& T, const std::string& label)
    {
        SCOPED_TRACE(label);
        const auto& mi = mosaic->mosaicItemArray();
        const auto& di = mosaic->deLogoItemArray();
        ASSERT_EQ(mi.size(), T->mosaicModelArray().size());
        ASSERT_EQ(di.size(), T->deLogoModelArray().size());
        for (qsizetype k = 0; k < mi.size(); ++k)
            EXPECT_TRUE(near(fractionsIn(mosaic, mi[k]->clipRect()), T->mosaicModelArray()[k]->originRtMosaic(), 1e-4)) << k;
        for (qsizetype k = 0; k < di.size(); ++k)
            EXPECT_TRUE(near(fractionsIn(mosaic, di[k]->clipRect()), T->deLogoModelArray()[k]->originRtDeLogo(), 1e-4)) << k;
        int drawnSelected = 0;
        for (KFMosaicItem* i : mi + di)
            drawnSelected += i->isSeleted() ? 1 : 0;
        if (T->selectedDeLogo() >= 0) {
            EXPECT_EQ(T->selectedMosaic(), -1);
            EXPECT_EQ(T->selectedDeLogo(), di.size() - 1);
            EXPECT_TRUE(di.last()->isSeleted());
            EXPECT_EQ(drawnSelected, 1);
        } else if (T->selectedMosaic() >= 0) {
            EXPECT_EQ(T->selectedMosaic(), mi.size() - 1);
            EXPECT_TRUE(mi.last()->isSeleted());
            EXPECT_EQ(drawnSelected, 1);
        } else {
            EXPECT_TRUE(mi.isEmpty() && di.isEmpty());
        }
    }
};

} // namespace

// ---- zoom regions ------------------------------------------------------------------------------------

TEST_F(RegionEditors, ZoomBoxLiesOnTheCroppedPictureAndADragZoomsTheTimeline)
{
    QTemporaryDir tmp;
    const QString grid = colourGrid(tmp);
    struct Case {
        SLIDE_RECT crop;
        bool newRegion;        // else the region covers the whole picture
        double pictureRatio;   // of the still as the editor lays it out
        SLIDE_RECT boxFractions;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, true, 160.0 / 90, {0.25f, 0.25f, 0.75f, 0.75f}},
        {{0.25f, 0, 0.75f, 1}, false, 80.0 / 90, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        auto m = timelineClip(grid, {160, 90});
        const VEMediaPtr T = m->media();
        T->setOriginClipRect(c.crop);
        T->setClipRect(c.crop);
        auto z = std::make_shared<VEZoomModel>();
        if (!c.newRegion) {
            z->setOriginRtZoom({0, 0, 1, 1});
            z->setRtZoom({0, 0, 1, 1});
        }
        z->setStartTime(0);
        z->setDurationTime(4);
        T->zoomModelArray().append(z);
        T->setSelectedZoom(0);
        openZoomEditor(m);
        const QSizeF pic = zoom->pictureSize();
        ASSERT_GT(pic.height(), 0);
        EXPECT_NEAR(pic.width() / pic.height(), c.pictureRatio, 1e-3);
        EXPECT_TRUE(near(fractionsIn(zoom, zoom->cropBoxView()->clipRect()), c.boxFractions, 1e-4));
        // The still is the cropped part of the frame.
        const QImage still = zoom->tailorImageView()->image();
        ASSERT_FALSE(still.isNull());
        EXPECT_NEAR(double(still.width()) / still.height(), c.pictureRatio, 0.02);
        zoom->cancelButtonAction();
    }

    // A drag of the new region's corner to the top-left (red) quarter: the first
    // opening added the region, every drag step updates it, as (media, region,
    // start, duration, rectangle); the timeline then shows red alone.
    auto m = timelineClip(grid, {160, 90});
    const VEMediaPtr T = m->media();
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(0.5);
    z->setDurationTime(2);
    T->zoomModelArray().append(z);
    T->setSelectedZoom(0);
    Trace trace;
    openZoomEditor(m);
    const auto added = callsOn("rdVEMediaAddZoom", T->hMedia());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0][1], "500000");
    EXPECT_EQ(added[0][2], "2000000");
    rdve::testing::clearTrace();
    KFCropBoxView* box = zoom->cropBoxView();
    const QPoint corner = box->mapTo(&library, box->rect().bottomRight() - QPoint(4, 4));
    const QPoint by(-int(zoom->pictureSize().width() / 4), 0);
    wt::press(&library, corner);
    for (int i = 1; i <= 4; ++i)
        wt::moveTo(&library, corner + by * i / 4);
    wt::release(&library, corner + by);
    const SLIDE_RECT shown = fractionsIn(zoom, box->clipRect());
    EXPECT_TRUE(near(shown, SLIDE_RECT{0.25f, 0.25f, 0.5f, 0.5f}, 0.01));
    EXPECT_TRUE(enginetest::argsOf("rdVEMediaAddZoom").empty());
    const auto updates = callsOn("rdVEMediaUpdateZoom", T->hMedia());
    ASSERT_GE(updates.size(), 4u);
    EXPECT_EQ(updates.back()[1], handle(z->hZoom()));
    EXPECT_EQ(updates.back()[2], "500000");
    EXPECT_EQ(updates.back()[3], "2000000");
    EXPECT_TRUE(near(rectOf(updates.back()[4]), shown, 1e-4));
    EXPECT_TRUE(near(z->rtZoom(), shown, 1e-4));
    zoom->doneButtonAction();
    VE_COMPOSITION timeline = VEMediaManager::shareVirualVideo().hVirualVideo();
    for (auto [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.9}, {0.5, 0.5}})
        EXPECT_TRUE(isColour(renderedAt(timeline, 1000000, fx, fy), Qt::red)) << fx << " " << fy;
    // Outside the region's time the whole grid shows.
    EXPECT_TRUE(isColour(renderedAt(timeline, 3000000, 0.9, 0.9), Qt::white));
}

TEST_F(RegionEditors, ZoomDoneCancelAndResetHandTheRegionOverAsTheTimelineExpects)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(0.5);
    z->setDurationTime(1.5);
    T->zoomModelArray().append(z);
    T->setSelectedZoom(0);
    Posts posts({"ZoomDoneActionNotification", "ZoomCancelActionNotification", "ZoomCropBoxChangedNotification"});
    QList<bool> seenNeedDisplay;
    QObject timelineStandIn;
    NotificationCenter::defaultCenter().addObserver(&timelineStandIn, QStringLiteral("ZoomDoneActionNotification"),
                                                    [&](const Notification& n) {
        seenNeedDisplay << kfnote::value<VEZoomModelPtr>(n.userInfo, QStringLiteral("zoomModel"))->isNeedDisplay();
    });

    // First done of a new region: the timeline sees the flag off (an add), then it is on.
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    openZoomEditor(m, 1.5f);
    dragBox(&library, zoom->cropBoxView(), {-30, -20});
    zoom->doneButtonAction();
    ASSERT_EQ(posts.count("ZoomDoneActionNotification"), 1);
    const auto& done = posts.got.last().userInfo;
    EXPECT_EQ(kfnote::value<VEZoomModelPtr>(done, QStringLiteral("zoomModel")), z);
    const VEZoomModelPtr origin = kfnote::value<VEZoomModelPtr>(done, QStringLiteral("originZoomModel"));
    ASSERT_TRUE(origin && origin != z);
    EXPECT_TRUE(near(origin->originRtZoom(), SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}));
    EXPECT_FLOAT_EQ(done.value(QStringLiteral("trackSeekTime")).toFloat(), 1.5f);
    EXPECT_TRUE(z->isNeedDisplay());
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged());
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);
    EXPECT_EQ(zoom->parentWidget(), nullptr);
    // Closed: a second done hands nothing over.
    zoom->leaveFor();
    EXPECT_EQ(posts.count("ZoomDoneActionNotification"), 1);

    // Cancel after drags and an unticked check box: both rectangles and the flag
    // of the entry, start and duration untouched.
    const SLIDE_RECT entry = z->originRtZoom(), entryRt = z->rtZoom();
    openZoomEditor(m);
    zoom->aspectRatioButton()->setState(0);
    zoom->maintainAspectRatio();
    EXPECT_TRUE(zoom->cropBoxView()->freedom());
    dragBox(&library, zoom->cropBoxView(), {40, 25});
    EXPECT_FALSE(near(z->originRtZoom(), entry));
    zoom->cancelButtonAction();
    EXPECT_TRUE(near(z->originRtZoom(), entry));
    EXPECT_TRUE(near(z->rtZoom(), entryRt));
    EXPECT_TRUE(z->isAspectRatio());
    EXPECT_DOUBLE_EQ(z->startTime(), 0.5);
    EXPECT_DOUBLE_EQ(z->durationTime(), 1.5);
    EXPECT_EQ(posts.count("ZoomCancelActionNotification"), 1);

    // Reset with the box unticked: ticked, the whole picture at once and 100 ms later.
    openZoomEditor(m);
    zoom->aspectRatioButton()->setState(0);
    zoom->maintainAspectRatio();
    QTest::qWait(150);  // the check box's own later announcement passes
    posts.got.clear();
    zoom->resetButtonAction();
    EXPECT_EQ(zoom->aspectRatioButton()->state(), 1);
    EXPECT_TRUE(z->isAspectRatio());
    EXPECT_TRUE(near(z->originRtZoom(), SLIDE_RECT{0, 0, 1, 1}));
    ASSERT_EQ(posts.count("ZoomCropBoxChangedNotification"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return posts.count("ZoomCropBoxChangedNotification") == 2; }, 10000));
    EXPECT_EQ(posts.got.last().userInfo.value(QStringLiteral("clipFrame")).toRectF(),
              QRectF(QPointF(0, 0), zoom->pictureSize()));
    zoom->doneButtonAction();
    EXPECT_EQ(seenNeedDisplay, (QList<bool>{false, true}));  // a later done records a change
}

// The region's start and length as fields: they show its times, and times typed there
// are its own at once, the engine's as well, kept inside the 4 s clip and at least a
// tenth of a second long; text that is no number leaves a time as it was. "取消" puts
// both back; "确定" hands them over with the region.
TEST_F(RegionEditors, ZoomStartAndLengthFieldsSetTheRegionsTimes)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(0.5);
    z->setDurationTime(1.5);
    T->zoomModelArray().append(z);
    T->setSelectedZoom(0);
    openZoomEditor(m);
    EXPECT_EQ(zoom->startField()->stringValue(), QStringLiteral("0.50"));
    EXPECT_EQ(zoom->lengthField()->stringValue(), QStringLiteral("1.50"));

    struct Case {
        const char *start, *length;
        double wantStart, wantLength;
    } cases[] = {
        {"1", "2", 1, 2},      {"1.25", "9", 1.25, 2.75}, {"x", "1.5", 1.25, 1.5},
        {"-2", "0", 0, 0.1},   {"3.99", "1", 3.9, 0.1},   {"0.5", "", 0.5, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.length);
        Trace trace;
        typeInto(zoom->startField(), &library, QString::fromLatin1(c.start));
        typeInto(zoom->lengthField(), &library, QString::fromLatin1(c.length));
        EXPECT_NEAR(z->startTime(), c.wantStart, 1e-9);
        EXPECT_NEAR(z->durationTime(), c.wantLength, 1e-9);
        EXPECT_EQ(zoom->startField()->stringValue(), QString::number(c.wantStart, 'f', 2));
        EXPECT_EQ(zoom->lengthField()->stringValue(), QString::number(c.wantLength, 'f', 2));
        const auto updates = callsOn("rdVEMediaUpdateZoom", T->hMedia());
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back()[2], std::to_string(std::llround(c.wantStart * 1e6)));
        EXPECT_EQ(updates.back()[3], std::to_string(std::llround(c.wantLength * 1e6)));
    }
    zoom->cancelButtonAction();
    EXPECT_DOUBLE_EQ(z->startTime(), 0.5);
    EXPECT_DOUBLE_EQ(z->durationTime(), 1.5);

    Posts posts({"ZoomDoneActionNotification"});
    openZoomEditor(m);
    EXPECT_EQ(zoom->startField()->stringValue(), QStringLiteral("0.50"));
    typeInto(zoom->startField(), &library, QStringLiteral("2"));
    zoom->doneButtonAction();
    ASSERT_EQ(posts.count("ZoomDoneActionNotification"), 1);
    const auto& done = posts.got.last().userInfo;
    EXPECT_DOUBLE_EQ(kfnote::value<VEZoomModelPtr>(done, QStringLiteral("zoomModel"))->startTime(), 2);
    EXPECT_DOUBLE_EQ(kfnote::value<VEZoomModelPtr>(done, QStringLiteral("originZoomModel"))->startTime(), 0.5);
    EXPECT_DOUBLE_EQ(z->durationTime(), 1.5);
}

TEST_F(RegionEditors, ZoomEditorOpenedWithoutARegionEditsNothing)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    // First a clip with a region, so the editor has held one.
    auto first = timelineClip(video, {160, 90});
    auto z = std::make_shared<VEZoomModel>();
    first->media()->zoomModelArray().append(z);
    first->media()->setSelectedZoom(0);
    openZoomEditor(first);
    zoom->doneButtonAction();
    const SLIDE_RECT kept = z->originRtZoom();

    for (int64_t selected : {int64_t(-1), int64_t(3)}) {
        auto m = timelineClip(video, {160, 90});
        m->media()->zoomModelArray().append(std::make_shared<VEZoomModel>());
        m->media()->setSelectedZoom(selected);
        Posts posts({"ZoomDoneActionNotification", "ZoomCancelActionNotification", "ZoomCropBoxChangedNotification"});
        openZoomEditor(m);
        EXPECT_EQ(zoom->zoomModel(), nullptr);
        EXPECT_FALSE(zoom->cropBoxView()->isVisible());
        zoom->resetButtonAction();
        zoom->doneButtonAction();
        openZoomEditor(m);
        zoom->cancelButtonAction();
        QTest::qWait(150);
        EXPECT_TRUE(posts.got.isEmpty()) << posts.names().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(near(z->originRtZoom(), kept));
        EXPECT_FALSE(m->media()->zoomModelArray()[0]->isNeedDisplay());
    }
}

// ---- mosaic and logo-removal regions ---------------------------------------------------------------------

TEST_F(RegionEditors, MosaicOpeningAnnouncesEachRegionAndSelectsTheLastLogoRegion)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    T->setMosaicModelArray({mosaicAt({0.05f, 0.05f, 0.25f, 0.25f}), mosaicAt({0.7f, 0.05f, 0.95f, 0.3f})});
    T->setDeLogoModelArray({deLogoAt({0.05f, 0.65f, 0.3f, 0.95f})});
    T->setSelectedMosaic(1);
    Posts posts({"MosaicAddActionNotification", "DeLogoAddActionNotification"});
    Trace trace;
    openMosaicEditor(m);
    EXPECT_EQ(posts.names(), (QStringList{QStringLiteral("MosaicAddActionNotification"),
                                          QStringLiteral("MosaicAddActionNotification"),
                                          QStringLiteral("DeLogoAddActionNotification")}));
    EXPECT_EQ(T->selectedDeLogo(), 0);
    EXPECT_EQ(T->selectedMosaic(), -1);
    expectInStep(T, "opened");
    EXPECT_FALSE(mosaic->deLogoItemArray()[0]->isCenterTransparent());
    EXPECT_EQ(callsOn("rdVEMediaAddMosaic", T->hMedia()).size(), 2u);
    EXPECT_EQ(callsOn("rdVEMediaAddDeLogo", T->hMedia()).size(), 1u);
    for (KFMosaicItem* i : mosaic->mosaicItemArray() + mosaic->deLogoItemArray())
        EXPECT_TRUE(i->freedom());
}

TEST_F(RegionEditors, MosaicSelectionStaysLastThroughAddsPressesDragsAndDeletes)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    T->setMosaicModelArray({mosaicAt({0.05f, 0.05f, 0.25f, 0.25f}), mosaicAt({0.7f, 0.05f, 0.95f, 0.3f})});
    T->setDeLogoModelArray({deLogoAt({0.05f, 0.65f, 0.3f, 0.95f})});
    openMosaicEditor(m);
    Posts posts({"MosaicCropBoxChangedNotification", "MosaicDeleteActionNotification", "MosaicAddActionNotification",
                 "DeLogoAddActionNotification"});

    enum Op { AddMosaic, AddDeLogo, PressMosaic, PressDeLogo, Drag, Delete };
    struct Step {
        Op op;
        int index;             // the box pressed
        const char* kind;      // "regionKind" of a drag or delete (nullptr: nothing posted)
        int mosaics, deLogos;  // regions left
    };
    const Step steps[] = {
        {PressMosaic, 0, nullptr, 2, 1},   // the first mosaic box moves to the end
        {Drag, 0, "mosaic", 2, 1},
        {AddDeLogo, 0, nullptr, 2, 2},
        {Drag, 0, "deLogo", 2, 2},
        {PressDeLogo, 0, nullptr, 2, 2},   // the entry's logo box, not last
        {Delete, 0, "deLogo", 2, 1},
        {Delete, 0, "deLogo", 2, 0},       // the only logo region: the last mosaic box is selected
        {PressMosaic, 0, nullptr, 2, 0},
        {AddMosaic, 0, nullptr, 3, 0},
        {Delete, 0, "mosaic", 2, 0},
        {Delete, 0, "mosaic", 1, 0},
        {Delete, 0, "mosaic", 0, 0},
        {Delete, 0, nullptr, 0, 0},        // nothing left: nothing posted
    };
    int i = 0;
    for (const Step& s : steps) {
        const std::string label = "step " + std::to_string(i++);
        posts.got.clear();
        const auto pressed = s.op == PressMosaic ? mosaic->mosaicItemArray().value(s.index)
                             : s.op == PressDeLogo ? mosaic->deLogoItemArray().value(s.index)
                                                   : nullptr;
        const SLIDE_RECT before = pressed ? fractionsIn(mosaic, pressed->clipRect()) : SLIDE_RECT{};
        switch (s.op) {
        case AddMosaic:
            wt::click(mosaic->addMosaicButton());
            break;
        case AddDeLogo:
            wt::click(mosaic->addDeLogoButton());
            break;
        case PressMosaic:
        case PressDeLogo:
            wt::click(&library, pressed->mapTo(&library, pressed->rect().center()));
            break;
        case Drag: {
            const bool logo = T->selectedDeLogo() >= 0;
            dragBox(&library, logo ? mosaic->deLogoItemArray().last() : mosaic->mosaicItemArray().last(), {15, 10});
            break;
        }
        case Delete:
            wt::click(mosaic->deleteButton());
            break;
        }
        expectInStep(T, label);
        EXPECT_EQ(T->mosaicModelArray().size(), s.mosaics) << label;
        EXPECT_EQ(T->deLogoModelArray().size(), s.deLogos) << label;
        if (pressed) {
            // The pressed box is now the last one, over the same rectangle.
            const auto& list = s.op == PressMosaic ? mosaic->mosaicItemArray() : mosaic->deLogoItemArray();
            EXPECT_EQ(list.last(), pressed) << label;
            EXPECT_TRUE(near(fractionsIn(mosaic, pressed->clipRect()), before)) << label;
        }
        if (s.op == Drag || s.op == Delete) {
            const char* name = s.op == Drag ? "MosaicCropBoxChangedNotification" : "MosaicDeleteActionNotification";
            if (!s.kind) {
                EXPECT_TRUE(posts.got.isEmpty()) << label;
                continue;
            }
            ASSERT_GE(posts.count(name), 1) << label;
            for (const Notification& n : posts.got)
                EXPECT_EQ(n.userInfo.value(QStringLiteral("regionKind")).toString(), QString::fromLatin1(s.kind)) << label;
        }
    }
    // A new region of either kind covers the middle of the picture, drawn selected.
    wt::click(mosaic->addDeLogoButton());
    EXPECT_TRUE(near(T->deLogoModelArray().last()->originRtDeLogo(), SLIDE_RECT{0.35f, 0.35f, 0.65f, 0.65f}));
    expectInStep(T, "added last");
}

TEST_F(RegionEditors, MosaicCancelRestoresTheEntryRegionsAndDoneMarksTheProject)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    const QList<SLIDE_RECT> mosaics{{0.05f, 0.05f, 0.25f, 0.25f}, {0.7f, 0.05f, 0.95f, 0.3f}};
    const SLIDE_RECT logo{0.05f, 0.65f, 0.3f, 0.95f};
    T->setMosaicModelArray({mosaicAt(mosaics[0]), mosaicAt(mosaics[1])});
    T->setDeLogoModelArray({deLogoAt(logo)});
    openMosaicEditor(m);
    wt::click(mosaic->addMosaicButton());
    wt::click(&library, mosaic->mosaicItemArray()[0]->mapTo(&library, mosaic->mosaicItemArray()[0]->rect().center()));
    dragBox(&library, mosaic->mosaicItemArray().last(), {20, 20});
    wt::click(mosaic->deleteButton());
    wt::click(mosaic->addDeLogoButton());
    ASSERT_EQ(T->mosaicModelArray().size(), 2);

    Trace trace;
    wt::click(mosaic->cancelButton());
    EXPECT_EQ(mosaic->parentWidget(), nullptr);
    ASSERT_EQ(T->mosaicModelArray().size(), 2);
    ASSERT_EQ(T->deLogoModelArray().size(), 1);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(near(T->mosaicModelArray()[k]->originRtMosaic(), mosaics[k])) << k;
    EXPECT_TRUE(near(T->deLogoModelArray()[0]->originRtDeLogo(), logo));
    EXPECT_EQ(T->selectedDeLogo(), 0);
    EXPECT_EQ(T->selectedMosaic(), -1);
    // The timeline clip holds exactly them again: cleared, then each added in order.
    const auto calls = enginetest::calls();
    const auto cleared = std::find(calls.begin(), calls.end(), "rdVEMediaClearMosaic");
    ASSERT_NE(cleared, calls.end());
    const auto readded = callsOn("rdVEMediaAddMosaic", T->hMedia());
    ASSERT_EQ(readded.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(near(rectOf(readded[size_t(k)][1]), mosaics[k])) << k;
    ASSERT_EQ(callsOn("rdVEMediaAddDeLogo", T->hMedia()).size(), 1u);
    EXPECT_TRUE(near(rectOf(callsOn("rdVEMediaAddDeLogo", T->hMedia())[0][1]), logo));
    for (const auto& r : T->mosaicModelArray())
        EXPECT_TRUE(r->hMosaic());

    // After a save, an added region kept by done makes the project ask on closing.
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    Posts posts({"MosaicDoneActionNotification"});
    openMosaicEditor(m);
    wt::click(mosaic->addMosaicButton());
    wt::click(mosaic->doneButton());
    ASSERT_EQ(posts.count("MosaicDoneActionNotification"), 1);
    const VEMediaPtr origin = kfnote::value<VEMediaPtr>(posts.got[0].userInfo, QStringLiteral("originMedia"));
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->mosaicModelArray().size(), 2);
    EXPECT_EQ(T->mosaicModelArray().size(), 3);
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged());
    mosaic->leaveFor();  // closed already: nothing more
    EXPECT_EQ(posts.count("MosaicDoneActionNotification"), 1);
}

TEST_F(RegionEditors, RenderedFrameIsPixelatedAndFilledOnlyWhereTheBoxesWereDrawn)
{
    QTemporaryDir tmp;
    auto m = timelineClip(detailPicture(tmp), {160, 90});
    const VEMediaPtr T = m->media();
    openMosaicEditor(m);
    // A mosaic box moved up and left, and a logo box over the right red block.
    wt::click(mosaic->addMosaicButton());
    const QSizeF pic = mosaic->pictureSize();
    dragBox(&library, mosaic->mosaicItemArray().last(), {-int(pic.width() * 0.25), -int(pic.height() * 0.25)});
    wt::click(mosaic->addDeLogoButton());
    dragBox(&library, mosaic->deLogoItemArray().last(), {int(pic.width() * 0.3), int(pic.height() * 0.25)});
    wt::click(mosaic->doneButton());
    const SLIDE_RECT mr = T->mosaicModelArray()[0]->rtMosaic();
    const SLIDE_RECT dr = T->deLogoModelArray()[0]->rtDeLogo();
    // The regions are where the boxes were dropped.
    EXPECT_TRUE(near(mr, SLIDE_RECT{0.1f, 0.1f, 0.4f, 0.4f}, 0.02));
    EXPECT_TRUE(near(dr, SLIDE_RECT{0.65f, 0.6f, 0.95f, 0.9f}, 0.02));

    constexpr int W = 160, H = 90;
    std::vector<uint8_t> bgra(size_t(W * H * 4));
    ASSERT_GE(rdve::testing::renderFrame(VEMediaManager::shareVirualVideo().hVirualVideo(), 500000, W, H, bgra.data()), 0);
    auto at = [&](int x, int y) {
        const size_t i = size_t((y * W + x) * 4);
        return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
    };
    auto inside = [](const SLIDE_RECT& r, int x, int y, int margin) {
        return x >= r.left * W + margin && x < r.right * W - margin && y >= r.top * H + margin && y < r.bottom * H - margin;
    };
    auto near2 = [](const SLIDE_RECT& r, int x, int y) {
        return x >= r.left * W - 10 && x < r.right * W + 10 && y >= r.top * H - 10 && y < r.bottom * H + 10;
    };
    // The checkerboard keeps its detail away from the regions and loses it in the mosaic
    // (its cells at this size are the export's scaled down: a few pixels).
    int sharpOutside = 0, checkedOutside = 0, flatInside = 0, checkedInside = 0;
    for (int y = 2; y < 58; y += 4)
        for (int x = 2; x < W - 4; x += 4) {
            const int step = std::abs(at(x, y).lightness() - at(x + 1, y).lightness());
            if (inside(mr, x, y, 8) && inside(mr, x + 1, y, 8)) {
                ++checkedInside;
                flatInside += step < 60 ? 1 : 0;
            } else if (!near2(mr, x, y) && !near2(dr, x, y)) {
                ++checkedOutside;
                sharpOutside += step > 150 ? 1 : 0;
            }
        }
    ASSERT_GT(checkedInside, 10);
    ASSERT_GT(checkedOutside, 50);
    EXPECT_GE(flatInside, checkedInside * 9 / 10);
    EXPECT_GE(sharpOutside, checkedOutside * 9 / 10);
    // The red block under the logo box is filled in; the other one stays.
    EXPECT_FALSE(isColour(at(120, 67), Qt::red));
    EXPECT_TRUE(isColour(at(20, 67), Qt::red));
}
