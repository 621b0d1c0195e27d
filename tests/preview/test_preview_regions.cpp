// Crop, zoom-region and mosaic editing of a clip alone on the preview: the
// editors' notifications reach the item composition and the timeline clip.
#include "RegionsFixture.h"

// ---- crop ----------------------------------------------------------------------------------------

TEST_F(Regions, CropRectangleFollowsTheTurnAndFitsThePicture)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    // Each row holds the clip's state, the box the editor reports and what the clip must hold
    // afterwards. The first four rows repeat one box under the four turns: only the clip rectangle
    // may differ between them, while origin and show stay the same.
    struct Case {
        int64_t rotate;
        bool pip;
        // The frame is in pixels of this editor picture, and dividing by its size gives the origin
        // rectangle as left, top, right, bottom. With {10, 20, 40, 40} on 100 x 100 that is
        // 10/100, 20/100, (10+40)/100 and (20+40)/100.
        QSizeF editor;
        QRectF frame;
        // The origin is the box as the user sees it; the clip is the same box in the coordinates
        // of the unturned picture. From {0.1, 0.2, 0.5, 0.6}, a turn of 90 takes 1-bottom, left,
        // 1-top, right and gives {0.4, 0.1, 0.8, 0.5}; 180 takes 1-right, 1-bottom, 1-left, 1-top;
        // 270 takes top, 1-right, bottom, 1-left and gives {0.2, 0.5, 0.6, 0.9}.
        SLIDE_RECT origin, clip, show;
        // A negative value means that the row states no exact zoom factor: the check below then
        // asks only for a finite number above zero. The rows turned by 90 and 270 use this.
        float scale;
    };
    // The cropped picture is fitted into the frame whatever its place before; the
    // zoom factor is that of a fitted picture (0.5 on a picture-in-picture track).
    const Case cases[] = {
        {0, false, {100, 100}, {10, 20, 40, 40}, {0.1f, 0.2f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.5f, 0.6f},
         {0.21875f, 0, 0.78125f, 1}, 1.0f},
        {90, false, {100, 100}, {10, 20, 40, 40}, {0.1f, 0.2f, 0.5f, 0.6f}, {0.4f, 0.1f, 0.8f, 0.5f},
         {0.21875f, 0, 0.78125f, 1}, -1},
        {180, false, {100, 100}, {10, 20, 40, 40}, {0.1f, 0.2f, 0.5f, 0.6f}, {0.5f, 0.4f, 0.9f, 0.8f},
         {0.21875f, 0, 0.78125f, 1}, 1.0f},
        {270, false, {100, 100}, {10, 20, 40, 40}, {0.1f, 0.2f, 0.5f, 0.6f}, {0.2f, 0.5f, 0.6f, 0.9f},
         {0.21875f, 0, 0.78125f, 1}, -1},
        {0, false, {640, 360}, {64, 36, 320, 180}, {0.1f, 0.1f, 0.6f, 0.6f}, {0.1f, 0.1f, 0.6f, 0.6f},
         {0, 0, 1, 1}, 1.0f},
        {0, false, {640, 360}, {160, 20, 320, 320}, {0.25f, 20.f / 360, 0.75f, 340.f / 360},
         {0.25f, 20.f / 360, 0.75f, 340.f / 360}, {0.21875f, 0, 0.78125f, 1}, 1.0f},
        {0, true, {640, 360}, {160, 20, 320, 320}, {0.25f, 20.f / 360, 0.75f, 340.f / 360},
         {0.25f, 20.f / 360, 0.75f, 340.f / 360}, {0.359375f, 0.25f, 0.640625f, 0.75f}, 0.5f},
        {180, true, {100, 100}, {10, 20, 40, 40}, {0.1f, 0.2f, 0.5f, 0.6f}, {0.5f, 0.4f, 0.9f, 0.8f},
         {0.359375f, 0.25f, 0.640625f, 0.75f}, 0.5f},
    };
    for (const Case& c : cases) {
        auto m = timelineClip(video, {160, 90});
        const VEMediaPtr T = m->media();
        T->setVideoRotate(c.rotate);
        T->setIsInPIP(c.pip);
        // No row expects 3, so an exact scale check can only pass if the box change itself writes
        // a new factor.
        T->setScale(3.0f);
        openCrop(m);
        ASSERT_TRUE(itemHandle()) << c.rotate;
        // Tracing begins after the editor is open, so the counts of one below belong to the box
        // change and not to the opening.
        Trace trace;
        post("TailorCropBoxChangedNotification", boxChange(T, c.editor, c.frame));
        EXPECT_TRUE(near(T->originClipRect(), c.origin)) << c.rotate;
        EXPECT_TRUE(near(T->clipRect(), c.clip)) << c.rotate;
        // The fit goes by the shape of the box in the editor. A square box in the 160 x 90 frame
        // becomes 90 x 90, which is 90/160 = 0.5625 of the width, centred from 0.21875 to 0.78125
        // at full height. On a picture-in-picture track both sides are halved: 0.28125 wide from
        // 0.359375, and 0.5 high from 0.25.
        EXPECT_TRUE(near(T->showRect(), c.show)) << c.rotate;
        if (c.scale > 0)
            EXPECT_NEAR(T->scale(), c.scale, 1e-5) << c.rotate;
        else
            EXPECT_TRUE(std::isfinite(T->scale()) && T->scale() > 0) << c.rotate;
        // Both compositions get the crop.
        ASSERT_EQ(callsOn("rdVESetMediaClip", itemHandle()).size(), 1u);
        // The assertion on the count must come first, because the next line reads element 0 of the
        // same list. Exactly one call also rules out a change that is applied twice.
        ASSERT_EQ(callsOn("rdVESetMediaClip", T->hMedia()).size(), 1u);
        EXPECT_TRUE(near(rectOf(callsOn("rdVESetMediaClip", T->hMedia())[0][1]), c.clip));
        EXPECT_TRUE(near(rectOf(callsOn("rdVESetMediaShowRect", itemHandle()).back()[1]), c.show));
        // Each row ends its editing session here, so the next clip is opened from the timeline
        // state and not on top of a crop still in progress.
        post("TailorCancelActionNotification", withMedia(T));
    }
}

