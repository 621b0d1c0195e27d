// The timeline host: layout, rows and menu, library items, the preview's
// rows, project commands, playhead exchange and click routing.
#include "../controls/WidgetEvents.h"
#include "HostFixtures.h"
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFSubtitleModels.h"
#include "KFTrackUndoManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VEMedia.h"
#include "VENotificationValues.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tltest;

namespace {

// Each callback appends one word to the list, so a test can compare both which toolbar states were
// reported and their order. A test that cares about a later step clears the list first.
struct ToolRecorder : KFTrackMainViewDelegate {
    QStringList calls;
    void trackMainViewClickedOnMaterial(KFTrackMainView*, KFTrackMaterialView*) override { calls << "clip"; }
    void trackMainViewClickedOnTransition(KFTrackMainView*, KFTrackMaterialView*) override { calls << "transition"; }
    void trackMainViewClickedOnZoomView(KFTrackMainView*, KFTrackMaterialView*) override { calls << "segment"; }
    void trackMainViewZoomMaterialView(KFTrackMainView*, KFTrackMaterialView*) override { calls << "zoom"; }
    void trackMainViewClickedOnBlank(KFTrackMainView*) override { calls << "blank"; }
    void trackMainViewSelectAll(KFTrackMainView*) override { calls << "all"; }
};

// The host under test, 1000 by 300 pixels at 100 pixels per second, so a clip from 4 s to 10 s has
// x 400 and width 600. Tests that need another scale, or a clean host per case, build their own.
struct Host : ::testing::Test {
    void SetUp() override
    {
        // The undo manager is shared by the whole process. Records of an earlier test would spoil
        // the counts and the checks of the last record.
        KFTrackUndoManager::sharedManager().removeAllRecords();
        host.resize(1000, 300);
        host.show();
        host.setSecondWidth(100);
        host.mDelegate = &tools;
    }
    void TearDown() override { KFTrackUndoManager::sharedManager().removeAllRecords(); }
    KFTrackContent* canvas() { return host.contentView(); }
    // Tests call this delegate directly to act as the canvas reporting an event, without
    // synthesizing mouse input.
    KFTrackContentDelegate* asCanvasDelegate() { return canvas()->mDelegate(); }
    // Places a clip on a row and then brings up to date what depends on it: the list of main-track
    // clips and the length of the timeline, taken from the clip's right edge in pixels.
    KFTrackMaterialView* add(KFTrackMaterialModelPtr m, int row)
    {
        auto* v = place(*canvas(), m, row);
        canvas()->refreshMainTrackMaterialArray();
        canvas()->refreshMaxSeekTime(v->frame().right());
        return v;
    }
    // A clip with something to frame (captions stand for an engine picture).
    static KFTrackMaterialModelPtr framed(uint64_t type, double o, double left, double right, double speed = 1)
    {
        auto m = rwtest::trackItem(type, QString(), o, left, right);
        m->subtitleArray().append(std::make_shared<KFSubtitleBaseModel>());
        // The speed is written only when it differs from 1, so ordinary clips keep the media's own
        // default.
        if (speed != 1)
            m->media()->setVideoSpeed(speed);
        return m;
    }
    KFTrackMainView host;
    ToolRecorder tools;
};

} // namespace

TEST_F(Host, LayoutScaleRowsAndTheAddTrackMenu)
{
    // The headers take 90 pixels on the left and the ruler 30 on top. The canvas gets the rest:
    // 1000 - 90 = 910 wide and 300 - 30 = 270 high.
    EXPECT_EQ(host.rulerView()->geometry(), QRect(90, 0, 910, 30));
    EXPECT_EQ(host.categoryView()->geometry(), QRect(0, 30, 90, 270));
    EXPECT_EQ(canvas()->geometry(), QRect(90, 30, 910, 270));
    EXPECT_FALSE(host.manageButton()->isVisibleTo(&host));
    // The scale is held between 1 and 240 pixels per second: 0.5 becomes 1, 300 becomes 240 and
    // 17.5 passes unchanged. Ruler and canvas must end on the same held value, or times and clips
    // would not line up.
    for (auto [in, out] : {std::pair{0.5, 1.0}, {300.0, 240.0}, {17.5, 17.5}}) {
        host.setSecondWidth(in);
        EXPECT_EQ(host.secondWidth(), out);
        EXPECT_EQ(host.rulerView()->secondWidth(), out);
        EXPECT_EQ(canvas()->secondWidth(), out);
    }
    ASSERT_EQ(canvas()->dataSourceArray().size(), 6);
    EXPECT_EQ(host.categoryView()->dataSourceArray().at(3), canvas()->dataSourceArray().at(3));  // held, not copied
    EXPECT_EQ(canvas()->dataSourceArray().at(2)->imageString(), "wrords");
    ASSERT_EQ(host.menuView()->dataSource().size(), 7);
    EXPECT_EQ(host.menuView()->height(), 217);

    // Entries 1–5 add a row of that type to headers and canvas; 6 removes nothing here.
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        // Read again for each entry, because the rows added by earlier entries stay on the same
        // host.
        const auto before = canvas()->dataSourceArray().size();
        const KFTrackMenuModelPtr entry = host.menuView()->dataSource().at(k);
        host.menuView()->mDelegate->trackMenuViewSelectedWithModel(host.menuView(), entry);
        const bool adds = entry->menuType >= 1 && entry->menuType <= 5;
        EXPECT_EQ(canvas()->dataSourceArray().size(), before + (adds ? 1 : 0));
        // Headers and canvas must agree after each entry, including those that add nothing, since
        // a header stands for the canvas row beside it.
        EXPECT_EQ(host.categoryView()->dataSourceArray().size(), canvas()->dataSourceArray().size());
    }
}

