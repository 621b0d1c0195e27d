// Undo records for the edits made in the panels and their undo and redo:
// crops, zoom regions, mosaic and logo-removal regions, clip parameters,
// caption text and music settings; and the preview's volume command, which
// the host passes to every clip. Engine calls are read from the trace.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "HostFixtures.h"
#include "KFTrackUndoManager.h"
#include "KFVideoContentView.h"
#include "TestMedia.h"
#include "VECompositionBuilder.h"
#include "VEDeLogoModel.h"
#include "VEMediaManager.h"
#include "VEMosaicModel.h"
#include "VENotificationValues.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace tltest;
using enginetest::argsOf;
using enginetest::calls;
using enginetest::lookCalls;

namespace {

// One undo manager serves the whole process, so records left by one test would show up in the
// next. The fixture therefore empties it both before and after each test.
KFTrackUndoManager& undoManager() { return KFTrackUndoManager::sharedManager(); }

// The static local makes the file once, on first use, and later tests reuse the same path.
QString video()
{
    static const QString v = rwtest::makeTestVideo(6, 160, 120, 25, true);
    return v;
}

// A second file with its own path and the mkv suffix plays the reversed copy, so a test can tell
// from the path which of the two files the engine was given.
QString otherVideo()
{
    static const QString v = rwtest::makeTestVideo(6, 160, 120, 25, false, QStringLiteral("mkv"));
    return v;
}

QString tone()
{
    static const QString t = rwtest::makeTone(6);
    return t;
}

// "{l,t,r,b}" of the trace as four numbers.
std::array<double, 4> rectOf(const std::string& text)
{
    // The array starts at zero, so text that does not have the expected form leaves zeros in the
    // places sscanf could not fill.
    std::array<double, 4> r{};
    std::sscanf(text.c_str(), "{%lf,%lf,%lf,%lf}", &r[0], &r[1], &r[2], &r[3]);
    return r;
}

// The tolerance absorbs the difference between float and double: 0.1f is not exactly 0.1, but the
// two differ by far less than a millionth.
void expectRect(const std::string& text, std::array<double, 4> want)
{
    const auto got = rectOf(text);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << text;
}

// Goes through the text form to share the comparison above. std::to_string prints six decimals, so
// the rounding is at most half a millionth and stays within the tolerance.
void expectRect(const SLIDE_RECT& r, std::array<double, 4> want)
{
    expectRect("{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
                   + std::to_string(r.bottom) + "}",
               want);
}

template <class T>
QVariant val(const T& v)
{
    // The variant holds the value under its exact type. For a shared pointer the object itself is
    // not cloned, so a receiver can still recognise the clip's live media by identity.
    return QVariant::fromValue(v);
}

// A real host with its canvas, ruler and toolbar delegate, driven without mouse input. A test
// edits the live model, then posts a done notification or registers a record by hand, and steps
// through undo and redo. It judges the outcome by the model, the view frames and the engine calls
// traced since the last trace().
struct PanelUndo : ::testing::Test {
    void SetUp() override
    {
        undoManager().removeAllRecords();
        host.resize(1000, 300);
        host.show();
        // Fifty pixels a second fixes the scale for the frame checks: a segment starting at 2 s
        // lies at x = 100.
        host.setSecondWidth(50);
        host.mDelegate = &tools;
    }
    // The trace switch, the undo manager and the shared virtual video all outlive the fixture, so
    // each is put back here. Some tests lower the global volume, which would otherwise change the
    // factors that later tests read.
    void TearDown() override
    {
        rdve::testing::setTraceEnabled(false);
        undoManager().removeAllRecords();
        VEMediaManager::shareVirualVideo().setGlobalVolume(1.0);
        // Clips leave the engine while their views still exist, because the host and its children
        // are destroyed only after this method returns.
        for (KFTrackMaterialView* v : canvas()->contentView()->findChildren<KFTrackMaterialView*>())
            v->removeMaterialOfVirualVideo();
    }
    KFTrackContent* canvas() { return host.contentView(); }
    // A clip built into the engine on its row.
    KFTrackMaterialView* add(uint64_t type, const QString& path, double origin, double in, double out, int row,
                             int64_t index)
    {
        auto item = rwtest::trackItem(type, path, origin, in, out);
        // The length and picture size are set by hand to fit the generated media. A test that cuts
        // beyond 6 s has to raise the total time itself.
        item->setMediaTotalTime(6);
        // Speed commands and notifications name a clip by this number, so a test that uses them
        // needs to know the one it passed.
        item->setIndexValue(index);
        item->setWidth(160);
        item->setHeight(120);
        KFTrackMaterialView* v = place(*canvas(), item, row);
        // Building gives the model its engine handle: hMedia for a video clip, hAudio for a music
        // clip. Tests that add zoom or mosaic regions through the engine pass that handle on.
        v->addMaterialToVirualVideo(item);
        canvas()->refreshMainTrackMaterialArray();
        canvas()->refreshMaxSeekTime(v->frame().right());
        return v;
    }
    // Clearing comes with enabling, so the lists read afterwards hold only calls made since here.
    // Call it right before the step under test, after all set-up that talks to the engine.
    static void trace()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    void undo() { undoOn(canvas()); }
    void redo() { redoOn(canvas()); }
    static void post(const char* name, const QVariantMap& info = {})
    {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
    }
    // Kinds are listed oldest first: a zoom change followed by an added segment reads {10, 8}.
    QList<uint64_t> types() const
    {
        QList<uint64_t> out;
        for (const auto& r : undoManager().undoArray())
            out << r->undoType;
        return out;
    }
    // A record of kind 12 that brings the clip from `before` to its live state.
    std::shared_ptr<KFUndoEditMaterialModel> mediaRecord(KFTrackMaterialView* v, const VEMediaPtr& before)
    {
        // The live media is copied now, so the edit has to be made before this call. `before` is
        // stored as given, so the caller should pass a copy and leave it alone afterwards.
        auto r = std::make_shared<KFUndoEditMaterialModel>();
        r->materialView = v;
        r->originMedia = before;
        r->changedMedia = v->materialModel()->media()->copy();
        return r;
    }

    KFTrackMainView host;
    // Logs which toolbar callback came and in what order, so that a cancel can be seen to report a
    // blank first.
    struct Tools : KFTrackMainViewDelegate {
        QStringList calls;
        void trackMainViewClickedOnMaterial(KFTrackMainView*, KFTrackMaterialView*) override { calls << "clip"; }
        void trackMainViewClickedOnZoomView(KFTrackMainView*, KFTrackMaterialView*) override { calls << "segment"; }
        void trackMainViewClickedOnBlank(KFTrackMainView*) override { calls << "blank"; }
    } tools;
};

} // namespace

// ---- records from the done notifications ---------------------------------------------------------------