TEST_F(Regions, DoneGivesTheTimelineThePictureTheEditorShowed)
{
    // Four coloured quarters, placed by the user in a corner of the picture (or
    // whole), cropped to their red quarter: while the editor is open the item preview
    // shows red filling the frame as fitted; after done the timeline shows the same
    // picture, not the red quarter left small where it was. A box left whole leaves
    // the clip where it was, in the editor as after it.
    const QString grid = colourGrid(dir);
    // A row gives the clip's place before the crop and the colour expected at one telling spot.
    // That spot separates a picture fitted to the centre from one left in its corner.
    struct Case {
        const char* what;
        bool pip;
        SLIDE_RECT placed;
        QRectF box;  // on the editor's 160 x 90 picture
        Qt::GlobalColor upperLeft;  // at (0.3, 0.4) of the picture
    };
    // The quarter becomes {0, 0, 0.5, 0.5} and keeps the 16:9 shape of the frame. Fitted, it fills
    // the whole frame on the main track and {0.25, 0.25, 0.75, 0.75} on a picture-in-picture
    // track.
    const QRectF redQuarter(0, 0, 80, 45), whole(0, 0, 160, 90);
    const Case cases[] = {
        {"main track, whole picture", false, {0, 0, 1, 1}, redQuarter, Qt::red},
        {"main track, moved to a corner", false, {0.5f, 0.5f, 1, 1}, redQuarter, Qt::red},
        {"picture in picture in a corner", true, {0.5f, 0.5f, 1, 1}, redQuarter, Qt::red},
        {"picture in picture, box left whole", true, {0.5f, 0.5f, 1, 1}, whole, Qt::black},
    };
    VE_COMPOSITION timeline = VEMediaManager::shareVirualVideo().hVirualVideo();
    // The order matters: the first two spots are checked by index against a fixed colour. With the
    // box left whole in {0.5, 0.5, 1, 1}, the spot (0.6, 0.6) falls at (0.2, 0.2) of the grid and
    // is red, while (0.3, 0.4) lies outside the clip and is black. The other spots probe the
    // borders and corners.
    const std::pair<double, double> spots[] = {{0.6, 0.6}, {0.3, 0.4}, {0.7, 0.6}, {0.05, 0.5}, {0.95, 0.5},
                                               {0.5, 0.05}, {0.5, 0.95}, {0.2, 0.2}, {0.8, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rdVEClearScenes(timeline);  // the clip of the case before
        auto m = timelineClip(grid, {160, 90});
        const VEMediaPtr T = m->media();
        T->setIsInPIP(c.pip);
        T->setShowRect(c.placed);
        openCrop(m);
        ASSERT_TRUE(itemHandle());
        post("TailorCropBoxChangedNotification", boxChange(T, {160, 90}, c.box));
        VE_COMPOSITION item = canvas->previewVirualVideo()->hVirualVideo();
        // The colours have to be taken before the done notification, since they are the reference
        // for what the timeline must show once the editor has closed.
        std::vector<QColor> editing;
        for (const auto& [x, y] : spots)
            editing.push_back(renderedAt(item, 500000, x, y));
        EXPECT_TRUE(isColour(editing[0], Qt::red));
        EXPECT_TRUE(isColour(editing[1], c.upperLeft));
        post("TailorDoneActionNotification", withMedia(T));
        // The same spots are read from the timeline composition. The three channel differences are
        // added up and may reach 39, which leaves room for small rendering differences but not for
        // a swap between red, white and black.
        for (size_t i = 0; i < std::size(spots); ++i) {
            const QColor after = renderedAt(timeline, 500000, spots[i].first, spots[i].second);
            EXPECT_LT(std::abs(after.red() - editing[i].red()) + std::abs(after.green() - editing[i].green()) +
                          std::abs(after.blue() - editing[i].blue()),
                      40)
                << spots[i].first << ", " << spots[i].second;
        }
    }
}

TEST_F(Regions, CropIsShownByBothCompositionsAndCancelReturns)
{
    const QString grid = colourGrid(dir);
    auto m = timelineClip(grid, {160, 90});
    const VEMediaPtr T = m->media();
    openCrop(m);
    VE_COMPOSITION item = canvas->previewVirualVideo()->hVirualVideo();
    VE_COMPOSITION timeline = VEMediaManager::shareVirualVideo().hVirualVideo();
    // While the crop editor is open the canvas shows the item composition, so the track picture
    // must be hidden until cancel brings it back.
    EXPECT_FALSE(canvas->showsTrackPicture());
    // Uncropped: all four quarters.
    EXPECT_TRUE(isColour(renderedAt(item, 500000, 0.25, 0.25), Qt::red));
    EXPECT_TRUE(isColour(renderedAt(item, 500000, 0.75, 0.75), Qt::white));

    // The top left quarter: red everywhere, in the item and on the timeline.
    post("TailorCropBoxChangedNotification", boxChange(T, {160, 90}, {0, 0, 80, 45}));
    for (VE_COMPOSITION c : {item, timeline}) {
        // The points lie close to all four corners as well as in the middle. The cropped quarter
        // has the frame's own shape and must fill it, so a bar at an edge or a remainder of
        // another quarter would show up here.
        for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}})
            EXPECT_TRUE(isColour(renderedAt(c, 500000, fx, fy), Qt::red)) << fx << "," << fy;
    }
    // The picture on screen follows: the item view shows the red crop once refreshed.
    auto shownCentre = [&] {
        // The sample is taken at three quarters of the width and height, where the uncropped grid
        // is white. Red there can therefore only come from the crop; a sample in the upper left
        // would be red before it too.
        const QImage shot = canvas->previewVideoView()->grab().toImage();
        return shot.pixelColor(shot.width() * 3 / 4, shot.height() * 3 / 4);
    };
    // The view repaints some time after the notification, so the test polls for up to ten seconds
    // instead of grabbing once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return isColour(shownCentre(), Qt::red); }, 10000));
    // Pictures are saved only when the environment variable names a folder. No check depends on
    // them.
    if (const QByteArray out = qgetenv("RW_SHOT_DIR"); !out.isEmpty())
        window.grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("crop-item.png")));

    // The editor position seeks the item.
    Trace trace;
    // The editor sends its position in seconds and the engine is given microseconds, so 2.5 must
    // arrive as 2500000. The list is asserted to be non-empty before its first call is read.
    post("TailorTimeLineChangedNotification",
         {{QStringLiteral("materialModel"), QVariant::fromValue(m)}, {QStringLiteral("seekTime"), 2.5}});
    ASSERT_FALSE(callsOn("rdVEPreviewSeek", item).empty());
    EXPECT_EQ(callsOn("rdVEPreviewSeek", item).front()[1], "2500000");

    // Cancel: the editor has put the clip's crop back; the timeline picture shows it whole.
    T->setOriginClipRect(SLIDE_RECT{0, 0, 1, 1});
    T->setClipRect(SLIDE_RECT{0, 0, 1, 1});
    // The test plays the editor's part here, which includes handing the restored rectangle to the
    // engine. This has to follow setClipRect, because the value passed is read back from the clip.
    rdVESetMediaClip(T->hMedia(), T->clipRect());
    T->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    post("TailorCancelActionNotification", withMedia(T, 1.0));
    EXPECT_TRUE(canvas->showsTrackPicture());
    EXPECT_TRUE(hub->toolView()->isTrack());
    EXPECT_EQ(canvas->media(), T);
    // This reads the track view, not the item view used above, and takes the spot as fractions so
    // that two quarters can be compared.
    auto shownTimeline = [&](double fx, double fy) {
        const QImage shot = canvas->trackVideoView()->grab().toImage();
        return shot.pixelColor(int(shot.width() * fx), int(shot.height() * fy));
    };
    // White is waited for first because it appears only once the crop is gone. The red spot looks
    // the same cropped or whole, so alone it would prove nothing; both together show the full
    // grid.
    EXPECT_TRUE(QTest::qWaitFor([&] { return isColour(shownTimeline(0.75, 0.75), Qt::white); }, 10000));
    EXPECT_TRUE(isColour(shownTimeline(0.25, 0.25), Qt::red));
    if (const QByteArray out = qgetenv("RW_SHOT_DIR"); !out.isEmpty())
        window.grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("crop-cancelled.png")));
}

