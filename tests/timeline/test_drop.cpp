// Library items dragged onto the canvas: real drag events with the library's
// mime data go to the canvas, which hands them to its drop target.
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackUndoManager.h"
#include "ProjectItemMapping.h"
#include "TemplatePackage.h"
#include "TimelineFixtures.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tltest;

namespace {

struct Drop : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        canvas.resize(800, 330);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(100);
    }
    void TearDown() override { KFTrackUndoManager::sharedManager().removeAllRecords(); }

    static KFTrackMaterialModelPtr item(uint64_t type, double length)
    {
        auto m = clip(type, 0, length);
        m->setMediaTotalTime(length);
        return m;
    }
    void setText(const QString& text)
    {
        mime.reset(new QMimeData);
        mime->setText(text);
    }
    void enter(const QString& text, QPointF p)
    {
        setText(text);
        QDragEnterEvent e(p.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&canvas, &e);
        accepted = e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
    void move(QPointF p)
    {
        QDragMoveEvent e(p.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&canvas, &e);
    }
    void leave()
    {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(&canvas, &e);
    }
    void drop(QPointF p)
    {
        QDropEvent e(p, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&canvas, &e);
    }
    // Enter, move to p and drop there.
    void dragAndDrop(const KFTrackMaterialModelPtr& m, QPointF p)
    {
        enter(m->toJsonString(), p);
        move(p);
        drop(p);
    }
    KFTrackMaterialView* onMain(double origin, double length)
    {
        auto* v = place(canvas, clip(0, origin, length), 0);
        canvas.refreshMainTrackMaterialArray();
        canvas.refreshMaxSeekTime(v->frame().right());
        return v;
    }
    // The item the last drop added (the canvas builds its own from the text).
    KFTrackMaterialModelPtr dropped() const
    {
        return canvas.currentDragView() ? canvas.currentDragView()->materialModel() : nullptr;
    }
    QRectF shadow() const { return canvas.dragDropShadowFrame(); }
    int records() const { return int(KFTrackUndoManager::sharedManager().undoArray().size()); }

    KFTrackContent canvas;
    std::unique_ptr<QMimeData> mime;
    bool accepted = false;
};

} // namespace

TEST(DropConversion, RowKindOfEveryItemTypeOverEveryRowType)
{
    // m, flags (a audio, v video, t text video), kinds for t = 0..5
    struct Case {
        uint64_t m;
        const char* flags;
        const char* kinds;
    };
    const Case cases[] = {
        {0, "", "010000"},   {0, "a", "010005"},  {1, "", "010000"},   {2, "", "010000"},
        {3, "", "002000"},   {4, "", "111111"},   {4, "v", "011111"},  {4, "a", "011115"},
        {5, "", "011111"},   {6, "", "011111"},   {7, "", "222222"},   {7, "t", "022222"},
        {8, "", "333333"},   {10, "", "333333"},  {9, "", "666666"},   {11, "", "444444"},
        {12, "", "555555"},  {12, "v", "015555"}, {13, "", "000000"},
    };
    for (const Case& c : cases) {
        auto m = clip(c.m, 0, 1);
        const QString f = c.flags;
        m->setHasAudioTrack(f.contains('a'));
        m->setIsVideo(f.contains('v'));
        m->setHasTextVideo(f.contains('t'));
        QString got;
        for (int t = 0; t <= 5; ++t)
            got += QString::number(KFTrackContent::convertMaterialType(*m, t));
        EXPECT_EQ(got, QString(c.kinds)) << c.m << " " << c.flags;
    }
}

