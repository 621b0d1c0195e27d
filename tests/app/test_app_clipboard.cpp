// Keys editors share: Ctrl+C, Ctrl+X and Ctrl+V on timeline clips, the clip's
// right-click menu, Ctrl+B with nothing picked, and J, K, L on the transport,
// all by real key and mouse events in the main window.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BaseMenuView.h"
#include "BottomToolView.h"
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "MainMenu.h"
#include "ProjectFileWriter.h"
#include "TemplatePackage.h"
#include "VEMosaicModel.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

using namespace apptest;

namespace {

class ClipboardTest : public ShellTest {
protected:
    // A new project whose timeline holds `rows` with `items`.
    void openWith(const KFProjectManager::CategoryList& rows, const KFProjectManager::MaterialDic& items)
    {
        AppDelegate* d = delegate();
        d->launch({});
        QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        auto& pm = KFProjectManager::sharedManager();
        pm.setCategoryArray(rows);
        pm.setMaterialArrayDic(items);
        d->homeVC()->bottomMainView()->refreshBottomView();
        KFTrackUndoManager::sharedManager().removeAllRecords();
        QApplication::clipboard()->clear();
    }
    QWidget* window() { return delegate()->mainWC(); }
    KFTrackContent* timeline() { return delegate()->homeVC()->bottomMainView()->trackMainView()->contentView(); }
    KFVideoToolView* transport() { return delegate()->homeVC()->videoMainView()->toolView(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window()->windowHandle(), key, mods);
        QApplication::processEvents();
    }
    // A click on the part of the clip the timeline shows.
    void click(KFTrackMaterialView* clip)
    {
        timeline()->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        const QRect shown = clip->visibleRegion().boundingRect();
        ASSERT_FALSE(shown.isEmpty());
        wt::click(window(), clip->mapTo(window(), shown.center()));
    }
    KFTrackContent::ViewList row(int r) { return timeline()->materialViewDic().value(QString::number(r)); }
    QList<double> starts(int r)
    {
        QList<double> out;
        const KFTrackContent::ViewList views = r == 0 ? timeline()->mainTrackMaterialArray() : row(r);
        for (KFTrackMaterialView* v : views)
            out << std::round(v->materialModel()->mediaOriginTime() * 1000) / 1000;
        return out;
    }
    // What the project file holds, with the playhead left out.
    QByteArray saved()
    {
        KFTrackMainView* host = delegate()->homeVC()->bottomMainView()->trackMainView();
        KFProjectModelPtr model =
            KFProjectSaving::buildProjectModel(timeline()->dataSourceArray(), host->materialViewDic());
        model->SeekTime = 0;
        return ProjectFileWriter::toText(*model);
    }
    // The record the file writes of one item, its place on the timeline and
    // what a reading finds in the file left out.
    static std::string recordOf(const KFTrackMaterialModelPtr& item, int64_t trackType)
    {
        KFProjectManager::MaterialDic items;
        items.insert(QStringLiteral("0"), {item});
        KFProjectModelPtr model =
            KFProjectSaving::buildProjectModel({KFTrackCategoryModel::create(trackType)}, items);
        for (const auto& line : model->TimeLine)
            for (const auto& m : line->MaterialList) {
                m->StartTimeLine = 0;
                m->EndTimeLine = 0;
                // Facts of the file a reading finds anew, no settings.
                m->MaterialCover.clear();
                m->Width = 0;
                m->Height = 0;
            }
        model->TotalTime = 0;
        model->SeekTime = 0;
        return ProjectFileWriter::toText(*model).toStdString();
    }
};

KFTrackMaterialModelPtr dressedPicture(double start, double length)
{
    KFTrackMaterialModelPtr m = pictureItem(start, length);
    m->media()->setBrightness(30);
    m->media()->setVideoRotate(90);
    m->media()->setAlpha(0.5f);
    auto mosaic = std::make_shared<VEMosaicModel>();
    mosaic->setOriginRtMosaic({0.1f, 0.1f, 0.4f, 0.4f});
    mosaic->setRtMosaic({0.1f, 0.1f, 0.4f, 0.4f});
    m->media()->setMosaicModelArray({mosaic});
    return m;
}

} // namespace