TEST_F(PanelUndo, ClipPanelDoneRecordsByWhatItCarries)
{
    KFTrackMaterialView* clip = add(0, video(), 0, 0, 6, 0, 1);
    KFTrackMaterialView* music = add(12, tone(), 0, 0, 6, 5, 2);
    // Which engine handle exists decides what is recorded: the video clip has a media handle,
    // while the music clip has an audio handle and no media handle. The cases below rest on that
    // difference.
    ASSERT_NE(clip->materialModel()->media()->hMedia(), nullptr);
    ASSERT_NE(music->materialModel()->audio()->hAudio(), nullptr);
    ASSERT_EQ(music->materialModel()->media()->hMedia(), nullptr);

    const VEMediaPtr media = clip->materialModel()->media();
    const VEAudioPtr audio = music->materialModel()->audio();
    // The settings as the panel opened, before an edit of each.
    const VEMediaPtr mediaBefore = media->copy();
    // The "before" copies are made different from the live ones, which looks the same to the
    // receiver as an edit of the live ones: brightness is off by 10 and the audio factor is
    // halved.
    mediaBefore->setBrightness(media->brightness() + 10);
    const VEAudioPtr audioBefore = audio->copy();
    audioBefore->setAudioFactor(audio->audioFactor() / 2);

    struct Case {
        const char* what;
        QVariantMap info;
        QList<uint64_t> pushed;
    };
    // In the second case originMedia differs from the music clip's media, yet only 14 is expected,
    // since that media has no engine handle. In the fifth case the media is a copy, which belongs
    // to no clip however equal its settings are.
    const Case cases[] = {
        {"media handle only",
         {{"trackMedia", val(media)}, {"originMedia", val(mediaBefore)},
          {"changedAudio", val(clip->materialModel()->audio())}, {"originAudio", val(VEAudioPtr())}},
         {12}},
        {"audio handle only",
         {{"trackMedia", val(music->materialModel()->media())}, {"originMedia", val(mediaBefore)},
          {"changedAudio", val(audio)}, {"originAudio", val(audioBefore)}},
         {14}},
        {"media and audio as they were (a visit that changed nothing)",
         {{"trackMedia", val(media)}, {"originMedia", val(media->copy())}, {"changedAudio", val(audio)},
          {"originAudio", val(audio->copy())}},
         {}},
        {"nothing (a panel that sends no values)", {}, {}},
        {"media of no clip on the timeline",
         {{"trackMedia", val(media->copy())}, {"originMedia", val(media->copy())}}, {}},
        {"both", {{"trackMedia", val(media)}, {"originMedia", val(mediaBefore)},
                  {"changedAudio", val(audio)}, {"originAudio", val(audioBefore)}},
         {12, 14}},
    };
    // Each round starts from an empty stack. The "both" case has to stay last, because the checks
    // after the loop read the two records it leaves, media first and audio second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undoManager().removeAllRecords();
        post("EditVideoDoneNotification", c.info);
        EXPECT_EQ(types(), c.pushed);
    }
    // Records never share the live media or audio.
    auto* edit = dynamic_cast<KFUndoEditMaterialModel*>(undoManager().undoArray().value(0).get());
    // value() gives a null pointer when the list is too short, so an absent record fails here
    // instead of being read past the end.
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit->changedMedia, media);
    auto* musicRecord = dynamic_cast<KFUndoEditMusicModel*>(undoManager().undoArray().value(1).get());
    ASSERT_NE(musicRecord, nullptr);
    // The notification carried no view: the host found the music clip from the audio it was sent.
    EXPECT_EQ(musicRecord->materialView, music);
    EXPECT_NE(musicRecord->changedAudio, audio);
}

TEST_F(PanelUndo, ABlankClickWhileThePanelIsOpenStillUndoesTheRightClip)
{
    KFTrackMaterialView* a = add(0, video(), 0, 0, 3, 0, 1);
    KFTrackMaterialView* b = add(0, video(), 3, 0, 3, 0, 2);
    // The second clip is current during the edit and nothing is current when the done notification
    // arrives. The record must therefore find its clip by the media it carries; relying on the
    // selection would reach no clip, or the wrong one.
    canvas()->setCurrentDragView(b);
    const VEMediaPtr media = b->materialModel()->media();
    const VEMediaPtr before = media->copy();
    media->setContrast(40);
    canvas()->setCurrentDragView(nullptr);  // the blank click
    post("EditVideoDoneNotification", {{"trackMedia", val(media)}, {"originMedia", val(before)}});
    ASSERT_EQ(types(), QList<uint64_t>{12});
    undo();
    // Both clips are read, so an undo applied to the neighbour would not go unnoticed even though
    // its contrast was zero already.
    EXPECT_EQ(media->contrast(), 0);
    EXPECT_EQ(a->materialModel()->media()->contrast(), 0);
    redo();
    EXPECT_EQ(media->contrast(), 40);
}

TEST_F(PanelUndo, CropDoneAndCancelPutThePlayheadBackAndDoneIsUndoable)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    const VEMediaPtr before = m->copy();
    m->setOriginClipRect({0.1f, 0.1f, 0.9f, 0.9f});
    m->setClipRect({0.1f, 0.1f, 0.9f, 0.9f});
    m->setShowRect({0.2f, 0.2f, 0.8f, 0.8f});
    m->setIsAspectRatio(false);
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    // Cancel runs before done, and each round empties the stack. The single record of kind 7
    // expected after the loop is thus the one left by done; in the opposite order the list would
    // be empty.
    for (const char* name : {"TailorCancelActionNotification", "TailorDoneActionNotification"}) {
        SCOPED_TRACE(name);
        undoManager().removeAllRecords();
        // Starting from 1 s makes the move to 3.5 s visible in the host, the canvas, the ruler and
        // the shared video alike.
        canvas()->setSeekTime(1);
        Posts posts({"timelinePoint"});
        trace();
        post(name, {{"trackMedia", val(m)}, {"originMedia", val(before)}, {"trackSeekTime", 3.5}});
        EXPECT_DOUBLE_EQ(host.seekTime(), 3.5);
        EXPECT_DOUBLE_EQ(canvas()->seekTime(), 3.5);
        EXPECT_DOUBLE_EQ(host.rulerView()->seekTime(), 3.5);
        EXPECT_DOUBLE_EQ(shared.seekTime(), 3.5);
        EXPECT_DOUBLE_EQ(posts.number("timelinePoint", "trackSeekTime"), 3.5);
        const auto seeks = argsOf("rdVEPreviewSeek2");
        ASSERT_FALSE(seeks.empty());
        // Engine times are whole microseconds, so 3.5 s is sent as 3500000.
        EXPECT_EQ(seeks.front().at(1), "3500000");
    }
    ASSERT_EQ(types(), QList<uint64_t>{7});

    Posts shown({"EditVideoChangeRtShowNotification"});
    trace();
    undo();
    // The copy taken before the crop still had the whole picture, {0, 0, 1, 1}, and undo has to
    // send that to the engine as well as restore it in the model.
    expectRect(argsOf("rdVESetMediaClip").at(0).at(1), {0, 0, 1, 1});
    ASSERT_EQ(shown.got.size(), 1);
    // The notification names the live media, not the copy inside the record, so panels go on
    // working with the object that the clip uses.
    EXPECT_EQ(kfnote::value<VEMediaPtr>(shown.got[0].userInfo, kNotificationObjectKey), m);
    expectRect(m->clipRect(), {0, 0, 1, 1});
    EXPECT_TRUE(m->isAspectRatio());
    // The preview refreshes 100 ms later (a wide wait: a loaded machine runs the timer late).
    EXPECT_TRUE(QTest::qWaitFor([] { return !argsOf("rdVEPreviewRefresh").empty(); }, 10000));
    redo();
    expectRect(m->clipRect(), {0.1, 0.1, 0.9, 0.9});
    expectRect(m->showRect(), {0.2, 0.2, 0.8, 0.8});
    EXPECT_FALSE(m->isAspectRatio());
}