// The status goes from the most specific thing to the least: no clip gives blank, a selected zoom
// segment or transition is reported in place of its clip, and otherwise the clip itself is
// reported.
TEST_F(Host, ToolbarStatusByWhatIsCurrent)
{
    auto* v = add(clip(0, 0, 4), 0);
    v->setSelected(1.0);  // the toolbar tells what a selected clip offers
    struct Case {
        double transition;
        int64_t segment;
        const char* call;
    };
    host.updateBottomToolStatus(nullptr);
    for (const Case& c : {Case{1, -1, "transition"}, Case{0, -1, "clip"}}) {
        // The clip stays selected throughout. With the transition at 1 the transition is reported,
        // and back at 0 the same clip is reported as a clip.
        v->setTransitionSelected(c.transition);
        host.updateBottomToolStatus(v);
    }
    auto z = std::make_shared<VEZoomModel>();
    z->setDurationTime(1);
    v->addZoomModelToTrackView(z);
    // Index 0 is the segment just added. The clip is still selected, so the expected last word
    // shows that the segment comes before it.
    v->setZoomSelectedIndex(0);
    host.updateBottomToolStatus(v);
    EXPECT_EQ(tools.calls, QStringList({"blank", "transition", "clip", "segment"}));
}

TEST_F(Host, LibraryItemsFromTheLibraryAndTheBin)
{
    const QString picture = rwtest::makeColorPicture("red", 64, 36, "png");
    ASSERT_FALSE(picture.isEmpty());
    add(clip(0, 0, 4), 0);
    host.setSeekTime(1);
    auto& nc = NotificationCenter::defaultCenter();
    auto info = [&](int type, const QString& name, const QString& path) {
        return QVariantMap{{"trackMaterialType", type}, {"materialItemName", name}, {"materialItemPath", path}};
    };
    nc.post("sourceItemAdd", nullptr, info(3, "", ""));  // no path: ignored
    EXPECT_EQ(canvas()->allMaterialViews().size(), 1);

    nc.post("sourceItemAdd", nullptr, info(3, "", picture));
    // An added item becomes the canvas's current clip, which is how the test gets hold of the new
    // view.
    KFTrackMaterialView* text = canvas()->currentDragView();
    ASSERT_TRUE(text && text->materialModel());
    EXPECT_TRUE(text->materialModel()->hasTextVideo());
    EXPECT_TRUE(canvas()->materialViewDic().value("0").contains(text));
    EXPECT_DOUBLE_EQ(text->materialModel()->mediaOriginTime(), 4);  // after the last main-track clip
    // With an empty name in the request, the clip is named after the file, up to the first dot.
    EXPECT_EQ(text->materialModel()->name(), QFileInfo(picture).fileName().section('.', 0, 0));

    // The playhead is set again so that the start expected below does not depend on where the
    // previous add left it.
    host.setSeekTime(1);
    nc.post("sourceItemAdd", nullptr, info(7, "标题", picture));
    KFTrackMaterialView* tpl = canvas()->currentDragView();
    ASSERT_TRUE(tpl && tpl != text);
    EXPECT_FALSE(tpl->materialModel()->hasTextVideo());
    EXPECT_EQ(tpl->materialModel()->name(), "标题");
    // The lookup by value matches a row whose list holds this one view and nothing else. Without a
    // match it returns an empty key, which reads as row 0, so the type check on the next line is
    // needed too.
    const int row = int(canvas()->materialViewDic().key({tpl}).toInt());
    EXPECT_EQ(canvas()->dataSourceArray().at(row)->trackType(), KFTrackTypeText);
    EXPECT_DOUBLE_EQ(tpl->materialModel()->mediaOriginTime(), 1);  // at the playhead

    // The bin's item: its empty thumbnail comes from its cover; the timeline works on a copy.
    auto binItem = rwtest::trackItem(1, picture, 0, 0, 5);
    binItem->setCover(picture);
    nc.post("sourceLocalItemAdd", nullptr, {{"trackMaterialModel", QVariant::fromValue(binItem)}});
    EXPECT_EQ(binItem->thumImage().width(), 64);
    KFTrackMaterialView* local = canvas()->currentDragView();
    ASSERT_TRUE(local && local->materialModel());
    EXPECT_NE(local->materialModel(), binItem);
    // Shortening the timeline's clip to 2 s must leave the bin's item at 5 s. Different pointers
    // alone would not show that the two share no range.
    local->materialModel()->setMediaRightTime(2);
    EXPECT_DOUBLE_EQ(binItem->mediaRightTime(), 5);
}