// Ctrl+C on clips of two rows, Ctrl+V at the playhead: the clips come again
// as they lay to one another, main-track ones in at the cut the playhead
// stands on, with every setting the file keeps; one undo step takes the
// whole paste away and redo brings it back exactly.
TEST_F(ClipboardTest, CopyAndPasteKeysCarryClipsWithTheirSettings)
{
    KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0), KFTrackCategoryModel::create(1)};
    KFProjectManager::MaterialDic items;
    items.insert(QStringLiteral("0"), {pictureItem(0, 2), dressedPicture(2, 2), pictureItem(4, 2)});
    KFTrackMaterialModelPtr pip = dressedPicture(2.5, 1);
    pip->setMaterialType(5);
    items.insert(QStringLiteral("1"), {pip});
    openWith(rows, items);
    const KFTrackMaterialModelPtr original = timeline()->mainTrackMaterialArray().at(1)->materialModel();

    // The dressed main clip and the picture-in-picture clip (picked as a
    // marquee picks them), Ctrl+C.
    click(timeline()->mainTrackMaterialArray().at(1));
    row(1).first()->setSelected(1.0);
    ASSERT_EQ(timeline()->selectedMaterialViews().size(), 2);
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(KFTrackContent::hasClipsOnClipboard());
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 0);

    // The playhead on the cut at 4 s, Ctrl+V.
    timeline()->setSeekTime(4);
    const QByteArray before = saved();
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(starts(0), (QList<double>{0, 2, 4, 6}));
    KFTrackMaterialView* pastedMain = timeline()->mainTrackMaterialArray().at(2);
    EXPECT_NE(pastedMain->materialModel(), original);
    const std::string dressed = recordOf(original, 0);
    EXPECT_NE(dressed.find("\"Brightness\":30"), std::string::npos);
    EXPECT_NE(dressed.find("\"MosaicList\":[{"), std::string::npos);
    EXPECT_EQ(recordOf(pastedMain->materialModel(), 0), dressed);
    EXPECT_EQ(pastedMain->selected(), 1.0);
    // The picture-in-picture clip 0.5 s after the main one, as it was, on its
    // row, free there.
    ASSERT_EQ(row(1).size(), 2);
    EXPECT_NEAR(row(1).last()->materialModel()->mediaOriginTime(), 4.5, 1e-6);
    EXPECT_EQ(recordOf(row(1).last()->materialModel(), 1), recordOf(pip, 1));
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 1);
    const QByteArray after = saved();
    EXPECT_NE(after, before);

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(saved(), before);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(saved(), after);

    // Pasted again at the same place: the picture-in-picture row is taken
    // there now, so its clip goes on the next row of its kind.
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(starts(0).size(), 5);
    ASSERT_EQ(row(1).size(), 2);
    ASSERT_EQ(row(2).size(), 1);
    EXPECT_NEAR(row(2).first()->materialModel()->mediaOriginTime(), 4.5, 1e-6);
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 2);
}

// Ctrl+X takes the clips away as a delete (one undo step) and Ctrl+V puts
// them back at the playhead; with nothing picked or nothing copied the keys
// say why they do nothing.
TEST_F(ClipboardTest, CutKeyMovesClipsAndEmptyKeysSayWhy)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(3, &rows, &items);
    openWith(rows, items);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(timeline()->hintText().contains(QStringLiteral("剪贴板里没有片段")));
    timeline()->deSelectAllMaterial();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(timeline()->hintText().contains(QStringLiteral("没有选中的片段")));
    EXPECT_FALSE(KFTrackContent::hasClipsOnClipboard());

    KFTrackMaterialModelPtr first = timeline()->mainTrackMaterialArray().at(0)->materialModel();
    click(timeline()->mainTrackMaterialArray().at(0));
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(starts(0), (QList<double>{0, 2}));
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 1);
    // The playhead inside the last clip: the clip goes in after it.
    timeline()->setSeekTime(3);
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(starts(0), (QList<double>{0, 2, 4}));
    EXPECT_EQ(recordOf(timeline()->mainTrackMaterialArray().at(2)->materialModel(), 0), recordOf(first, 0));
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 2);
}