// A crop keeps the visible part where it was and at its size, so it changes the
// clip's place and scale; undo and redo put back both, on any row.
TEST_F(PanelUndo, CropUndoAndRedoPutBackThePlaceAndTheScale)
{
    struct Case {
        const char* what;
        uint64_t type;
        int row;
        SLIDE_RECT show;
        float scale;
        SLIDE_RECT croppedShow;  // its top left quarter kept
        float croppedScale;
    };
    // Keeping the top left quarter halves both sides. The second clip was 0.3 wide and high from
    // (0.1, 0.2), so the cropped one ends at 0.1 + 0.15 = 0.25 and 0.2 + 0.15 = 0.35, and its
    // scale goes from 0.3 to 0.15.
    const Case cases[] = {
        {"main track", 0, 0, {0, 0, 1, 1}, 1.0f, {0, 0, 0.5f, 0.5f}, 0.5f},
        {"picture-in-picture, moved and scaled", 4, 1, {0.1f, 0.2f, 0.4f, 0.5f}, 0.3f, {0.1f, 0.2f, 0.25f, 0.35f},
         0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undoManager().removeAllRecords();
        KFTrackMaterialView* v = add(c.type, video(), 0, 0, 6, c.row, 1);
        const VEMediaPtr m = v->materialModel()->media();
        m->setShowRect(c.show);
        m->setScale(c.scale);
        const VEMediaPtr before = m->copy();
        m->setOriginClipRect({0, 0, 0.5f, 0.5f});
        m->setClipRect({0, 0, 0.5f, 0.5f});
        m->setShowRect(c.croppedShow);
        m->setScale(c.croppedScale);
        post("TailorDoneActionNotification", {{"trackMedia", val(m)}, {"originMedia", val(before)}});
        ASSERT_EQ(types(), QList<uint64_t>{7});
        // A second round shows that undo and redo leave the record itself unchanged, so it can be
        // applied again with the same result.
        for (int round = 0; round < 2; ++round) {
            trace();
            undo();
            expectRect(m->showRect(), {c.show.left, c.show.top, c.show.right, c.show.bottom});
            EXPECT_FLOAT_EQ(m->scale(), c.scale);
            const auto shown = argsOf("rdVESetMediaShowRect");
            ASSERT_FALSE(shown.empty());
            // The last call counts, as it decides where the engine finally shows the clip.
            expectRect(shown.back().at(1), {c.show.left, c.show.top, c.show.right, c.show.bottom});
            redo();
            expectRect(m->showRect(), {c.croppedShow.left, c.croppedShow.top, c.croppedShow.right, c.croppedShow.bottom});
            EXPECT_FLOAT_EQ(m->scale(), c.croppedScale);
            expectRect(m->clipRect(), {0, 0, 0.5, 0.5});
        }
    }
}

TEST_F(PanelUndo, CropBoxMouseUpRecordsBothPlacesAndSpeedMouseUps)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    // The clip's own show rectangle is not touched before posting. Both ends of the record come
    // from the two rectangles in the notification, and it is an ordinary media edit of kind 12,
    // not a crop.
    post("VideoCropBoxMouseUpNotification", {{"media", val(m)},
                                             {"rtShow", val(SLIDE_RECT{0.5f, 0.5f, 1, 1})},
                                             {"originRtShow", val(SLIDE_RECT{0, 0, 0.5f, 0.5f})}});
    ASSERT_EQ(types(), QList<uint64_t>{12});
    auto* r = dynamic_cast<KFUndoEditMaterialModel*>(undoManager().undoArray().last().get());
    expectRect(r->changedMedia->showRect(), {0.5, 0.5, 1, 1});
    expectRect(r->originMedia->showRect(), {0, 0, 0.5, 0.5});
    undo();
    expectRect(m->showRect(), {0, 0, 0.5, 0.5});

    Posts posts({"TrackMaterialClicked"});
    // Only the video form of the speed mouse-up leads to TrackMaterialClicked; the audio form
    // stays silent even for the same clip index.
    post("EditAudioSpeedMouseUpNotification", {{"audio", val(v->materialModel()->audio())}, {"indexValue", 1}});
    EXPECT_TRUE(posts.got.isEmpty());
    post("EditVideoSpeedMouseUpNotification", {{"media", val(m)}, {"indexValue", 1}});
    EXPECT_EQ(posts.got.size(), 1);
}

// ---- regions -----------------------------------------------------------------------------------------------

// A segment visited again in the zoom editor and given another region: the
// undo gives back the region the file holds (the one drawn on the unturned
// picture) as well as the one the engine shows, and the redo both again.
TEST_F(PanelUndo, AnUndoOfAZoomRegionChangeGivesBackTheSavedRegion)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(1);
    z->setDurationTime(2);
    v->addZoomModelToTrackView(z);
    z->setHZoom(rdVEMediaAddZoom(m->hMedia(), 1000000, 2000000, z->rtZoom()));
    z->setIsNeedDisplay(true);
    // Comparing the serialised regions covers what a saved project would hold, beyond the single
    // fields read further down.
    const QByteArray saved = QByteArray::fromStdString(m->toJson().at("zoomModelArray").dump());
    const VEZoomModelPtr before = z->copy();
    const SLIDE_RECT drawn{0.1f, 0.2f, 0.6f, 0.7f};  // the box dragged in the editor
    // The clip is not turned, so the region drawn and the region shown by the engine are the same
    // rectangle.
    z->setOriginRtZoom(drawn);
    z->setRtZoom(drawn);
    // The done notification carries the segment and its earlier copy but no clip, so the clip is
    // made the current one before posting.
    canvas()->setCurrentDragView(v);
    post("ZoomDoneActionNotification", {{"zoomModel", val(z)}, {"originZoomModel", val(before)}});
    ASSERT_EQ(types(), QList<uint64_t>{10});
    const QByteArray changed = QByteArray::fromStdString(m->toJson().at("zoomModelArray").dump());
    ASSERT_NE(changed, saved);

    undo();
    EXPECT_EQ(QByteArray::fromStdString(m->toJson().at("zoomModelArray").dump()), saved);
    // A new zoom model starts with the middle half of the picture, {0.25, 0.25, 0.75, 0.75}, which
    // the first copy kept.
    expectRect(z->originRtZoom(), {0.25, 0.25, 0.75, 0.75});
    expectRect(z->rtZoom(), {0.25, 0.25, 0.75, 0.75});
    redo();
    EXPECT_EQ(QByteArray::fromStdString(m->toJson().at("zoomModelArray").dump()), changed);
    expectRect(z->originRtZoom(), {0.1, 0.2, 0.6, 0.7});

    // A visit that changes only the turned region (the unturned one, which
    // the file holds, as it was) is no edit.
    const VEZoomModelPtr again = z->copy();
    z->setRtZoom(SLIDE_RECT{0.3f, 0.1f, 0.8f, 0.6f});
    post("ZoomDoneActionNotification", {{"zoomModel", val(z)}, {"originZoomModel", val(again)}});
    EXPECT_EQ(types(), QList<uint64_t>{10});
}