// Adding a library item to a row other than the main track and undoing it gives
// back exactly the rows there were: the row it went into stays when it was
// there before (the free row the add brought goes), and goes when the add made
// it; redo brings back the rows after the add.
TEST_F(Host, UndoingALibraryItemsAddGivesBackTheRowsThereWere)
{
    const QString dir = rwtest::makeTempDir("library");
    const QString shader = dir + "/grey.frag";
    {
        QFile f(shader);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("void main() { gl_FragColor = vec4(1.0); }\n");
    }
    const QString picture = rwtest::makeColorPicture("red", 64, 36, "png");
    // Rows are compared by their types in order, so a row that comes back in the wrong place
    // counts as a difference as well as a missing one.
    auto types = [&] {
        QList<int64_t> out;
        for (const auto& r : canvas()->dataSourceArray())
            out << r->trackType();
        return out;
    };
    struct Case {
        const char* name;
        QList<int64_t> rows;  // before the add
        int type;
        QString path;
    };
    // Four cases start with the full set of rows. The one without a type 3 row makes the add
    // create it, so undo has to take that row away again.
    const Case cases[] = {
        {"a filter into the free effect row", {0, 1, 2, 3, 4, 5}, 10, shader},
        {"an effect into the free effect row", {0, 1, 2, 3, 4, 5}, 8, shader},
        {"an overlay into the free overlay row", {0, 1, 2, 3, 4, 5}, 11, picture},
        {"a filter without an effect row", {0, 1, 2, 4, 5}, 10, shader},
        {"a sticker into the free picture-in-picture row", {0, 1, 2, 3, 4, 5}, 6, picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One host serves all the cases, so the records go before each one. The check for a single
        // record below relies on it.
        KFTrackUndoManager::sharedManager().removeAllRecords();
        KFTrackContent::CategoryList before;
        for (int64_t t : c.rows)
            before.append(KFTrackCategoryModel::create(t));
        // Fresh rows and an empty clip table drop what the previous case left, before the
        // main-track clip is placed again.
        canvas()->setDataSourceArray(before);
        canvas()->setMaterialViewDic({});
        add(clip(0, 0, 4), 0);
        host.setSeekTime(1);
        NotificationCenter::defaultCenter().post(
            "sourceItemAdd", nullptr, QVariantMap{{"trackMaterialType", c.type}, {"materialItemName", "item"}, {"materialItemPath", c.path}});
        ASSERT_EQ(canvas()->allMaterialViews().size(), 2);
        // The clip and the row changes that come with it make one record, so a single undo takes
        // back both.
        ASSERT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 1);
        // The rows after the add are captured rather than spelled out, because they differ from
        // case to case. Redo has to reproduce this list.
        const QList<int64_t> after = types();
        undoOn(canvas());
        EXPECT_EQ(types(), c.rows);
        EXPECT_EQ(canvas()->allMaterialViews().size(), 1);
        redoOn(canvas());
        EXPECT_EQ(types(), after);
        EXPECT_EQ(canvas()->allMaterialViews().size(), 2);
        // A second undo shows that redo left the record fit to be undone again, with the same rows
        // as the first time.
        undoOn(canvas());
        EXPECT_EQ(types(), c.rows);
    }
}

TEST_F(Host, PreviewClicksSelectAndADoubleClickWithoutAClipOpensNothing)
{
    auto* a = add(clip(0, 0, 4), 0);
    auto* b = add(clip(0, 4, 4), 0);
    Posts posts(kHostPosts);
    a->setSelected(1);
    auto& nc = NotificationCenter::defaultCenter();
    // A click that names no clip leaves the selection as it was.
    nc.post("VideoClickOnMediaNotification", nullptr, {});
    EXPECT_EQ(a->selected(), 1);
    // The view travels as a plain QObject pointer inside the variant. Choosing b must clear a, so
    // that one clip is selected, and must make b the canvas's current clip.
    nc.post("VideoClickOnMediaNotification", nullptr, {{"materialView", QVariant::fromValue<QObject*>(b)}});
    EXPECT_EQ(a->selected(), 0);
    EXPECT_EQ(b->selected(), 1);
    EXPECT_EQ(canvas()->currentDragView(), b);
    // Without a clip the double click clears the current clip, and none of the watched
    // notifications may go out, so no panel opens.
    nc.post("VideoDoubleClickOnMediaNotification", nullptr, {});
    EXPECT_EQ(canvas()->currentDragView(), nullptr);
    EXPECT_TRUE(posts.got.isEmpty());
}