// The clip's right-click menu offers split, edit, copy, cut, paste and delete
// for the clip under the pointer.
TEST_F(ClipboardTest, ClipMenuSplitsCopiesAndPastesTheClipUnderThePointer)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(2, &rows, &items);
    openWith(rows, items);
    KFTrackMaterialView* second = timeline()->mainTrackMaterialArray().at(1);
    timeline()->setSeekTime(3);
    auto menuRow = [&](const QString& title) -> BaseMenuItemView* {
        BaseMenuView* menu = timeline()->menuView();
        for (BaseMenuItemView* r : menu->rows())
            if (r->title() == title)
                return r;
        return nullptr;
    };
    auto rightClick = [&](KFTrackMaterialView* clip) {
        timeline()->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        const QRect shown = clip->visibleRegion().boundingRect();
        wt::click(window(), clip->mapTo(window(), shown.center()), Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(timeline()->menuView()->isVisible()); }, 5000));
    };
    auto choose = [&](const QString& title) {
        BaseMenuItemView* r = menuRow(title);
        ASSERT_TRUE(r) << title.toStdString();
        BaseMenuItemContextView* view = r->contextView();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QApplication::processEvents();
    };
    rightClick(second);
    QStringList titles;
    for (BaseMenuItemView* r : timeline()->menuView()->rows())
        titles << r->title();
    EXPECT_EQ(titles, (QStringList{"分割", "编辑", "复制", "剪切", "粘贴", "删除", "全选", "取消全选"}));
    choose(QStringLiteral("分割"));
    EXPECT_EQ(starts(0), (QList<double>{0, 2, 3}));

    rightClick(timeline()->mainTrackMaterialArray().at(0));
    choose(QStringLiteral("复制"));
    timeline()->setSeekTime(0);
    rightClick(timeline()->mainTrackMaterialArray().at(0));
    choose(QStringLiteral("粘贴"));
    EXPECT_EQ(starts(0), (QList<double>{0, 2, 4, 5}));
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 2);

    rightClick(timeline()->mainTrackMaterialArray().at(3));
    choose(QStringLiteral("编辑"));
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), unsigned(KFEditViewShowTypeEdit));
}

// Ctrl+B with no clip picked cuts the main-track clip under the playhead, or
// says why it cannot.
TEST_F(ClipboardTest, SplitKeyWithNothingPickedCutsTheMainClipUnderThePlayhead)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(2, &rows, &items);
    openWith(rows, items);
    timeline()->deSelectAllMaterial();
    struct Case {
        double playhead;
        QList<double> starts;
        const char* hint;
    };
    const Case cases[] = {
        {2.2, {0, 2}, "不足"},
        {5.0, {0, 2}, "没有主轨道片段"},
        {1.0, {0, 1, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        timeline()->deSelectAllMaterial();
        timeline()->setSeekTime(c.playhead);
        press(Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(starts(0), c.starts);
        if (*c.hint)
            EXPECT_TRUE(timeline()->hintText().contains(QString::fromUtf8(c.hint)))
                << timeline()->hintText().toStdString();
    }
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 1);
}

// L plays, L again 2× then 4×; J plays backwards, faster each press; K pauses.
TEST_F(ClipboardTest, JklKeysShuttleThePlayback)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(5, &rows, &items);
    openWith(rows, items);
    KFVideoToolView* bar = transport();
    EXPECT_TRUE(bar->playPauseButton()->explainString().contains(QLatin1Char('J')));
    press(Qt::Key_L);
    EXPECT_EQ(bar->playRate(), 1);
    press(Qt::Key_L);
    EXPECT_EQ(bar->playRate(), 2);
    const double from = bar->seekTime();
    press(Qt::Key_L);
    EXPECT_EQ(bar->playRate(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(bar->seekTime() > from + 1.0); }, 5000));
    press(Qt::Key_K);
    EXPECT_EQ(bar->playRate(), 0);
    const double paused = bar->seekTime();
    EXPECT_NEAR(timeline()->seekTime(), paused, 0.05);

    press(Qt::Key_J);
    EXPECT_EQ(bar->playRate(), -1);
    press(Qt::Key_J);
    EXPECT_EQ(bar->playRate(), -2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(bar->seekTime() < paused - 0.5); }, 5000));
    // Backwards to the start, where it pauses by itself.
    press(Qt::Key_J);
    EXPECT_EQ(bar->playRate(), -4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(bar->playRate() == 0); }, 10000));
    EXPECT_EQ(bar->seekTime(), 0.0);
    // L after J plays forward at 1×.
    press(Qt::Key_J);
    press(Qt::Key_L);
    EXPECT_EQ(bar->playRate(), 1);
    press(Qt::Key_K);
    EXPECT_EQ(bar->playRate(), 0);
}