TEST_F(PanelUndo, ZoomDoneChangeAndAddAndCancel)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(2);
    z->setDurationTime(2);
    v->addZoomModelToTrackView(z);
    z->setHZoom(rdVEMediaAddZoom(m->hMedia(), 2000000, 2000000, z->rtZoom()));
    z->setIsNeedDisplay(true);
    // The copy has to be taken before the start time changes, as it is the only place where the
    // old 2 s survive.
    const VEZoomModelPtr before = z->copy();
    z->setStartTime(5);  // the bar dragged to 5–7 s in the editor
    canvas()->setCurrentDragView(v);
    post("ZoomDoneActionNotification", {{"zoomModel", val(z)}, {"originZoomModel", val(before)}});
    ASSERT_EQ(types(), QList<uint64_t>{10});
    // The record gets its segment view from the host, which finds it by the model sent; the posted
    // values name no view.
    auto* r = dynamic_cast<KFUndoChangeZoomModel*>(undoManager().undoArray().last().get());
    EXPECT_NE(r->changedZoomModel, z);  // a copy
    ASSERT_EQ(r->zoomView, v->zoomViewArray().last());

    trace();
    undo();
    // Undo moves the existing engine region in a single update and does not remove and add it.
    // Start and duration are both 2 s here.
    const auto updates = argsOf("rdVEMediaUpdateZoom");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].at(2), "2000000");
    EXPECT_EQ(updates[0].at(3), "2000000");
    EXPECT_DOUBLE_EQ(v->zoomViewArray().last()->frame().x(), 2 * 50);
    EXPECT_DOUBLE_EQ(z->startTime(), 2);  // what a save writes
    EXPECT_DOUBLE_EQ(m->toJson().at("zoomModelArray").at(0).at("startTime").get<double>(), 2);
    EXPECT_DOUBLE_EQ(m->toJson().at("zoomModelArray").at(0).at("durationTime").get<double>(), 2);
    redo();
    EXPECT_DOUBLE_EQ(z->startTime(), 5);
    EXPECT_DOUBLE_EQ(v->zoomViewArray().last()->frame().x(), 5 * 50);

    // A segment the tool just added is an add record (8).
    auto fresh = std::make_shared<VEZoomModel>();
    fresh->setStartTime(0);
    fresh->setDurationTime(1);
    v->addZoomModelToTrackView(fresh);
    // The two regions sent are equal, so the add record does not depend on any difference between
    // them.
    post("ZoomDoneActionNotification", {{"zoomModel", val(fresh)}, {"originZoomModel", val(fresh->copy())}});
    EXPECT_EQ(types(), (QList<uint64_t>{10, 8}));

    // Cancel: the toolbar hears of a blank, then of the current clip (selected).
    v->setSelected(1.0);
    tools.calls.clear();
    post("ZoomCancelActionNotification");
    ASSERT_GE(tools.calls.size(), 2);
    EXPECT_EQ(tools.calls.at(0), "blank");
    // Whether the clip or its segment is reported second is left open; it only must not be another
    // blank.
    EXPECT_NE(tools.calls.at(1), "blank");
    // A done without its regions pushes nothing.
    post("ZoomDoneActionNotification");
    EXPECT_EQ(types().size(), 2);
}

TEST_F(PanelUndo, ZoomListUndoKeepsTheLastSelectedAndMosaicListsComeBack)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    // Three regions, the third added by the tool: its undo leaves two, the second selected.
    QList<VEZoomModelPtr> two;
    for (int i = 0; i < 3; ++i) {
        auto z = std::make_shared<VEZoomModel>();
        z->setStartTime(i * 2);
        z->setDurationTime(1);
        z->setIsNeedDisplay(true);
        z->setHZoom(rdVEMediaAddZoom(m->hMedia(), i * 2000000, 1000000, z->rtZoom()));
        v->addZoomModelToTrackView(z);
        // The first two regions are copied as they are added, which gives the list as it stood
        // before the third.
        if (i < 2)
            two.append(z->copy());
    }
    auto add = std::make_shared<KFUndoAddZoomModel>();
    add->materialView = v;
    add->zoomModelArray = two;
    // The record says that nothing was selected before, yet after the undo the last remaining
    // region is expected to be selected: index 1 of two.
    add->selectedZoom = -1;
    for (const auto& z : m->zoomModelArray())
        add->changedZoomModelArray.append(z->copy());
    add->changedSelectedZoom = 2;
    canvas()->registerAddZoom(add);
    undo();
    ASSERT_EQ(m->zoomModelArray().size(), 2);
    EXPECT_EQ(v->zoomViewArray().size(), 2);
    EXPECT_EQ(m->selectedZoom(), 1);
    // Each restored region needs a handle of its own in the engine, otherwise later updates would
    // have nothing to address.
    for (const auto& z : m->zoomModelArray())
        EXPECT_NE(z->hZoom(), nullptr);
    // Redo of deleting the last region: none left, the selection as it was.
    auto del = std::make_shared<KFUndoDeleteZoomModel>();
    // The list after the change is left empty, which describes the deletion of the last region.
    // The record goes straight to the canvas below and never enters the undo stack.
    del->materialView = v;
    del->zoomModelArray = {two.first()->copy()};
    del->changedSelectedZoom = 0;
    m->setSelectedZoom(0);
    canvas()->redoActionWithModel(del);
    EXPECT_TRUE(m->zoomModelArray().isEmpty());
    EXPECT_TRUE(v->zoomViewArray().isEmpty());
    EXPECT_EQ(m->selectedZoom(), 0);
    canvas()->undoActionWithModel(del);  // the only one comes back with a new handle
    ASSERT_EQ(m->zoomModelArray().size(), 1);
    EXPECT_NE(m->zoomModelArray().first()->hZoom(), nullptr);

    // Mosaic editor: one mosaic region added and one logo-removal region removed.
    const VEMediaPtr before = m->copy();
    auto logo = std::make_shared<VEDeLogoModel>();
    // The accessor returns the list itself, so assigning to it replaces the regions of this copy
    // and leaves the live media as it is.
    before->deLogoModelArray() = {logo};
    before->setSelectedDeLogo(0);
    before->setSelectedMosaic(-1);
    auto mosaic = std::make_shared<VEMosaicModel>();
    mosaic->setRtMosaic({0.1f, 0.1f, 0.3f, 0.3f});
    mosaic->setHMosaic(rdVEMediaAddMosaic(m->hMedia(), mosaic->rtMosaic()));
    // The live media now has the mosaic and no logo region, while `before` has the reverse. One
    // record must therefore restore two lists and two selections together.
    m->mosaicModelArray() = {mosaic};
    m->setSelectedMosaic(0);
    m->deLogoModelArray().clear();
    m->setSelectedDeLogo(-1);
    post("MosaicDoneActionNotification", {{"trackMedia", val(m)}, {"originMedia", val(before)}});
    EXPECT_EQ(types().last(), uint64_t(KFUndoTypeMosaicMedia));
    undo();
    EXPECT_TRUE(m->mosaicModelArray().isEmpty());
    ASSERT_EQ(m->deLogoModelArray().size(), 1);
    // A live region shared with the record would let later edits change what a further undo
    // restores.
    EXPECT_NE(m->deLogoModelArray().first(), logo);  // a copy
    EXPECT_NE(m->deLogoModelArray().first()->hDeLogo(), nullptr);
    EXPECT_EQ(m->selectedDeLogo(), 0);
    EXPECT_EQ(m->selectedMosaic(), -1);
    redo();
    ASSERT_EQ(m->mosaicModelArray().size(), 1);
    EXPECT_NE(m->mosaicModelArray().first()->hMosaic(), nullptr);
    expectRect(m->mosaicModelArray().first()->rtMosaic(), {0.1, 0.1, 0.3, 0.3});
    EXPECT_EQ(m->selectedMosaic(), 0);
    EXPECT_TRUE(m->deLogoModelArray().isEmpty());
    // An empty mosaic done still pushes its record.
    post("MosaicDoneActionNotification", {{"trackMedia", val(m)}, {"originMedia", val(m->copy())}});
    EXPECT_EQ(types().last(), uint64_t(KFUndoTypeMosaicMedia));
}