TEST_F(Drop, AVideoOpensTheMainTrackGapUnderThePointerAndLandsInIt)
{
    // (pointer x, scroll x → shadow x, B shown at, new item's start, B's start after)
    struct Case {
        double pointer, scroll, shadowX, bShown, start, bAfter;
    };
    for (const Case& c : {Case{250, 0, 200, 300, 2, 3}, Case{700, 0, 500, 200, 5, 2}, Case{50, 200, 200, 300, 2, 3}}) {
        SCOPED_TRACE(c.pointer);
        SetUp();
        auto* a = onMain(0, 2);
        auto* b = onMain(2, 3);
        canvas.setScrollOffsetX(c.scroll);
        auto m = item(0, 1);
        enter(m->toJsonString(), {c.pointer, 30});
        EXPECT_TRUE(accepted);
        move({c.pointer, 30});
        EXPECT_TRUE(canvas.dragDropShadowView()->isVisibleTo(&canvas));
        EXPECT_EQ(shadow(), QRectF(c.shadowX, 0, 100, 73));
        EXPECT_DOUBLE_EQ(b->frame().x(), c.bShown);
        EXPECT_DOUBLE_EQ(b->materialModel()->mediaOriginTime(), 2);  // only the view moved
        const int before = records();
        drop({c.pointer, 30});
        EXPECT_EQ(records(), before + 1);
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().last()->undoType, KFUndoTypeAddMaterial);
        ASSERT_TRUE(dropped());
        EXPECT_DOUBLE_EQ(dropped()->mediaOriginTime(), c.start);
        EXPECT_DOUBLE_EQ(a->materialModel()->mediaOriginTime(), 0);
        EXPECT_DOUBLE_EQ(b->materialModel()->mediaOriginTime(), c.bAfter);
        EXPECT_DOUBLE_EQ(b->frame().x(), c.bAfter * 100);
        EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 6);
        EXPECT_FALSE(canvas.dragDropShadowView()->isVisibleTo(&canvas));
        for (auto* v : canvas.allMaterialViews())
            v->deleteLater();
        canvas.materialViewDic().clear();
        canvas.refreshMainTrackMaterialArray();
    }
}

// Items dropped one after another at one place keep the order they were dropped in,
// each after the one before, however the pointer came there (straight, or over the
// clips from the left, as from the library); a drop elsewhere goes where it is dropped,
// and so does one at the place once the item dropped there has been moved.
TEST_F(Drop, ItemsDroppedAtOnePlaceKeepTheirOrder)
{
    onMain(0, 2);
    auto* b = onMain(2, 3);
    QList<KFTrackMaterialModelPtr> added;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto m = item(0, 1);
        enter(m->toJsonString(), {20, 30});
        for (double x : {20.0, 80.0, 150.0, 210.0, 250.0})
            move({x, 30});
        drop({250, 30});
        ASSERT_TRUE(dropped());
        added << dropped();
    }
    EXPECT_DOUBLE_EQ(added[0]->mediaOriginTime(), 2);
    EXPECT_DOUBLE_EQ(added[1]->mediaOriginTime(), 3);
    EXPECT_DOUBLE_EQ(added[2]->mediaOriginTime(), 4);
    EXPECT_DOUBLE_EQ(b->materialModel()->mediaOriginTime(), 5);
    dragAndDrop(item(0, 1), {252, 30});
    EXPECT_DOUBLE_EQ(dropped()->mediaOriginTime(), 5);
    // Elsewhere: before the clip under the pointer, as always.
    dragAndDrop(item(0, 1), {50, 30});
    EXPECT_DOUBLE_EQ(dropped()->mediaOriginTime(), 0);
}