// In a text field the letters and the clipboard keys are the field's own.
TEST_F(ClipboardTest, TextFieldKeepsLettersAndClipboardKeys)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(2, &rows, &items);
    openWith(rows, items);
    click(timeline()->mainTrackMaterialArray().at(0));
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(KFTrackContent::hasClipsOnClipboard());

    auto* field = new QLineEdit(window());
    field->setGeometry(10, 40, 200, 24);
    field->show();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(Qt::Key_L);
    press(Qt::Key_J);
    press(Qt::Key_K);
    EXPECT_EQ(field->text(), QStringLiteral("ljk"));
    EXPECT_EQ(transport()->playRate(), 0);
    field->selectAll();
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("ljk"));
    EXPECT_EQ(timeline()->mainTrackMaterialArray().size(), 2);
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 0);
    delete field;
}

// A text template's layers as the user changed them come with its copy, and
// the copy shows its captions.
TEST_F(ClipboardTest, PastedTextTemplateKeepsItsEditedLayers)
{
    KFTextCaptionBuilder::install();
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(config.isEmpty());
    KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0), KFTrackCategoryModel::create(2)};
    KFProjectManager::MaterialDic items;
    items.insert(QStringLiteral("0"), {pictureItem(0, 8)});
    items.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)});
    openWith(rows, items);
    KFTrackMaterialView* clip = row(1).first();
    const KFTrackMaterialModelPtr item = clip->materialModel();
    ASSERT_EQ(item->subtitleArray().size(), 5);
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[4]);
    ASSERT_TRUE(title);
    title->textContent = QStringLiteral("Edited title");
    item->subtitleArray()[3]->rtShow = SLIDE_RECT{0.05f, 0.05f, 0.25f, 0.25f};

    click(clip);
    press(Qt::Key_C, Qt::ControlModifier);
    timeline()->setSeekTime(5);
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(row(1).size(), 2);
    const KFTrackMaterialModelPtr copy = row(1).last()->materialModel();
    EXPECT_NEAR(copy->mediaOriginTime(), 5.0, 1e-6);
    ASSERT_EQ(copy->subtitleArray().size(), 5);
    auto copied = std::dynamic_pointer_cast<KFSubtitleTextModel>(copy->subtitleArray()[4]);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->textContent, QStringLiteral("Edited title"));
    EXPECT_NEAR(copy->subtitleArray()[3]->rtShow.left, 0.05f, 1e-4);
    EXPECT_NEAR(copy->subtitleArray()[3]->rtShow.bottom, 0.25f, 1e-4);
    for (int i : {3, 4})
        EXPECT_TRUE(QFileInfo::exists(copy->subtitleArray()[i]->filePath)) << i;
    VETextBuilder::setShared(nullptr);
}