// ---- clip parameters -------------------------------------------------------------------------------------

TEST_F(PanelUndo, ParameterUndoSendsOnlyWhatDiffers)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    // `before` sets the old state and `after` the edited one, both on the live media. The calls
    // listed are those expected from the undo, in order: the setters for what differs, then the
    // show rectangle, which closes each case.
    struct Case {
        const char* what;
        std::function<void(VEMedia&)> before, after;
        std::vector<std::string> calls;  // on undo, in order
        std::function<void(const VEMedia&)> check;
    };
    const Case cases[] = {
        {"contrast 0 to 30", [](VEMedia& x) { x.setContrast(0); }, [](VEMedia& x) { x.setContrast(30); },
         {"rdVESetMediaContrast", "rdVESetMediaShowRect"}, [](const VEMedia& x) { EXPECT_EQ(x.contrast(), 0); }},
        {"background to red 1, green 0.5, blue 0",
         [](VEMedia& x) {
             // Only the colour differs between the two states, yet the expected calls include the
             // display mode too: the background is sent to the engine as a pair.
             x.setBackgroundType(0);
             x.setBackgroundColor(QColor::fromRgbF(1, 0.5f, 0));
         },
         [](VEMedia& x) { x.setBackgroundColor(QColor(0, 0, 0)); },
         {"rdVESetMediaDisplayMode", "rdVESetMediaBkColor", "rdVESetMediaShowRect"},
         [](const VEMedia&) {
             // Green 0.5 is 127.5 of 255 and is cut down to 127, or 7F; red at full strength is FF
             // in the byte below it. Blue and the remaining byte are zero.
             EXPECT_EQ(argsOf("rdVESetMediaBkColor").at(0).at(1), std::to_string(0x007FFF00u));
         }},
        {"a negative blend", [](VEMedia& x) { x.setMediaBlend(-1); }, [](VEMedia& x) { x.setMediaBlend(3); },
         {"rdVESetMediaBlendMode", "rdVESetMediaShowRect"},
         [](const VEMedia& x) {
             // The negative mode is raised to 0 both in the restored model and in the call, so the
             // two agree afterwards.
             EXPECT_EQ(x.mediaBlend(), 0);
             EXPECT_EQ(argsOf("rdVESetMediaBlendMode").at(0).at(1), "0");
         }},
        {"sound", [](VEMedia& x) { x.setAudioFadeIn(500000); }, [](VEMedia& x) { x.setAudioFadeIn(0); },
         {"rdVESetMediaFadeTime", "rdVESetMediaShowRect"},
         [](const VEMedia&) { EXPECT_EQ(argsOf("rdVESetMediaFadeTime").at(0).at(1), "500000"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(*m);
        // The order matters: old state, copy, edited state, then the record, whose other side is
        // copied from the live media at that moment.
        const VEMediaPtr before = m->copy();
        c.after(*m);
        canvas()->registerEditMedia(mediaRecord(v, before));
        Posts shown({"EditVideoChangeRtShowNotification"});
        trace();
        undo();
        // The lists are compared whole, so an extra setter or a changed order fails the case just
        // as an absent one does.
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(shown.got.size(), 1);
        c.check(*m);
    }

    // Animation: the old package and times, then the preview plays from the clip's start, paused.
    m->setMaConfig(QStringLiteral("/nowhere/in.json"));
    m->setMaStartTime(0);
    m->setMaDurationTime(1);
    const VEMediaPtr before = m->copy();
    m->setMaConfig(QStringLiteral("/nowhere/other.json"));
    m->setMaDurationTime(2);
    canvas()->registerEditMedia(mediaRecord(v, before));
    Posts dynamic({"EditDynamicClickedNotification"});
    trace();
    undo();
    const auto anim = argsOf("rdVESetMediaAnimation");
    ASSERT_EQ(anim.size(), 1u);
    EXPECT_EQ(anim[0].at(1), "\"/nowhere/in.json\"");
    // The restored length of 1 s reaches the engine in microseconds.
    EXPECT_EQ(anim[0].at(4), "1000000");
    ASSERT_EQ(dynamic.got.size(), 1);
    EXPECT_EQ(dynamic.got[0].userInfo.value("seekTime").toDouble(), 0.0);
    EXPECT_FALSE(dynamic.got[0].userInfo.value("isNeedPlay").toBool());
}

// A clip's look reaches the engine alike whichever way it comes: built into
// the preview, brought back by undo, or shown alone for a region editor
// (which leaves out what needs a picture beneath: blend mode and opacity).
TEST_F(PanelUndo, UndoAndTheClipAloneSendTheLookAsTheBuilderDoes)
{
    // Fifteen settings, each given a value that should lead to a call of its own.
    auto setLook = [](VEMedia& x) {
        x.setVideoRotate(270), x.setVideoFlip(3), x.setContrast(-20), x.setSaturability(30), x.setBrightness(12);
        x.setTonality(-7), x.setSharpen(40), x.setVignetting(25), x.setBeautyBlurIntensity(60);
        x.setBeautyBrightIntensity(50), x.setBeautyToneIntensity(45), x.setBeautyThinFaceIntensity(35);
        x.setBeautyBigEyeIntensity(15), x.setMediaBlend(4), x.setAlpha(0.5f);
    };

    auto item = rwtest::trackItem(KFMaterialTypeVideo, video(), 0, 0, 6);
    item->setWidth(160);
    item->setHeight(120);
    setLook(*item->media());
    trace();
    VECompositionBuilder built;
    ASSERT_TRUE(built.addMaterialToVirualVideo(item));
    // The calls are kept before the clip is removed again, and they serve as the reference for the
    // two other ways.
    const std::vector<std::string> building = lookCalls();
    built.removeMaterialOfVirualVideo();
    // One call per setting. Without this count, two equally incomplete lists would still pass the
    // comparisons below.
    ASSERT_EQ(building.size(), 15u);

    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    // The live clip stays plain and only the record's earlier side has the look, so undoing must
    // send the whole look.
    const VEMediaPtr looked = v->materialModel()->media()->copy();
    setLook(*looked);
    canvas()->registerEditMedia(mediaRecord(v, looked));
    trace();
    undo();
    EXPECT_EQ(lookCalls(), building);

    QWidget window;
    window.resize(640, 480);
    auto* alone = new KFVideoContentView(&window);
    alone->setGeometry(window.rect());
    ASSERT_TRUE(wt::showActive(window));
    alone->layoutCustomView();
    trace();
    alone->addTrackMaterialToPreview(item, 0);
    ASSERT_TRUE(alone->previewVirualVideo());
    std::vector<std::string> withoutBeneath;
    // rfind with position 0 matches only at the start of the text, so it tests for the function
    // name as a prefix.
    for (const std::string& c : building)
        if (c.rfind("rdVESetMediaBlendMode", 0) != 0 && c.rfind("rdVESetMediaTransparency", 0) != 0)
            withoutBeneath.push_back(c);
    EXPECT_EQ(lookCalls(), withoutBeneath);
}

TEST_F(PanelUndo, SpeedUndoRetimesTheSceneAndTheClipViewFollows)
{
    KFTrackMaterialView* v = add(4, video(), 10, 4, 24, 1, 9);
    // The cut runs to 24 s, so the 6 s set by add() is not enough for this clip.
    v->materialModel()->setMediaTotalTime(30);
    const VEMediaPtr m = v->materialModel()->media();
    const VEMediaPtr before = m->copy();
    m->setVideoSpeed(2);
    // The speed command goes to the clip by its index, 9. The 20 s cut then plays in 10 s and the
    // view shrinks to 500 pixels.
    canvas()->videoSpeedChange(2, 9);
    canvas()->videoSpeedMouseUp(2, 9);
    EXPECT_DOUBLE_EQ(v->frame().width(), 10 * 50);
    canvas()->registerEditMedia(mediaRecord(v, before));
    Posts posts({"EditVideoSpeedChangedNotification", "EditVideoSpeedMouseUpNotification"});
    trace();
    undo();
    const auto all = rdve::testing::traceEntries();
    ASSERT_GE(all.size(), 4u);
    // The scene is retimed first, then the media's place in it, its cut and its speed. From 10 s,
    // the 20 s cut at speed 1 ends at 30 s, and the view is 1000 pixels wide again.
    EXPECT_EQ(all[0].function, "rdVEUpdateSceneTimeline");
    EXPECT_EQ(all[0].args.at(1), "10000000");
    EXPECT_EQ(all[0].args.at(2), "30000000");
    EXPECT_EQ(all[1].text(), "rdVESetMediaTimeLine(" + all[1].args[0] + ", 0, 20000000)");
    EXPECT_EQ(all[2].text(), "rdVESetMediaCutTime(" + all[2].args[0] + ", 4000000, 24000000)");
    EXPECT_EQ(all[3].text(), "rdVESetMediaPlaySpeed(" + all[3].args[0] + ", 1)");
    EXPECT_EQ(posts.names(), QStringList({"EditVideoSpeedChangedNotification", "EditVideoSpeedMouseUpNotification"}));
    EXPECT_DOUBLE_EQ(v->frame().width(), 20 * 50);
}

// Undo of a speed change times the scene as the builders do, to the microsecond,
// for speeds and cuts whose length at speed is no whole number of microseconds.
TEST_F(PanelUndo, SpeedUndoTimesTheSceneAsTheBuildersDo)
{
    struct Case {
        double speed, origin, in, out;
    };
    const Case cases[] = {
        {0.3, 10.1, 0.3, 3.7}, {0.7, 0.6, 0.1, 2.9}, {3.3, 1.23, 0.4, 5.9},
        {0.1, 0.0, 0.7, 1.3}, {1.7, 2.05, 0.35, 4.45}, {7.0, 0.333333, 0.1, 5.2},
    };
    int64_t index = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " cut " << c.in << "-" << c.out);
        // Each clip on its own stretch of the row.
        const double origin = c.origin + 20.0 * double(index - 20);
        // The offset above used the old index, and the clip gets the next one. The first clip is
        // therefore not shifted and has index 21, which the speed commands below must match.
        KFTrackMaterialView* v = add(4, video(), origin, c.in, c.out, 1, ++index);
        const VEMediaPtr m = v->materialModel()->media();
        m->setVideoSpeed(c.speed);
        const VEMediaPtr before = m->copy();
        // The expected end comes from the builder's own calculation, so the test keeps no second
        // copy of the rounding rule. With speed 0.3 the cut of 3.4 s lasts 11.333… s, where a
        // different rounding would show.
        const int64_t expected = VECompositionBuilder::timesOf(*v->materialModel()).timedEnd(c.speed);
        // The clip goes back to speed 1 in the model and in the view, so that undoing has a real
        // change to make.
        m->setVideoSpeed(1);
        canvas()->videoSpeedChange(1, index);
        canvas()->videoSpeedMouseUp(1, index);
        canvas()->registerEditMedia(mediaRecord(v, before));
        trace();
        undo();
        const auto timed = enginetest::argsOf("rdVEUpdateSceneTimeline");
        ASSERT_FALSE(timed.empty());
        EXPECT_EQ(timed[0].at(2), std::to_string(expected));
    }
}

