// What a user coming from other editors expects of the main window, tried by
// real key and mouse events: the toolbar offers what the selection allows, an
// opening title lands over the film's start, and a project reopens at its own
// playhead and zoom.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BottomToolView.h"
#include "KFEditEnum.h"
#include "KFEditMainView.h"
#include "KFFilePanels.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "TemplatePackage.h"
#include "YZButton.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace apptest;

namespace {

class FirstFilmTest : public ShellTest {
protected:
    void openWith(int pictures)
    {
        AppDelegate* d = delegate();
        d->launch({});
        QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        showPicturesOnTimeline(d->homeVC(), pictures);
        KFTrackUndoManager::sharedManager().removeAllRecords();
    }
    QWidget* window() { return delegate()->mainWC(); }
    KFTrackMainView* host() { return delegate()->homeVC()->bottomMainView()->trackMainView(); }
    KFTrackContent* timeline() { return host()->contentView(); }
    BottomToolView* tools() { return delegate()->homeVC()->bottomMainView()->toolView(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window()->windowHandle(), key, mods);
        QApplication::processEvents();
    }
    QPoint onCanvas(QWidget* v, QPoint p) { return timeline()->mapFromGlobal(v->mapToGlobal(p)); }
    // The main window as a picture in RW_SHOT_DIR, when set (for looking at).
    void shot(const char* name)
    {
        const QString dir = QString::fromLocal8Bit(qgetenv("RW_SHOT_DIR"));
        if (dir.isEmpty() || !window())
            return;
        QTest::qWait(200);
        window()->grab().save(dir + QStringLiteral("/first-film-") + QLatin1String(name) + QStringLiteral(".png"));
    }
    // The clip tools lit, by their codes (delete 0 … freeze frame 6).
    QList<int> lit()
    {
        QList<int> out;
        for (int code = BottomToolItemTypeDelete; code <= BottomToolItemTypeFreezeFrame; ++code)
            if (tools()->toolButton(code)->customEnabel())
                out << code;
        return out;
    }
    QList<double> mainStarts()
    {
        QList<double> out;
        for (KFTrackMaterialView* v : timeline()->mainTrackMaterialArray())
            out << std::round(v->materialModel()->mediaOriginTime() * 1000) / 1000;
        return out;
    }
};

// The toolbar's clip tools follow the selection: nothing selected lights none,
// a trimmed clip that stays selected keeps its tools.
TEST_F(FirstFilmTest, ToolbarFollowsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(openWith(3));
    host()->setSecondWidth(60);
    QApplication::processEvents();
    KFTrackMaterialView* first = timeline()->mainTrackMaterialArray().at(0);
    wt::click(timeline(), onCanvas(first, QPoint(first->width() / 2, first->height() / 2)));
    ASSERT_EQ(first->selected(), 1.0);
    ASSERT_TRUE(lit().contains(BottomToolItemTypeDelete));
    ASSERT_TRUE(lit().contains(BottomToolItemTypeEdit));

    shot("1-selected");
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);  // 取消全选
    shot("2-deselected");
    EXPECT_EQ(first->selected(), 0.0);
    EXPECT_EQ(lit(), QList<int>{}) << "nothing selected, nothing to act on";

    // With nothing selected Ctrl+B still cuts the main clip under the playhead.
    timeline()->setSeekTime(1.0);
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(mainStarts(), (QList<double>{0, 1, 2, 4}));

    // A trim of the last clip's right edge by one second: it stays selected, its tools stay lit.
    KFTrackMaterialView* last = timeline()->mainTrackMaterialArray().last();
    const double s = host()->secondWidth();
    wt::click(timeline(), onCanvas(last, QPoint(last->width() / 2, last->height() / 2)));
    const QPoint edge = onCanvas(last, QPoint(last->width() - 3, last->height() / 2));
    wt::press(timeline(), edge);
    for (int k = 1; k <= 4; ++k)
        wt::moveTo(timeline(), QPoint(edge.x() - k * int(std::lround(s / 4)), edge.y()));
    wt::release(timeline(), QPoint(edge.x() - int(std::lround(s)), edge.y()));
    ASSERT_NEAR(last->materialModel()->durationOnTimeline(), 1.0, 0.1);  // a drag is a pixel or two off
    EXPECT_EQ(last->selected(), 1.0);
    EXPECT_TRUE(lit().contains(BottomToolItemTypeDelete)) << "after the trim";
    EXPECT_TRUE(lit().contains(BottomToolItemTypeEdit)) << "after the trim";
    shot("3-trimmed");

    // Select all: only what acts on every clip at once.
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(lit(), QList<int>{BottomToolItemTypeDelete});
}

