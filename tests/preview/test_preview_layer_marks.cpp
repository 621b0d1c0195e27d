// A text-template layer moved or resized on the timeline picture with real
// drags marks the project changed, as a clip moved there does; a press that
// moves nothing leaves it unchanged.
#include "KFSubtitleModels.h"
#include "KFTrackMaterialView.h"
#include "RegionsFixture.h"

#include <cmath>
#include <memory>

using namespace regionstest;

namespace {

class LayerMarks : public Regions {
public:
    std::unique_ptr<KFTrackMaterialView> view;
    // The row holds a bare pointer to the object that view owns, so a case that makes a new view
    // has to fill the row again.
    KFMaterialViewDic rows;

    void SetUp() override
    {
        Regions::SetUp();
        // The canvas asks for the rows through this call, so a row filled in later by the test is
        // still found.
        canvas->setMaterialViewDicReader([this] { return rows; });
    }
    void TearDown() override
    {
        // The reader captures this fixture, so it comes off the canvas before the view its rows
        // point to is destroyed.
        canvas->setMaterialViewDicReader({});
        view.reset();
        // The manager is shared, so a flag left set here would carry over into the next test.
        KFProjectManager::sharedManager().setIsProjectChanged(false);
    }
    void drag(QPoint from, QPoint to)
    {
        QWidget* picture = canvas->trackVideoView();
        wt::press(picture, from);
        wt::moveTo(picture, from + (to - from) / 2);
        wt::moveTo(picture, to);
        wt::release(picture, to);
    }
};

} // namespace

TEST_F(LayerMarks, ALayerMovedOrResizedOnThePictureMarksTheProject)
{
    struct Case {
        const char* name;
        QPoint from, to;
        bool changes;
    };
    // The layer lies at (160, 90) to (320, 180) of the 640 x 360 picture.
    const Case cases[] = {
        {"moved by its middle", {240, 135}, {270, 100}, true},
        {"resized by its bottom-right grip", {328, 188}, {360, 188}, true},
        {"pressed and let go where it was", {240, 135}, {240, 135}, false},
    };
    // The grip case presses 8 points beyond the layer's corner on both axes, where the box's grip
    // still takes it. The last case sends its moves too, but all to the point pressed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = std::make_unique<KFTrackMaterialView>();
        auto m = timelineClip(rwtest::makeTestVideo(1.0, 160, 90), {160, 90});
        m->media()->setHMedia(nullptr);  // a template: its media has no picture of its own
        auto title = std::make_shared<KFSubtitleTextModel>();
        title->textContent = QStringLiteral("Reelwright");
        title->rtShow = SLIDE_RECT{0.25f, 0.25f, 0.5f, 0.5f};
        title->fontSize = 40;
        m->setSubtitleArray({title});
        m->setSelectedSubtitle(0);
        view->setMaterialModel(m);
        rows = {{QStringLiteral("0"), {view.get()}}};
        VEMediaManager::shareVirualVideo().setSeekTime(1.0);
        post("TrackMaterialShowCropBox", {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(view.get())},
                                          {QStringLiteral("trackSeekTime"), 1.0},
                                          {QStringLiteral("trackTotalTime"), 10.0}});
        ASSERT_TRUE(canvas->cropBoxVisible());
        // Cleared after the set-up, so that only the drag below can set it.
        KFProjectManager::sharedManager().setIsProjectChanged(false);
        const SLIDE_RECT before = title->rtShow;
        drag(c.from, c.to);
        // Checked beside the flag, so that a drag which missed the layer fails here by name.
        EXPECT_EQ(!near(title->rtShow, before, 1e-6), c.changes) << "the layer's place";
        EXPECT_EQ(KFProjectManager::sharedManager().isProjectChanged(), c.changes);
        canvas->hiddenCropBox();
    }
}