TEST_F(PanelUndo, RotationTurnsCropAndRegionsAndUndoGivesTheSamePicture)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    // The same off-centre rectangle is used for the crop, the zoom and the logo region. Its four
    // values all differ, so swapped or mirrored sides would be seen.
    m->setOriginClipRect({0.1f, 0.2f, 0.5f, 0.6f});
    m->setClipRect(m->originClipRect());
    // The crop is sent to the engine by hand because it was set after the clip was built;
    // otherwise the first rendered frame would not include it.
    rdVESetMediaClip(m->hMedia(), m->clipRect());
    auto z = std::make_shared<VEZoomModel>();
    z->setOriginRtZoom({0.1f, 0.2f, 0.5f, 0.6f});
    z->setRtZoom(z->originRtZoom());
    z->setStartTime(0);
    z->setDurationTime(6);
    z->setHZoom(rdVEMediaAddZoom(m->hMedia(), 0, 6000000, z->rtZoom()));
    m->zoomModelArray() = {z};
    auto logo = std::make_shared<VEDeLogoModel>();
    logo->setOriginRtDeLogo({0.1f, 0.2f, 0.5f, 0.6f});
    logo->setRtDeLogo(logo->originRtDeLogo());
    logo->setHDeLogo(rdVEMediaAddDeLogo(m->hMedia(), logo->rtDeLogo()));
    m->deLogoModelArray() = {logo};

    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    // Draws the shared video at 1 s into a buffer of 96 × 72 pixels with four bytes each, so whole
    // frames can be compared byte for byte.
    auto render = [&] {
        std::vector<uint8_t> bgra(96 * 72 * 4);
        EXPECT_GE(rdve::testing::renderFrame(shared.hVirualVideo(), 1000000, 96, 72, bgra.data()), 0);
        return bgra;
    };
    const auto upright = render();
    const VEMediaPtr before = m->copy();
    const VEMediaPtr turned = m->copy();
    turned->setVideoRotate(90);
    auto record = std::make_shared<KFUndoEditMaterialModel>();
    record->materialView = v;
    record->originMedia = before;
    record->changedMedia = turned;
    canvas()->registerEditMedia(record);
    undo();  // the record moves to the redo stack; nothing differs from the live state
    trace();
    redo();
    // A quarter turn maps left, top, right, bottom to 1 − bottom, left, 1 − top, right: {0.1, 0.2,
    // 0.5, 0.6} becomes {0.4, 0.1, 0.8, 0.5}.
    expectRect(argsOf("rdVESetMediaClip").at(0).at(1), {0.4, 0.1, 0.8, 0.5});
    expectRect(argsOf("rdVEMediaUpdateZoom").at(0).at(4), {0.4, 0.1, 0.8, 0.5});
    expectRect(argsOf("rdVEMediaUpdateDeLogo").at(0).at(2), {0.4, 0.1, 0.8, 0.5});
    EXPECT_EQ(argsOf("rdVESetMediaRotateAngle").at(0).at(1), "90");
    EXPECT_NE(render(), upright);
    trace();
    undo();
    expectRect(argsOf("rdVESetMediaClip").at(0).at(1), {0.1, 0.2, 0.5, 0.6});
    expectRect(argsOf("rdVEMediaUpdateZoom").at(0).at(4), {0.1, 0.2, 0.5, 0.6});
    // Equal pixels show more than equal arguments do: the engine is truly back in its earlier
    // state.
    EXPECT_EQ(render(), upright);
}