// The gap a drag opens is a place to drop: a drop in it, where no clip is under the
// pointer, lands in it and moves the clips after it on by the item's length.
TEST_F(Drop, ADropIntoTheOpenedGapLandsInIt)
{
    auto* a = onMain(0, 2);
    auto* b = onMain(2, 3);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        auto m = item(0, 1);
        enter(m->toJsonString(), {250, 30});
        move({250, 30});  // over the clip starting at 200: the gap opens before it
        const QRectF gap = shadow();
        EXPECT_DOUBLE_EQ(gap.x(), 200);
        const double inGap = gap.x() + 70 - 40 * k;  // not at the last drop's place
        move({inGap, 30});
        EXPECT_EQ(shadow(), gap);
        drop({inGap, 30});
        ASSERT_TRUE(dropped());
        EXPECT_DOUBLE_EQ(dropped()->mediaOriginTime(), gap.x() / 100);
    }
    EXPECT_DOUBLE_EQ(a->materialModel()->mediaOriginTime(), 0);
    EXPECT_DOUBLE_EQ(b->materialModel()->mediaOriginTime(), 4);
    EXPECT_EQ(canvas.allMaterialViews().size(), 4);
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 7);
}

TEST_F(Drop, TheItemTakesTheVariantOfTheRowItIsOver)
{
    auto m = item(0, 1);
    m->setIsVideo(true);
    enter(m->toJsonString(), {10, 30});
    move({10, 100});  // picture-in-picture row
    EXPECT_EQ(canvas.dragDropModel()->materialType(), 4u);
    EXPECT_EQ(canvas.dragDropTrackIndex(), 1);
    move({10, 30});
    EXPECT_EQ(canvas.dragDropModel()->materialType(), 0u);

    // (type, flags → type over the main row, row kind it lands on)
    struct Case {
        uint64_t m;
        bool textVideo;
        uint64_t overMain;
        int64_t rowType;
    };
    for (const Case& c : {Case{7, true, 3, 0}, Case{7, false, 7, 2}, Case{12, false, 12, 5}}) {
        SCOPED_TRACE(c.m);
        auto t = item(c.m, 1);
        t->setHasTextVideo(c.textVideo);
        enter(t->toJsonString(), {10, 30});
        move({10, 30});
        EXPECT_EQ(canvas.dragDropModel()->materialType(), c.overMain);
        EXPECT_EQ(canvas.dataSourceArray().at(canvas.dragDropTrackIndex())->trackType(), c.rowType);
        leave();
    }
}

TEST_F(Drop, AMissingMusicRowIsMadeOnEntryAndTheMusicLandsThere)
{
    canvas.setDataSourceArray(rows({0, 1}));
    auto m = item(12, 2);
    canvas.setSeekTime(0);
    dragAndDrop(m, {300, 20});
    ASSERT_EQ(canvas.dataSourceArray().size(), 4);  // the music row, then its spare one
    EXPECT_EQ(canvas.dataSourceArray().at(2)->trackType(), KFTrackTypeMusic);
    ASSERT_EQ(canvas.materialViewDic().value("2").size(), 1);
    EXPECT_EQ(canvas.materialViewDic().value("2").first()->materialModel(), dropped());
    EXPECT_DOUBLE_EQ(dropped()->mediaOriginTime(), 3);
}

TEST_F(Drop, OverAPictureInPictureClipItLandsAfterTheRowsLastClip)
{
    place(canvas, clip(4, 1, 2), 1);  // 100–300
    place(canvas, clip(4, 4, 1), 1);  // 400–500
    auto m = item(4, 1);
    enter(m->toJsonString(), {150, 100});
    move({150, 100});
    EXPECT_EQ(shadow(), QRectF(500, 75, 100, 73));
    move({620, 100});  // free space: at the pointer
    EXPECT_EQ(shadow(), QRectF(620, 75, 100, 73));
    move({150, 100});
    drop({150, 100});
    EXPECT_DOUBLE_EQ(dropped()->mediaOriginTime(), 5);
}

TEST_F(Drop, ATransitionMarksTheClipsEndAndAttachesToItEvenWhenShort)
{
    auto* a = onMain(0, 3);
    auto* b = onMain(3, 0.5);  // shorter than one second + 2 pt
    a->setSelected(1);
    auto t = item(9, 1);
    enter(t->toJsonString(), {340, 30});
    move({340, 30});
    EXPECT_EQ(shadow(), QRectF(350 - 100 - 2, (73 - 30) / 2.0, 100, 30));
    drop({340, 30});
    ASSERT_TRUE(b->materialModel()->transitionModel());
    EXPECT_EQ(b->materialModel()->transitionModel()->materialType(), 9u);
    EXPECT_EQ(a->materialModel()->transitionModel(), nullptr);
    EXPECT_EQ(a->selected(), 0);
    EXPECT_EQ(b->selected(), 0);
}