TEST_F(Regions, CropWithoutAPictureDividesNothingByZero)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    T->setVideoRotate(90);
    // The turn and the empty size together put a zero in the place of the picture's width and
    // height, which a fit or zoom calculation would otherwise divide by.
    T->setMediaSize(QSizeF(0, 0));
    T->setScale(0.8f);
    openCrop(m);
    // An editor picture without area changes nothing.
    post("TailorCropBoxChangedNotification", boxChange(T, {0, 0}, {0, 0, 10, 10}));
    // The box has an area but the editor picture has none, so 10/0 would give infinity. The
    // rectangle staying whole shows that such a change is dropped before the division.
    EXPECT_TRUE(near(T->originClipRect(), SLIDE_RECT{0, 0, 1, 1}));
    // A clip without a known size keeps a finite zoom factor.
    post("TailorCropBoxChangedNotification", boxChange(T, {100, 100}, {10, 20, 40, 40}));
    // isfinite rejects both infinity and NaN. The exact factor is left open, since a clip of
    // unknown size has no fitted value to compare with.
    EXPECT_TRUE(std::isfinite(T->scale()));
    EXPECT_TRUE(std::isfinite(T->clipRect().left));
    // Cancel without a change still shows the timeline.
    post("TailorCancelActionNotification", withMedia(T));
    EXPECT_TRUE(canvas->showsTrackPicture());
}