TEST_F(PanelUndo, ReverseUndoRebuildsTheMediaFromTheForwardFile)
{
    KFTrackMaterialView* v = add(0, video(), 0, 1, 3, 0, 1);
    const KFTrackMaterialModelPtr item = v->materialModel();
    item->setMediaTotalTime(6);
    const VEMediaPtr m = item->media();
    m->setReversePath(otherVideo());
    m->setContrast(20);
    rdVESetMediaContrast(m->hMedia(), 20);
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(0);
    z->setDurationTime(1);
    z->setHZoom(rdVEMediaAddZoom(m->hMedia(), 0, 1000000, z->rtZoom()));
    m->zoomModelArray() = {z};
    const VEMediaPtr forward = m->copy();
    const VEMediaPtr reversed = m->copy();
    reversed->setIsReverse(true);
    auto record = std::make_shared<KFUndoEditMaterialModel>();
    record->materialView = v;
    record->originMedia = forward;
    record->changedMedia = reversed;
    // Observing starts before the edit, so the two redraws counted later cover the reverse edit as
    // well as its undo.
    Posts redraw({"EditVideoRedrawPicturesNotification"});
    canvas()->changeMaterial(v, reversed, forward);  // the reverse page's edit
    EXPECT_TRUE(m->isReverse());
    // Reversing mirrors the cut within the 6 s source: 1 to 3 s becomes 6 − 3 = 3 to 6 − 1 = 5,
    // which shows the same pictures from the other end.
    EXPECT_DOUBLE_EQ(item->mediaLeftTime(), 3);
    EXPECT_DOUBLE_EQ(item->mediaRightTime(), 5);
    canvas()->registerEditMedia(record);
    trace();
    undo();
    const auto added = argsOf("rdVESceneAddMedia");
    // A different file needs a new engine media, so undo adds one from the forward path and does
    // not update the old handle.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].at(1), "\"" + video().toStdString() + "\"");
    EXPECT_FALSE(m->isReverse());
    EXPECT_NE(m->hMedia(), nullptr);
    // The contrast is 20 on both sides of the record and must still be sent, since the new media
    // starts without it.
    EXPECT_EQ(argsOf("rdVESetMediaContrast").size(), 1u);  // every setting a new media lacks
    EXPECT_TRUE(argsOf("rdVESetMediaRotateAngle").empty()); // upright, as a new media is
    EXPECT_EQ(argsOf("rdVEMediaAddZoom").size(), 1u);       // the region on the new media
    EXPECT_NE(z->hZoom(), nullptr);
    EXPECT_EQ(redraw.got.size(), 2);
    EXPECT_DOUBLE_EQ(item->mediaLeftTime(), 1);
    EXPECT_DOUBLE_EQ(item->mediaRightTime(), 3);
    redo();
    EXPECT_TRUE(m->isReverse());
    EXPECT_DOUBLE_EQ(item->mediaLeftTime(), 3);
    EXPECT_DOUBLE_EQ(item->mediaRightTime(), 5);
}

// The first reverse of a clip made its copy during the edit: undo gives back
// the clip naming no copy, as the file held it, and redo names the copy again.
TEST_F(PanelUndo, ReverseUndoGivesBackTheReversedCopyTheClipNamed)
{
    KFTrackMaterialView* v = add(0, video(), 0, 1, 3, 0, 1);
    const KFTrackMaterialModelPtr item = v->materialModel();
    item->setMediaTotalTime(6);
    const VEMediaPtr m = item->media();
    // This copy is taken before the path of the reversed file is set, unlike in the test above,
    // where both sides already name it.
    const VEMediaPtr forward = m->copy();
    ASSERT_TRUE(forward->reversePath().isEmpty());
    m->setReversePath(otherVideo());  // made by the reverse page
    const VEMediaPtr reversed = m->copy();
    reversed->setIsReverse(true);
    canvas()->changeMaterial(v, reversed, forward);
    auto record = std::make_shared<KFUndoEditMaterialModel>();
    record->materialView = v;
    record->originMedia = forward;
    record->changedMedia = reversed;
    canvas()->registerEditMedia(record);
    undo();
    EXPECT_FALSE(m->isReverse());
    // The path has to be cleared along with the flag; a project saved after the undo would
    // otherwise still name the copy.
    EXPECT_TRUE(m->reversePath().isEmpty());
    redo();
    EXPECT_TRUE(m->isReverse());
    EXPECT_EQ(m->reversePath(), otherVideo());
    EXPECT_NE(m->hMedia(), nullptr);
}