// A title from the openings is added over the film's first picture, on a text
// row from the start, wherever the playhead is; the film stays as it was.
TEST_F(FirstFilmTest, OpeningTitleGoesOverTheStartOfTheFilm)
{
    ASSERT_NO_FATAL_FAILURE(openWith(3));
    const QString config = rwtest::makeTemplatePackage(rwtest::kCaptionBarTemplate);
    ASSERT_FALSE(config.isEmpty());
    timeline()->setSeekTime(3.0);
    NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                             {{"trackMaterialType", int(KFMaterialTypeText)},
                                              {"materialItemName", QStringLiteral("片头标题")},
                                              {"materialItemPath", config},
                                              {"openingTitle", true}});
    QApplication::processEvents();
    shot("4-opening-title");
    EXPECT_EQ(mainStarts(), (QList<double>{0, 2, 4})) << "the film is not lengthened";
    KFTrackMaterialView* title = nullptr;
    for (KFTrackMaterialView* v : timeline()->allMaterialViews())
        if (v->materialModel()->name() == QStringLiteral("片头标题"))
            title = v;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->materialModel()->materialType(), uint64_t(KFMaterialTypeTextTemplate));
    EXPECT_DOUBLE_EQ(title->materialModel()->mediaOriginTime(), 0.0);
    EXPECT_FALSE(timeline()->materialViewDic().value(QStringLiteral("0")).contains(title));
}

// A project reopens with the playhead where it was saved and at the zoom it was
// last seen at (fitted whole the first time), not the zoom of the project before.
TEST_F(FirstFilmTest, ReopeningRestoresThePlayheadAndTheProjectsOwnZoom)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("reopen"));
    auto& pm = KFProjectManager::sharedManager();
    pm.setSeekTime(7'500'000);
    const QString longFilm = writeProject(dir + QStringLiteral("/long.pve"), 30);  // 60 s
    pm.setSeekTime(0);
    const QString shortFilm = writeProject(dir + QStringLiteral("/short.pve"), 2);  // 4 s
    QString next;
    KFFilePanels::setOpenRunner([&](QWidget*) { return QStringList{next}; });
    AppDelegate* d = delegate();
    auto open = [&](const QString& file, int items) {
        next = file;
        d->openProject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->homeVC() && d->homeVC()->isOpenedFile() && pm.projectFile() == file
                                                 && d->homeVC()->bottomMainView()->itemCount() == items; }, 20000));
        QApplication::processEvents();
    };
    d->launch({});
    ASSERT_NO_FATAL_FAILURE(open(longFilm, 30));
    d->mainWC()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
    const int width = timeline()->scrollView()->viewport()->width();
    EXPECT_NEAR(timeline()->seekTime(), 7.5, 1e-6);
    EXPECT_NEAR(host()->seekTime(), 7.5, 1e-6);
    EXPECT_NEAR(host()->secondWidth() * 60, width, 2) << "fitted whole at its first opening";
    EXPECT_EQ(timeline()->scrollView()->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to when seen whole";
    shot("5-reopened");

    // Zoomed in twice, then another project: fitted whole, not squeezed to the long one's zoom.
    press(Qt::Key_Equal, Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    const double zoomed = host()->secondWidth();
    ASSERT_GT(zoomed, width / 60.0 + 1);
    ASSERT_NO_FATAL_FAILURE(open(shortFilm, 2));
    EXPECT_NEAR(host()->secondWidth() * 4, width, 2);
    EXPECT_EQ(timeline()->seekTime(), 0.0);

    // The long film again: at the zoom it was left at.
    ASSERT_NO_FATAL_FAILURE(open(longFilm, 30));
    EXPECT_NEAR(host()->secondWidth(), zoomed, 1e-6);
    EXPECT_NEAR(timeline()->seekTime(), 7.5, 1e-6);
}

// The clip panel offers its 音频 page only for a clip with sound.
TEST_F(FirstFilmTest, TheSoundPageIsOfferedForAClipWithSoundOnly)
{
    ASSERT_NO_FATAL_FAILURE(openWith(0));
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound);
        const QString video = rwtest::makeTestVideo(2, 160, 90, 25, sound);
        NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                                 {{"trackMaterialType", int(KFMaterialTypeVideo)},
                                                  {"materialItemName", QStringLiteral("clip")},
                                                  {"materialItemPath", video}});
        QApplication::processEvents();
        KFTrackMaterialView* clip = timeline()->mainTrackMaterialArray().last();
        timeline()->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        wt::click(timeline(), onCanvas(clip, clip->visibleRegion().boundingRect().center()));
        wt::click(tools()->editButton());
        KFEditMainView* panel = delegate()->homeVC()->editMainView();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_EQ(panel->editTypeArray().contains(KFEditTabItemTypeAudio), sound);
        wt::click(panel->doneButton());
        QApplication::processEvents();
    }
}

} // namespace