// ---- zoom regions ----------------------------------------------------------------------------------

TEST_F(Regions, ZoomRegionWithinTheCropReachesTheTimelineOnceThenUpdates)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    // A crop that is not the whole picture is needed here: with {0, 0, 1, 1} a region mapped into
    // the crop and one left unmapped would be equal.
    T->setOriginClipRect(SLIDE_RECT{0.1f, 0.1f, 0.6f, 0.6f});
    T->setClipRect(SLIDE_RECT{0.1f, 0.1f, 0.6f, 0.6f});
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(2.0);
    z->setDurationTime(1.5);
    T->zoomModelArray().append(z);
    T->setSelectedZoom(0);

    Trace trace;
    openZoom(m);
    ASSERT_EQ(callsOn("rdVESetMediaClip", itemHandle()).size(), 1u);
    // The region is placed inside the crop, which starts at 0.1 and is 0.5 wide. A region from
    // 0.25 to 0.75 becomes 0.1 + 0.25 * 0.5 = 0.225 and 0.1 + 0.75 * 0.5 = 0.475 on both axes.
    EXPECT_TRUE(near(rectOf(callsOn("rdVESetMediaClip", itemHandle())[0][1]), SLIDE_RECT{0.225f, 0.225f, 0.475f, 0.475f}));
    const auto added = callsOn("rdVEMediaAddZoom", T->hMedia());
    ASSERT_EQ(added.size(), 1u);
    // Start and duration are seconds in the model and microseconds in the engine: 2.0 becomes
    // 2000000 and 1.5 becomes 1500000.
    EXPECT_EQ(added[0][1], "2000000");
    EXPECT_EQ(added[0][2], "1500000");
    ASSERT_TRUE(z->hZoom());

    // Opening the editor has already added the region once. Clearing the trace makes a second add
    // visible, which would put the same zoom on the timeline twice.
    rdve::testing::clearTrace();
    post("ZoomCropBoxChangedNotification", boxChange(T, {640, 360}, {270, 0, 100, 100}));
    EXPECT_TRUE(enginetest::argsOf("rdVEMediaAddZoom").empty());
    const auto updated = callsOn("rdVEMediaUpdateZoom", T->hMedia());
    ASSERT_EQ(updated.size(), 1u);
    // The update must name the handle kept from the add, because that is how the engine finds the
    // region to change.
    EXPECT_EQ(updated[0][1], handle(z->hZoom()));
    EXPECT_EQ(updated[0][2], "2000000");
    EXPECT_EQ(updated[0][3], "1500000");
    EXPECT_FLOAT_EQ(canvas->previewMedia()->point_x(), 140.0f);
    EXPECT_FLOAT_EQ(canvas->previewMedia()->point_y(), 0.0f);
    // The stored origin is relative to the editor picture: 270/640 to (270+100)/640 across and 0
    // to 100/360 down. The crop plays no part in it.
    EXPECT_TRUE(near(z->originRtZoom(), SLIDE_RECT{270.f / 640, 0, 370.f / 640, 100.f / 360}));

    // Cancel: the editor put the region back; the engine gets it again.
    z->setOriginRtZoom(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f});
    z->setRtZoom(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f});
    rdve::testing::clearTrace();
    post("ZoomCancelActionNotification", withMedia(T));
    EXPECT_TRUE(canvas->showsTrackPicture());
    ASSERT_EQ(callsOn("rdVEMediaUpdateZoom", T->hMedia()).size(), 1u);
    EXPECT_TRUE(near(rectOf(callsOn("rdVEMediaUpdateZoom", T->hMedia())[0][4]), SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}));
}