// A segment added, then dragged; both undone and redone: its view is made
// anew by the redo of the adding, and the drag's redo still reaches it.
TEST_F(PanelUndo, ZoomSegmentDragRedoesAfterItsAddingWasUndoneAndRedone)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    const VEMediaPtr m = v->materialModel()->media();
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(1);
    z->setDurationTime(2);
    z->setIsNeedDisplay(true);
    z->setHZoom(rdVEMediaAddZoom(m->hMedia(), 1000000, 2000000, z->rtZoom()));
    v->addZoomModelToTrackView(z);
    auto added = std::make_shared<KFUndoAddZoomModel>();
    added->materialView = v;
    added->selectedZoom = -1;
    // The earlier list stays empty, so undoing this record removes the clip's only segment
    // together with its view.
    added->changedZoomModelArray = {z->copy()};
    added->changedSelectedZoom = 0;
    canvas()->registerAddZoom(added);
    auto dragged = std::make_shared<KFUndoChangeZoomModel>();
    dragged->materialView = v;
    // The record refers to the view that exists now. That view goes away when the adding is
    // undone, which is the situation this test is about.
    dragged->zoomView = v->zoomViewArray().last();
    dragged->originZoomModel = z->copy();
    z->setStartTime(3);
    dragged->changedZoomModel = z->copy();
    canvas()->registerChangeZoom(dragged);

    undo();
    // The first undo takes back the drag and the second one the adding, after which no segment is
    // left.
    undo();
    EXPECT_TRUE(m->zoomModelArray().isEmpty());
    redo();
    // No event loop runs here, so views marked for later deletion would still exist. Delivering
    // the deletions now makes sure that the drag's redo has to find the new view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    redo();
    ASSERT_EQ(m->zoomModelArray().size(), 1);
    EXPECT_DOUBLE_EQ(m->zoomModelArray().first()->startTime(), 3);
    EXPECT_DOUBLE_EQ(v->zoomViewArray().first()->frame().x(), 3 * v->secondWidth());
}

// ---- text and music -----------------------------------------------------------------------------------------

TEST_F(PanelUndo, MusicUndoSendsWhatDiffers)
{
    KFTrackMaterialView* v = add(12, tone(), 0, 0, 6, 5, 3);
    const VEAudioPtr a = v->materialModel()->audio();
    ASSERT_NE(a->hAudio(), nullptr);
    // A global volume other than 1 tells a product of the two volumes apart from the clip's factor
    // alone.
    VEMediaManager::shareVirualVideo().setGlobalVolume(0.8);
    struct Case {
        const char* what;
        std::function<void(VEAudio&)> before, after;
        std::vector<std::string> calls;
    };
    // As in the media test, the calls are those expected from the undo. Here nothing follows the
    // differing setters, and several differences are sent in a fixed order, fades before the
    // effect.
    const Case cases[] = {
        {"volume 1.5 to 1.0", [](VEAudio& x) { x.setAudioFactor(1.0f); }, [](VEAudio& x) { x.setAudioFactor(1.5f); },
         {"rdVESetAudioMediaVolFactor"}},
        {"noise only", [](VEAudio& x) { x.setAudioNsLevel(0); }, [](VEAudio& x) { x.setAudioNsLevel(2); },
         {"rdVESetAudioMediaNsLevel"}},
        {"fades and effect", [](VEAudio& x) { x.setAudioEffect(0); x.setAudioFadeOut(0); },
         [](VEAudio& x) { x.setAudioEffect(3); x.setAudioFadeOut(1000000); },
         {"rdVESetAudioMediaFadeTime", "rdVESetAudioMediaEffect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(*a);
        const VEAudioPtr before = a->copy();
        c.after(*a);
        auto record = std::make_shared<KFUndoEditMusicModel>();
        record->materialView = v;
        record->originAudio = before;
        record->changedAudio = a->copy();
        canvas()->registerEditMusic(record);
        trace();
        undo();
        EXPECT_EQ(calls(), c.calls);
    }
    // The trace holds only the last case by now, in which the noise level was the same on both
    // sides.
    EXPECT_EQ(argsOf("rdVESetAudioMediaNsLevel").size(), 0u);
    EXPECT_FLOAT_EQ(a->audioFactor(), 1.0f);
    EXPECT_EQ(a->audioEffect(), 0);

    // Volume: the global volume times the restored factor.
    a->setAudioFactor(1.5f);
    auto vol = std::make_shared<KFUndoEditMusicModel>();
    vol->materialView = v;
    vol->originAudio = a->copy();
    // The factor returns from 1.5 to 1.0, and the engine gets 0.8 × 1.0 = 0.8.
    vol->originAudio->setAudioFactor(1.0f);
    vol->changedAudio = a->copy();
    canvas()->registerEditMusic(vol);
    trace();
    undo();
    ASSERT_EQ(argsOf("rdVESetAudioMediaVolFactor").size(), 1u);
    EXPECT_NEAR(std::stod(argsOf("rdVESetAudioMediaVolFactor")[0].at(1)), 0.8, 1e-6);

    // Speed: the two notifications, no audio setter of its own before them.
    auto speed = std::make_shared<KFUndoEditMusicModel>();
    speed->materialView = v;
    speed->originAudio = a->copy();
    speed->changedAudio = a->copy();
    // Only the speed differs between the two sides, so no other setter has a reason to run.
    speed->changedAudio->setAudioSpeed(2);
    canvas()->registerEditMusic(speed);
    std::vector<std::string> seenFirst;
    QObject watcher;
    QStringList order;
    for (const char* name : {"EditAudioSpeedChangedNotification", "EditAudioSpeedMouseUpNotification"})
        NotificationCenter::defaultCenter().addObserver(&watcher, QString::fromLatin1(name),
                                                        [&](const Notification& n) {
                                                            if (order.isEmpty())
                                                                seenFirst = calls();
                                                            order << n.name;
                                                            EXPECT_EQ(n.userInfo.value("indexValue").toLongLong(), 3);
                                                        });
    trace();
    undo();
    // The observer's function refers to local variables, so it has to be removed before they go
    // out of scope.
    NotificationCenter::defaultCenter().removeObserver(&watcher);
    EXPECT_EQ(order, QStringList({"EditAudioSpeedChangedNotification", "EditAudioSpeedMouseUpNotification"}));
    EXPECT_TRUE(seenFirst.empty());
}

TEST_F(PanelUndo, VolumeCommandReachesEveryClipInTheEngine)
{
    KFTrackMaterialView* v = add(0, video(), 0, 0, 6, 0, 1);
    KFTrackMaterialView* music = add(12, tone(), 0, 0, 6, 5, 2);
    // The generated item is marked as having sound, so that the clip takes part in the volume
    // command.
    v->materialModel()->setHasAudioTrack(true);
    v->materialModel()->media()->setAudioFactor(0.5f);
    music->materialModel()->audio()->setAudioFactor(1.5f);
    VEMediaManager::shareVirualVideo().setGlobalVolume(0.5);
    trace();
    // The notification carries no value; the new volume is read from the shared video, where it
    // was set just before.
    post("VideoVolumeChangedNotification");
    const auto media = argsOf("rdVESetMediaFactor");
    // One call for each clip, and each to its own handle: the video clip gets 0.5 × 0.5 = 0.25 and
    // the music clip 0.5 × 1.5 = 0.75. The music clip has no media handle and so adds no second
    // media call.
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0].at(0), rdve::testing::handleText(v->materialModel()->media()->hMedia()));
    EXPECT_NEAR(std::stod(media[0].at(1)), 0.25, 1e-6);
    const auto audio = argsOf("rdVESetAudioMediaVolFactor");
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].at(0), rdve::testing::handleText(music->materialModel()->audio()->hAudio()));
    EXPECT_NEAR(std::stod(audio[0].at(1)), 0.75, 1e-6);
}