// A transition goes on the cut nearest the pointer: just past a cut is on that cut (the
// clip before it), not at the end of the clip it was dropped on; of two cuts as near,
// the later.
TEST_F(Drop, ATransitionDroppedOnACutLandsOnThatCut)
{
    auto* a = onMain(0, 3);
    auto* b = onMain(3, 3);
    auto* c = onMain(6, 3);
    struct Case {
        double x;
        KFTrackMaterialView* on;
    };
    for (const Case& k : {Case{305, a}, Case{297, a}, Case{120, a}, Case{449, a}, Case{450, b}, Case{595, b},
                          Case{640, b}, Case{760, c}, Case{980, c}}) {
        SCOPED_TRACE(k.x);
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            v->materialModel()->setTransitionModel(nullptr);
        dragAndDrop(item(9, 1), {k.x, 30});
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            EXPECT_EQ(v->materialModel()->transitionModel() != nullptr, v == k.on);
    }
}

TEST_F(Drop, ATransitionAttachesToAClipDrawnByItsRow)
{
    onMain(0, 3);
    auto* n = onMain(3, 0.03);  // 3 pt: its row draws it
    ASSERT_TRUE(n->isDrawnByRow());
    dragAndDrop(item(9, 1), {302, 30});  // nearer its end (303) than the cut before it
    ASSERT_TRUE(n->materialModel()->transitionModel());
    EXPECT_EQ(n->materialModel()->transitionModel()->materialType(), 9u);
}

TEST_F(Drop, LeavingRightClosesTheGapLeavingLeftKeepsTheShadowAtTheStart)
{
    auto* a = onMain(0, 2);
    auto* b = onMain(2, 3);
    auto m = item(0, 1);
    enter(m->toJsonString(), {250, 30});
    move({250, 30});
    move({790, 30});
    move({250, 30});
    leave();
    EXPECT_FALSE(canvas.dragDropShadowView()->isVisibleTo(&canvas));
    EXPECT_DOUBLE_EQ(b->frame().x(), 200);

    enter(m->toJsonString(), {5, 30});
    move({-3, 30});
    leave();
    EXPECT_TRUE(canvas.dragDropShadowView()->isVisibleTo(&canvas));
    EXPECT_DOUBLE_EQ(shadow().x(), 0);
    EXPECT_DOUBLE_EQ(a->frame().x(), 0);
    EXPECT_DOUBLE_EQ(b->frame().x(), 200);
}

TEST_F(Drop, TextThatIsNoItemChangesNothingAlsoRightAfterADrop)
{
    onMain(0, 2);
    dragAndDrop(item(0, 1), {250, 30});
    ASSERT_EQ(canvas.allMaterialViews().size(), 2);
    const double length = canvas.maxSeekTime();
    canvas.setSeekTime(0.5);
    const int before = records();
    for (const QString& text : {QStringLiteral("hello"), QStringLiteral("{\"materialType\": ")}) {
        enter(text, {700, 30});
        move({700, 30});
        EXPECT_FALSE(canvas.dragDropShadowView()->isVisibleTo(&canvas));
        drop({700, 30});
    }
    EXPECT_EQ(canvas.allMaterialViews().size(), 2);
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), length);
    EXPECT_DOUBLE_EQ(canvas.seekTime(), 0.5);
    EXPECT_EQ(records(), before);
}