TEST_F(Regions, NoSelectedZoomRegionMeansNothingButTheWayBack)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    // Both kinds of invalid index are tried: -1 for no selection, and 1, which lies just past the
    // end of a list that holds one region.
    for (int64_t selected : {int64_t(-1), int64_t(1)}) {
        auto m = timelineClip(video, {160, 90});
        const VEMediaPtr T = m->media();
        T->zoomModelArray().append(std::make_shared<VEZoomModel>());
        T->setSelectedZoom(selected);
        Trace trace;
        openZoom(m);
        post("ZoomCropBoxChangedNotification", boxChange(T, {640, 360}, {0, 0, 100, 100}));
        post("ZoomAddToVideoNotification", withMedia(T));
        // These lookups are not limited to one media handle, so a call on the item copy would be
        // caught as well as one on the timeline clip.
        for (const char* fn : {"rdVESetMediaClip", "rdVEMediaAddZoom", "rdVEMediaUpdateZoom"})
            EXPECT_TRUE(enginetest::argsOf(fn).empty()) << fn << " " << selected;
        post("ZoomCancelActionNotification", withMedia(T));
        EXPECT_TRUE(canvas->showsTrackPicture());
        EXPECT_TRUE(enginetest::argsOf("rdVEMediaUpdateZoom").empty());
    }
}