TEST_F(Host, ExportSeamDraftAndOpening)
{
    struct Seen {
        int runs = 0;
        double duration = 0;
        bool audio = false;
        int rows = 0;
    } seen;
    // The opener replaces the export window and notes what it is handed. It refers to a local
    // variable, so it has to be taken out again before the test returns.
    KFTrackMainView::setExportOpener([&](QWidget*, const KFProjectManager::MaterialDic& rows, double d, bool a) {
        ++seen.runs;
        seen.duration = d;
        seen.audio = a;
        seen.rows = int(rows.size());
    });
    host.exportAction();  // empty timeline: the export says there is nothing to export
    EXPECT_EQ(seen.runs, 1);
    seen.runs = 0;
    canvas()->setSeekTime(0.3);
    // The save reports false with nothing on the timeline, yet the playhead has already reached
    // the project manager, 0.3 s as 300000 microseconds.
    EXPECT_FALSE(host.savePVEToDraft());
    EXPECT_EQ(KFProjectManager::sharedManager().seekTime(), 300000);  // rounded, not cut

    auto picture = clip(1, 0, 2.3);
    picture->setIsImage(true);
    add(picture, 0);
    host.exportAction();
    EXPECT_EQ(seen.runs, 1);
    EXPECT_DOUBLE_EQ(seen.duration, 2.3);
    // A still picture brings no sound. The type 0 clip added after it is what turns the audio flag
    // on.
    EXPECT_FALSE(seen.audio);
    EXPECT_EQ(seen.rows, 1);
    add(clip(0, 2.3, 1), 0);
    host.exportAction();
    EXPECT_TRUE(seen.audio);
    KFTrackMainView::setExportOpener(nullptr);

    // An opened project: unchanged, and undo finds nothing of the previous one.
    KFTrackUndoManager::sharedManager().registerUndoWithModel(std::make_shared<KFUndoAddMaterialModel>(), nullptr);
    // The project is marked changed, and a record was registered just above, so that opening has
    // something to clear in both places.
    KFProjectManager::sharedManager().setIsProjectChanged(true);
    // The row list passed is empty while the clip table names row 0. The clip must still appear,
    // and headers and canvas must end with equal row counts.
    host.refreshUIWithCategoryArray({}, {{"0", {clip(0, 0, 3)}}});
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
    EXPECT_TRUE(KFTrackUndoManager::sharedManager().undoArray().isEmpty());
    EXPECT_EQ(canvas()->allMaterialViews().size(), 1);
    EXPECT_EQ(host.categoryView()->dataSourceArray().size(), canvas()->dataSourceArray().size());
}