TEST_F(Drop, AnItemWhoseFileCouldNotBeReadOpensNoGapAndIsRefusedAtTheDrop)
{
    canvas.setDataSourceArray(rows({0, 1}));
    auto* a = onMain(0, 2);
    auto* b = onMain(2, 3);
    // A video over the main track, and sound, which would make its row on entry.
    for (uint64_t type : {0, 12}) {
        SCOPED_TRACE(type);
        auto m = item(type, 0);
        m->setName("broken.mp4");
        KFProjectManager::sharedManager().setIsProjectChanged(false);  // making the item marked it
        enter(m->toJsonString(), {250, 30});
        move({250, 30});
        EXPECT_FALSE(canvas.dragDropShadowView()->isVisibleTo(&canvas));
        EXPECT_DOUBLE_EQ(b->frame().x(), 200);  // no gap opened
        EXPECT_TRUE(canvas.findChildren<QMessageBox*>().isEmpty());
        drop({250, 30});
        EXPECT_EQ(canvas.allMaterialViews(), (QList<KFTrackMaterialView*>{a, b}));
        EXPECT_EQ(canvas.dataSourceArray().size(), 2);
        EXPECT_EQ(records(), 0);
        EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
        const QList<QMessageBox*> boxes = canvas.findChildren<QMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first()->text().contains("broken.mp4"));
        delete boxes.first();
        // A second drop of the same drag says nothing more.
        drop({250, 30});
        EXPECT_TRUE(canvas.findChildren<QMessageBox*>().isEmpty());
    }
}

// A title dropped from the caption tab is saved with its layers at once: the
// drop gives the item its layer records from the package, as an export reads
// them, in the one undo step of the drop. Here no preview builds any layers.
TEST_F(Drop, ATitleIsSavedWithItsLayersFromTheDropOn)
{
    const QString package = rwtest::makeTemplatePackage();
    ASSERT_FALSE(package.isEmpty());
    auto m = rwtest::trackItem(KFMaterialTypeTextTemplate, package, 0, 0, 2);
    // Every layer of the package's, as the export places them.
    const auto expected = KFTextCaptionBuilder::recordLayers(*m, QSizeF(640, 360));
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 5);
    // Layer records in short: kind and place.
    auto described = [](const ProjectItemMapping::TextRecordList& records) {
        QStringList out;
        for (const KFPVETextModelPtr& t : records)
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(t->TextType)
                       .arg(t->rcTextPos.Left)
                       .arg(t->rcTextPos.Top)
                       .arg(t->rcTextPos.Right)
                       .arg(t->rcTextPos.Bottom);
        return out;
    };
    // The dropped item's layers as its project file holds them.
    auto saved = [&](const KFTrackMaterialModelPtr& dropped) {
        const auto records = ProjectItemMapping::itemsToRecords({dropped}, KFTrackTypeText, false);
        return records.size() == 1 ? described(records.front()->TextParam) : QStringList();
    };
    const int before = records();
    dragAndDrop(m, {250, canvas.rowY(2) + 10});
    ASSERT_TRUE(dropped());
    EXPECT_EQ(dropped()->materialType(), KFMaterialTypeTextTemplate);
    EXPECT_EQ(records(), before + 1);
    const QStringList atDrop = saved(dropped());
    EXPECT_EQ(atDrop.join(u"; ").toStdString(),
              described(ProjectItemMapping::layersToRecords(*expected)).join(u"; ").toStdString());
    // Undone and redone, the title is saved as it was.
    auto& undo = KFTrackUndoManager::sharedManager();
    undo.undoWithFinishBlock([this](bool, bool, const KFTrackUndoModelPtr& r) { canvas.undoActionWithModel(r); });
    EXPECT_TRUE(canvas.materialViewDic().value(QStringLiteral("2")).isEmpty());
    undo.redoWithFinishBlock([this](bool, bool, const KFTrackUndoModelPtr& r) { canvas.redoActionWithModel(r); });
    const auto row = canvas.materialViewDic().value(QStringLiteral("2"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(saved(row.first()->materialModel()), atDrop);
}