// ---- mosaic and logo-removal regions -----------------------------------------------------------------

namespace {

// As the mosaic editor does while it sets up: one add per stored region, that region selected.
void addStoredRegions(const VEMediaPtr& T)
{
    // The add notification acts on the selected region, so each region has to be selected before
    // its post. The selection is left on the last region added; callers that depend on it set it
    // again afterwards.
    for (qsizetype i = 0; i < T->mosaicModelArray().size(); ++i) {
        T->setSelectedMosaic(i);
        T->setSelectedDeLogo(-1);
        post("MosaicAddActionNotification", withMedia(T));
    }
    for (qsizetype i = 0; i < T->deLogoModelArray().size(); ++i) {
        // One selection is cleared whenever the other is set, so an add never finds a mosaic and a
        // logo region selected together.
        T->setSelectedMosaic(-1);
        T->setSelectedDeLogo(i);
        post("DeLogoAddActionNotification", withMedia(T));
    }
}

} // namespace

TEST_F(Regions, MosaicEditingPutsEveryRegionOnBothMediaAndCancelRebuildsTheClip)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    T->setVideoRotate(90);
    T->setMosaicModelArray({mosaicAt({0.1f, 0.1f, 0.2f, 0.2f}), mosaicAt({0.3f, 0.3f, 0.4f, 0.4f})});
    T->setDeLogoModelArray({deLogoAt({0.6f, 0.6f, 0.8f, 0.8f})});
    // The regions as the timeline composition holds them before the editor opens.
    for (const auto& r : T->mosaicModelArray())
        r->setHMosaic(rdVEMediaAddMosaic(T->hMedia(), r->rtMosaic()));
    T->deLogoModelArray()[0]->setHDeLogo(rdVEMediaAddDeLogo(T->hMedia(), T->deLogoModelArray()[0]->rtDeLogo()));
    // Kept to show later that opening the editor replaced the timeline's region and did not go on
    // using the earlier one.
    const VE_REGION oldHandle = T->mosaicModelArray()[0]->hMosaic();

    Trace trace;
    openMosaic(m);
    // Opening must empty both media once, because the editor then adds each stored region again.
    // Without the clearing, the timeline clip would hold its three regions twice.
    for (VE_MEDIA h : {itemHandle(), T->hMedia()}) {
        EXPECT_EQ(callsOn("rdVEMediaClearMosaic", h).size(), 1u);
        EXPECT_EQ(callsOn("rdVEMediaClearDeLogo", h).size(), 1u);
    }
    addStoredRegions(T);
    for (VE_MEDIA h : {itemHandle(), T->hMedia()}) {
        EXPECT_EQ(callsOn("rdVEMediaAddMosaic", h).size(), 2u);
        EXPECT_EQ(callsOn("rdVEMediaAddDeLogo", h).size(), 1u);
    }
    // A region carries two handles: hMosaic for the timeline clip and preMosaic for the item copy.
    // Both must be set, or a later move or delete would reach just one of the compositions.
    for (const auto& r : T->mosaicModelArray())
        EXPECT_TRUE(r->hMosaic() && r->preMosaic());
    EXPECT_NE(T->mosaicModelArray()[0]->hMosaic(), oldHandle);
    EXPECT_TRUE(T->deLogoModelArray()[0]->hDeLogo() && T->deLogoModelArray()[0]->preDeLogo());

    // A move on a clip turned by 90 degrees.
    T->setSelectedMosaic(1);
    T->setSelectedDeLogo(-1);
    rdve::testing::clearTrace();
    post("MosaicCropBoxChangedNotification", boxChange(T, {100, 100}, {10, 20, 40, 40}, "mosaic"));
    const VEMosaicModelPtr moved = T->mosaicModelArray()[1];
    // The box {0.1, 0.2, 0.5, 0.6} is turned as a crop is: 1-0.6, 0.1, 1-0.2, 0.5. The origin
    // keeps the unturned values, which are the ones the user sees in the editor.
    EXPECT_TRUE(near(moved->rtMosaic(), SLIDE_RECT{0.4f, 0.1f, 0.8f, 0.5f}));
    EXPECT_TRUE(near(moved->originRtMosaic(), SLIDE_RECT{0.1f, 0.2f, 0.5f, 0.6f}));
    EXPECT_EQ(callsOn("rdVEMediaUpdateMosaic", itemHandle()).at(0)[1], handle(moved->preMosaic()));
    EXPECT_EQ(callsOn("rdVEMediaUpdateMosaic", T->hMedia()).at(0)[1], handle(moved->hMosaic()));

    // An added region, then cancel with the lists the editor put back.
    const auto mosaics = T->mosaicModelArray();
    const auto deLogos = T->deLogoModelArray();
    T->mosaicModelArray().append(mosaicAt({0.35f, 0.35f, 0.65f, 0.65f}));
    T->setSelectedMosaic(2);
    post("MosaicAddActionNotification", withMedia(T));
    T->setMosaicModelArray(mosaics);
    T->setDeLogoModelArray(deLogos);
    rdve::testing::clearTrace();
    post("MosaicCancelActionNotification", withMedia(T));
    EXPECT_TRUE(canvas->showsTrackPicture());
    EXPECT_TRUE(hub->toolView()->isTrack());
    // One clear removes all regions from the clip, including the third one that is in no list any
    // more; the two restored regions are then added afresh.
    EXPECT_EQ(callsOn("rdVEMediaClearMosaic", T->hMedia()).size(), 1u);
    const auto readded = callsOn("rdVEMediaAddMosaic", T->hMedia());
    ASSERT_EQ(readded.size(), 2u);
    EXPECT_TRUE(near(rectOf(readded[0][1]), mosaics[0]->rtMosaic()));
    EXPECT_TRUE(near(rectOf(readded[1][1]), mosaics[1]->rtMosaic()));
    EXPECT_EQ(callsOn("rdVEMediaAddDeLogo", T->hMedia()).size(), 1u);
    EXPECT_TRUE(enginetest::argsOf("rdVEMediaAddMosaic").size() == 2u);  // nothing on the item copy
}