TEST_F(Host, RulerClicksStayInTheClipAnOpenEditorShows)
{
    // o 10, in 2, out 6 (speed 1 and 2): (editor, speed, ruler t → playhead, posted, seek in clip)
    struct Case {
        unsigned editor;
        double speed, t, playhead;
        const char* posted;
        double inClip;
    };
    // At speed 1 the clip lies at 10 to 14 s, at speed 2 at 10 to 12 s. Editor 3 keeps the
    // playhead 0.05 s inside either end: 5 becomes 10.05, and 15 becomes 13.95 or 11.95. The
    // posted time is the playhead less 10, in timeline seconds, so it is not multiplied by the
    // speed.
    const Case cases[] = {
        {3, 1, 5, 10.05, "TailorTimeLineChangedNotification", 0.05},
        {3, 1, 15, 13.95, "TailorTimeLineChangedNotification", 3.95},
        {3, 2, 15, 11.95, "TailorTimeLineChangedNotification", 1.95},
        {5, 1, 12, 12, "ZoomTimeLineChangedNotification", 2},
        {4, 1, 12, 12, "ZoomTimeLineChangedNotification", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        KFTrackMainView h;
        h.resize(1000, 300);
        h.show();
        h.setSecondWidth(50);
        auto* v = place(*h.contentView(), framed(0, 10, 2, 6, c.speed), 0);
        h.contentView()->refreshMaxSeekTime(v->frame().right());
        h.contentView()->setCurrentDragView(v);
        h.contentView()->mDelegate()->trackContentTailorMaterialView(h.contentView(), v);  // opens the editor on v
        // A blank click on the canvas clears its current clip; the editor's clip stays.
        h.contentView()->setCurrentDragView(nullptr);
        EditView open(c.editor);
        // Recording starts after the editor was opened, so the notifications of the opening are
        // not counted.
        Posts posts(kHostPosts);
        h.rulerView()->mDelegate()->trackRulerSeekTimeChanged(h.rulerView(), c.t);
        EXPECT_NEAR(h.seekTime(), c.playhead, 1e-9);
        EXPECT_NEAR(h.rulerView()->seekTime(), c.playhead, 1e-9);
        EXPECT_EQ(posts.names(), QStringList{c.posted});
        EXPECT_NEAR(posts.number(c.posted, "seekTime"), c.inClip, 1e-9);

        // The transport counts from the clip's start.
        h.contentView()->mDelegate();
        // A transport time of 1.5 s in the clip is 10 + 1.5 = 11.5 s on the timeline, also at
        // speed 2. Ruler and canvas must both follow.
        NotificationCenter::defaultCenter().post("VideoSliderTimerRunningNotification", nullptr,
                                                 {{"sliderSeekTime", 1.5}});
        EXPECT_NEAR(h.rulerView()->seekTime(), 11.5, 1e-6);
        EXPECT_NEAR(h.contentView()->seekTime(), 11.5, 1e-6);
    }
}

TEST_F(Host, PlayheadExchangeWithNoEditorOpen)
{
    auto* v = add(framed(0, 0, 0, 4), 0);
    Posts posts(kHostPosts);
    asCanvasDelegate()->trackContentClickedOnMaterial(canvas(), v);  // selects it on the preview
    ASSERT_EQ(host.currentSelectedView(), v);
    posts.got.clear();
    // A seek from the ruler within the clip keeps the selection and moves the crop box to the new
    // time.
    host.rulerView()->mDelegate()->trackRulerSeekTimeChanged(host.rulerView(), 2);
    EXPECT_EQ(posts.names(), QStringList({"timelinePoint", "TrackMaterialShowCropBox"}));
    EXPECT_DOUBLE_EQ(posts.number("TrackMaterialShowCropBox", "trackSeekTime"), 2);

    posts.got.clear();
    tools.calls.clear();
    // The same kind of move reported by the canvas drops the selection, although 3 s is still
    // inside the clip: the crop box is hidden, the toolbar goes blank and the ruler follows.
    asCanvasDelegate()->trackContentSeekTimeChanged(canvas(), 3);
    EXPECT_EQ(posts.names(), QStringList({"timelinePoint", "TrackMaterialHiddenCropBox"}));
    EXPECT_EQ(host.currentSelectedView(), nullptr);
    EXPECT_EQ(tools.calls, QStringList{"blank"});
    EXPECT_DOUBLE_EQ(host.rulerView()->seekTime(), 3);

    posts.got.clear();
    // The clip ends at 4 + 5 = 9 s. The longer timeline is announced by a single notification.
    add(clip(0, 4, 5), 0);
    EXPECT_EQ(posts.names(), QStringList{"timelineSlider"});
    EXPECT_DOUBLE_EQ(host.trackTotalTime(), 9);

    // Scrolling together: the headers move the canvas, the canvas moves ruler and headers.
    QScrollBar* vbar = canvas()->scrollView()->verticalScrollBar();
    QScrollBar* hbar = canvas()->scrollView()->horizontalScrollBar();
    // Eight more rows make the content taller than the canvas, so the vertical bar has room to
    // move to 20.
    for (int i = 0; i < 8; ++i)
        canvas()->addContent(KFTrackCategoryModel::create(KFTrackTypePIP));
    host.categoryView()->mDelegate()->trackCategoryBoundsChanged(host.categoryView(), QRectF(0, 20, 90, 200));
    EXPECT_EQ(vbar->value(), 20);
    hbar->setValue(120);
    EXPECT_DOUBLE_EQ(host.rulerView()->offsetX(), 120);
}

TEST_F(Host, ClickRoutingByOpenEditViewAndClipType)
{
    // (edit view, clip type, o..span, playhead → playhead after, posted names)
    struct Case {
        unsigned e;
        uint64_t type;
        double o, right, playhead, after;
        QStringList posted;
    };
    // The number after the start is the clip's length, so 4 and 5 mean 4 to 9 s. A playhead before
    // the clip goes to 0.05 s after its start, and so does 8.99, a hair before the end. Where the
    // playhead may stay, as with 5 in the same span, it is not touched. Type 12 under edit view 3
    // goes to the clip panel instead of the tailor view.
    const Case cases[] = {
        {0, 0, 0, 4, 1, 1, {"TrackMaterialClicked", "TrackMaterialShowCropBox"}},
        {1, 0, 4, 9, 1, 4.05, {"videoConfigView", "TrackMaterialClicked", "TrackMaterialShowCropBox"}},
        {1, 7, 4, 9, 1, 4.05, {"ShowTextSetsNotification", "TrackMaterialClicked", "TrackMaterialHiddenCropBox"}},
        {3, 1, 4, 5, 8.99, 4.05, {"TailorViewShowNotification"}},
        {3, 12, 4, 5, 5, 5, {"videoConfigView", "TrackMaterialClicked", "TrackMaterialShowCropBox"}},
        {4, 0, 0, 4, 1, 1, {}},
        {5, 4, 4, 5, 1, 4.05, {"MosaicViewShowNotification"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("E %1 T %2").arg(c.e).arg(c.type).toStdString());
        KFTrackMainView h;
        h.resize(1000, 300);
        h.show();
        h.setSecondWidth(50);
        // Each type needs a row of its kind: types 0 and 1 the main track, 7 row 2, 12 row 5, and
        // type 4, the one left in the cases, row 1.
        const int row = c.type == 0 || c.type == 1 ? 0 : c.type == 7 ? 2 : c.type == 12 ? 5 : 1;
        auto* v = place(*h.contentView(), framed(c.type, c.o, 0, c.right), row);
        h.contentView()->setSeekTime(c.playhead);
        EditView open(c.e);
        Posts posts(kHostPosts);
        h.contentView()->mDelegate()->trackContentClickedOnMaterial(h.contentView(), v);
        EXPECT_EQ(posts.names(), c.posted);
        EXPECT_NEAR(h.seekTime(), c.after, 1e-9);
    }

    // A transition under the clip panel: one second before the clip's end.
    auto* v = add(framed(0, 2, 0, 4), 0);
    // This edit view stays open to the end of the test, so the double clicks below are also routed
    // with it open.
    EditView open(1);
    Posts posts(kHostPosts);
    asCanvasDelegate()->trackContentClickedOnTransition(canvas(), v);
    // The clip runs from 2 to 6 s, so the playhead goes to 6 - 1 = 5.
    EXPECT_DOUBLE_EQ(host.seekTime(), 5);
    EXPECT_EQ(posts.names().first(), "videoConfigView");

    // A double click on a filter keeps the playhead, even outside the clip.
    posts.got.clear();
    auto* filter = add(framed(8, 0, 0, 1), 3);
    canvas()->setSeekTime(7);
    asCanvasDelegate()->trackContentDoubleClickedOnMaterial(canvas(), filter);
    EXPECT_DOUBLE_EQ(host.seekTime(), 7);
    EXPECT_EQ(posts.names().first(), "videoConfigView");
    // A double click on a text template: the preview goes to the playhead, then
    // the text panel opens.
    posts.got.clear();
    auto* tpl = add(framed(7, 0, 0, 1), 2);
    asCanvasDelegate()->trackContentDoubleClickedOnMaterial(canvas(), tpl);
    // The order matters here: a single click on a template under the same edit view posts the text
    // panel first, a double click posts the clip first.
    EXPECT_EQ(posts.names(),
              QStringList({"TrackMaterialClicked", "ShowTextSetsNotification", "TrackMaterialHiddenCropBox"}));
}

TEST_F(Host, ZoomSegmentClickOpensTheEditorOnlyWithAnEditViewOpen)
{
    auto* v = add(framed(0, 0, 0, 4), 0);
    Posts posts(kHostPosts);
    // With no edit view open, a click on a segment posts none of the watched notifications.
    asCanvasDelegate()->trackContentClickedOnZoomView(canvas(), v);
    EXPECT_TRUE(posts.got.isEmpty());
    EditView open(1);
    asCanvasDelegate()->trackContentClickedOnZoomView(canvas(), v);
    EXPECT_EQ(posts.names(), QStringList{"ZoomViewShowNotification"});
    EXPECT_EQ(host.editorMaterialView(), v);
}

// While the slider moves, frames are laid out anew and the models keep their times. The release
// writes the new times to the models and shortens the timeline.
TEST_F(Host, SpeedSliderResizesThenReleaseRetimes)
{
    auto* a = add(clip(0, 0, 4), 0);
    auto* b = add(clip(0, 4, 6), 0);
    auto* c = add(clip(0, 10, 2), 0);
    auto* pip = add(clip(4, 0, 4), 1);
    auto* pipNext = add(clip(4, 4, 2), 1);
    for (auto* v : {a, b, c, pip, pipNext})
        v->materialModel()->setIndexValue(canvas()->allMaterialViews().indexOf(v) + 10);
    auto media = b->materialModel()->media();
    auto& nc = NotificationCenter::defaultCenter();
    media->setVideoSpeed(2.0);
    const QVariantMap info{{"media", QVariant::fromValue(media)}, {"indexValue", qlonglong(b->materialModel()->indexValue())}};
    nc.post("EditVideoSpeedChangedNotification", nullptr, info);
    EXPECT_DOUBLE_EQ(b->frame().x(), 400);
    // At speed 2 the 6 s clip takes 3 s, or 300 pixels. Its follower closes up from 1000 to 700.
    EXPECT_DOUBLE_EQ(b->frame().width(), 300);
    EXPECT_DOUBLE_EQ(c->frame().x(), 700);
    EXPECT_DOUBLE_EQ(c->materialModel()->mediaOriginTime(), 10);  // models unchanged
    nc.post("EditVideoSpeedMouseUpNotification", nullptr, info);
    EXPECT_DOUBLE_EQ(b->materialModel()->mediaOriginTime(), 4);
    EXPECT_DOUBLE_EQ(c->materialModel()->mediaOriginTime(), 7);
    // The last clip now starts at 7 s and lasts 2 s, which gives 9.
    EXPECT_DOUBLE_EQ(canvas()->maxSeekTime(), 9);

    // The media posted is still b's, at speed 2, with the index of the overlay clip. The clip
    // comes from the index and the speed from the media: 4 s shrink to 2 s, 200 pixels.
    nc.post("EditVideoSpeedChangedNotification", nullptr,
            {{"media", QVariant::fromValue(media)}, {"indexValue", qlonglong(pip->materialModel()->indexValue())}});
    EXPECT_DOUBLE_EQ(pip->frame().width(), 200);
    // Off the main track the next clip keeps its place and a gap opens. Closing up belongs to the
    // main track.
    EXPECT_DOUBLE_EQ(pipNext->frame().x(), 400);
    const QRectF before = a->frame();
    nc.post("EditVideoSpeedChangedNotification", nullptr,
            {{"media", QVariant::fromValue(media)}, {"indexValue", 999}});
    EXPECT_EQ(a->frame(), before);
}

TEST_F(Host, NewZoomSegmentsLieInsideTheirClipAtAnySpeed)
{
    // (speed, existing segment start..end (−1 none), playhead → new start, duration)
    struct Case {
        double speed, b, e, playhead, start, duration;
    };
    // A new segment is 4 s long, cut at the clip's end: from 8 in a 10 s clip it gets 2. If the
    // playhead lies in a segment, the new one starts where that ends, so 2 to 6 gives 6, and 2 to
    // 9.5 leaves 0.5. If that segment reaches the clip's end, the new one starts at the playhead
    // after all.
    const Case cases[] = {
        {1, -1, -1, 3, 3, 4},     {1, -1, -1, 8, 8, 2},   {1, 2, 6, 3, 6, 4}, {1, 8, 9, 3, 3, 4},
        {1, 2, 9.5, 3, 9.5, 0.5}, {1, 2, 10, 3, 3, 4},
        {0.5, -1, -1, 15, 15, 4},  // 20 s on the timeline: a playhead late in the clip still finds it
        {2, -1, -1, 4, 4, 1},      // 5 s on the timeline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        KFTrackMainView h;
        h.resize(1000, 300);
        h.show();
        h.setSecondWidth(20);
        auto m = clip(0, 0, 10);
        m->media()->setVideoSpeed(c.speed);
        auto* v = place(*h.contentView(), m, 0);
        if (c.b >= 0) {
            auto z = std::make_shared<VEZoomModel>();
            z->setStartTime(c.b);
            z->setDurationTime(c.e - c.b);
            m->media()->zoomModelArray().append(z);
        }
        h.contentView()->setSeekTime(c.playhead);
        Posts posts(kHostPosts);
        h.zoomMainTrackMaterialView();
        ASSERT_FALSE(m->media()->zoomModelArray().isEmpty());
        const VEZoomModelPtr z = m->media()->zoomModelArray().last();
        EXPECT_DOUBLE_EQ(z->startTime(), c.start);
        EXPECT_DOUBLE_EQ(z->durationTime(), c.duration);
        // The bound is the length on the timeline, after speed, not the length of the source. The
        // small allowance covers rounding in the sum.
        EXPECT_LE(z->startTime() + z->durationTime(), m->durationOnTimeline() + 1e-9);
        // Playback paused at the playhead, then the editor asked for.
        EXPECT_EQ(posts.names(), QStringList({"TrackMaterialClicked", "ZoomViewShowNotification"}));
        EXPECT_EQ(h.contentView()->currentDragView(), v);

        // Cancel removes only a segment not yet applied; done records type 8.
        const auto count = m->media()->zoomModelArray().size();
        h.contentView()->zoomDoneActionNotification();
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().last()->undoType, KFUndoTypeAddZoom);
        NotificationCenter::defaultCenter().post("ZoomCancelActionNotification");
        EXPECT_EQ(m->media()->zoomModelArray().size(), count - 1);
        // The records would otherwise outlive this case's host, which is destroyed at the end of
        // the loop body.
        KFTrackUndoManager::sharedManager().removeAllRecords();
    }
}

TEST_F(Host, EntriesNeedACurrentClipAndRespectTheZoomEditor)
{
    Posts posts(kHostPosts);
    host.tailorSelectedMaterialView();
    host.editSelectedMaterialView();
    EXPECT_TRUE(posts.got.isEmpty());
    auto* v = add(framed(0, 0, 0, 4), 0);
    canvas()->setCurrentDragView(v);
    {
        // The refusal is checked first, on a list that is still empty. The second block then shows
        // the same two calls going through under another edit view.
        EditView open(4);
        host.tailorSelectedMaterialView();
        host.mosaicSelectedMaterialView();
        EXPECT_FALSE(posts.names().contains("TailorViewShowNotification"));
        EXPECT_FALSE(posts.names().contains("MosaicViewShowNotification"));
    }
    {
        EditView open(1);
        host.tailorSelectedMaterialView();
        host.mosaicSelectedMaterialView();
        EXPECT_TRUE(posts.names().contains("TailorViewShowNotification"));
        EXPECT_TRUE(posts.names().contains("MosaicViewShowNotification"));
    }
    // Edit on a current segment: to the segment's start, and the zoom-region editor.
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(1.5);
    z->setDurationTime(1);
    // A segment counts as current when the canvas holds its view and the clip holds its index, so
    // the test sets both.
    canvas()->setCurrentZoomView(v->addZoomModelToTrackView(z));
    v->setZoomSelectedIndex(0);
    posts.got.clear();
    host.editSelectedMaterialView();
    EXPECT_DOUBLE_EQ(canvas()->seekTime(), 1.5);
    EXPECT_TRUE(posts.names().contains("ZoomViewShowNotification"));
    EXPECT_FALSE(posts.names().contains("videoConfigView"));
}

TEST_F(Host, AClickOnAMainTrackClipAndAnUnreadableBinItemLeaveTheProjectUnchanged)
{
    // The click below is a real mouse event, so the window has to be shown and active before it.
    ASSERT_TRUE(wt::showActive(host));
    KFTrackMaterialView* a = add(clip(0, 0, 4), 0);
    add(clip(0, 4, 2), 0);
    // Adding clips may mark the project as changed. The flag is cleared here so that the check
    // below sees the click alone.
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    wt::click(canvas(), QPoint(int(a->frame().x()) + 60, int(a->frame().center().y())));
    EXPECT_EQ(canvas()->currentDragView(), a);
    EXPECT_EQ(a->selected(), 1.0);
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());

    // The bin's record of a file the engine could not read has no length.
    auto broken = rwtest::trackItem(0, "/nowhere/broken.mp4", 0, 0, 0);
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    NotificationCenter::defaultCenter().post("sourceLocalItemAdd", nullptr,
                                             {{"trackMaterialModel", QVariant::fromValue(broken)}});
    EXPECT_EQ(canvas()->allMaterialViews().size(), 2);
    // The two clips end at 4 + 2 = 6 s, and the refused item must not move that end.
    EXPECT_DOUBLE_EQ(canvas()->maxSeekTime(), 6);
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
    // The message box is a child of the host and is still there after the post returned, so the
    // warning does not hold up the caller. The test deletes it itself.
    const QList<QMessageBox*> boxes = host.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first()->text().contains("broken.mp4"));
    delete boxes.first();
}