TEST_F(Regions, DeletingRemovesTheSelectedRegionAndMovesTheSelection)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    struct Case {
        int mosaics, deLogos;
        int64_t selMosaic, selDeLogo;
        const char* kind;
        int mosaicsLeft, deLogosLeft;
        // After a delete, the last remaining region of the same kind is selected: with three
        // mosaics and the first deleted, index 1. When the last mosaic goes, the selection passes
        // to the last logo region, if there is one.
        int64_t expectMosaic, expectDeLogo;
    };
    const Case cases[] = {
        // The only mosaic region goes: the last logo region is selected (-1 without one).
        {1, 2, 0, -1, nullptr, 0, 2, -1, 1},
        {1, 0, 0, -1, nullptr, 0, 0, -1, -1},
        {0, 1, -1, 0, nullptr, 0, 0, -1, -1},
        // The selected region goes, not the last one.
        {3, 0, 0, -1, nullptr, 2, 0, 1, -1},
        // With both selected, the named kind only.
        {2, 2, 1, 1, "deLogo", 2, 1, 1, 0},
        {2, 2, 1, 1, "mosaic", 1, 2, 0, 1},
        // Nothing selected: nothing.
        {2, 1, -1, -1, nullptr, 2, 1, -1, -1},
    };
    for (const Case& c : cases) {
        auto m = timelineClip(video, {160, 90});
        const VEMediaPtr T = m->media();
        // Mosaics are placed side by side along the top and logo regions below each other at the
        // left, in steps of 0.1, so no two of a kind share a rectangle.
        for (int i = 0; i < c.mosaics; ++i)
            T->mosaicModelArray().append(mosaicAt({0.1f * float(i), 0, 0.1f * float(i) + 0.1f, 0.1f}));
        for (int i = 0; i < c.deLogos; ++i)
            T->deLogoModelArray().append(deLogoAt({0, 0.1f * float(i), 0.1f, 0.1f * float(i) + 0.1f}));
        openMosaic(m);
        // This gives the regions their handles on both media, which the delete calls are compared
        // with below. It also changes the selection, so the row's selection is set after it.
        addStoredRegions(T);
        T->setSelectedMosaic(c.selMosaic);
        T->setSelectedDeLogo(c.selDeLogo);
        // The pointer is taken before the delete and keeps the region alive, so its handles can
        // still be read once the list has dropped it.
        const VEMosaicModelPtr selected = c.selMosaic >= 0 ? T->mosaicModelArray()[c.selMosaic] : nullptr;
        Trace trace;
        QVariantMap info = withMedia(T);
        if (c.kind)
            info.insert(QStringLiteral("regionKind"), QString::fromLatin1(c.kind));
        post("MosaicDeleteActionNotification", info);
        const std::string label = std::to_string(c.mosaics) + "/" + std::to_string(c.deLogos) + " " +
                                  (c.kind ? c.kind : "-");
        EXPECT_EQ(T->mosaicModelArray().size(), c.mosaicsLeft) << label;
        EXPECT_EQ(T->deLogoModelArray().size(), c.deLogosLeft) << label;
        EXPECT_EQ(T->selectedMosaic(), c.expectMosaic) << label;
        EXPECT_EQ(T->selectedDeLogo(), c.expectDeLogo) << label;
        // A selected mosaic is not enough: in the row that names deLogo one is selected but stays,
        // and then no mosaic delete may reach the engine.
        if (selected && c.mosaicsLeft < c.mosaics) {
            EXPECT_FALSE(T->mosaicModelArray().contains(selected)) << label;
            ASSERT_EQ(callsOn("rdVEMediaDeleteMosaic", T->hMedia()).size(), 1u) << label;
            EXPECT_EQ(callsOn("rdVEMediaDeleteMosaic", T->hMedia())[0][1], handle(selected->hMosaic())) << label;
            EXPECT_EQ(callsOn("rdVEMediaDeleteMosaic", itemHandle())[0][1], handle(selected->preMosaic())) << label;
        } else {
            EXPECT_TRUE(enginetest::argsOf("rdVEMediaDeleteMosaic").empty()) << label;
        }
        post("MosaicDoneActionNotification", withMedia(T));
        EXPECT_TRUE(canvas->showsTrackPicture());
    }
}

TEST_F(Regions, AddingWithoutASelectionAddsNothing)
{
    const QString video = rwtest::makeTestVideo(1.0, 160, 90);
    auto m = timelineClip(video, {160, 90});
    const VEMediaPtr T = m->media();
    // Each list holds a region, so the missing selection is the one thing that can keep the adds
    // and the box change from acting.
    T->setMosaicModelArray({mosaicAt({0.1f, 0.1f, 0.2f, 0.2f})});
    T->setDeLogoModelArray({deLogoAt({0.1f, 0.1f, 0.2f, 0.2f})});
    openMosaic(m);
    T->setSelectedMosaic(-1);
    T->setSelectedDeLogo(-1);
    Trace trace;
    post("MosaicAddActionNotification", withMedia(T));
    post("DeLogoAddActionNotification", withMedia(T));
    post("MosaicCropBoxChangedNotification", boxChange(T, {100, 100}, {10, 10, 10, 10}));
    for (const char* fn : {"rdVEMediaAddMosaic", "rdVEMediaAddDeLogo", "rdVEMediaUpdateMosaic", "rdVEMediaUpdateDeLogo"})
        EXPECT_TRUE(enginetest::argsOf(fn).empty()) << fn;
}