// The playhead a ruler click puts a hair before a clip's start (its point read
// back as seconds) seeks the preview to the microsecond the file holds for it,
// where the clip starts and the export draws it, not to the microsecond before.
TEST_F(Host, ARulerSeekAHairBeforeAStartShowsThePictureAtThatStart)
{
    tltest::freshPreviewComposition(320, 180);
    VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo();
    ASSERT_GE(rdVEPreview(c), 0);
    // The engine is paused so that the position read back is where the seek put it, not where
    // playback has run on to.
    ASSERT_GE(rdVEPreviewPause(c), 0);
    add(framed(0, 0, 0, 4), 0);
    // The neighbouring double just below 1.0 would be cut to 999999 microseconds, while rounding
    // gives 1000000. The other two lie between microseconds and just above 3.1 s.
    for (const double t : {std::nextafter(1.0, 0.0), 2.0000005, std::nextafter(3.1, 4.0)}) {
        SCOPED_TRACE(t);
        host.rulerView()->mDelegate()->trackRulerSeekTimeChanged(host.rulerView(), t);
        EXPECT_EQ(rdVEGetCurrentPlaybackTime(c), KFPVE::secondsToSignedMicros(t));
    }
    // A plain number for the last seek, so the test does not rest on the conversion function
    // alone.
    EXPECT_EQ(rdVEGetCurrentPlaybackTime(c), 3100000);
}
