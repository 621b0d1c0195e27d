// The main window on a 1366 x 768 screen (less a title bar, and a panel when the desktop
// has one): the side bar keeps all its pictures and names whole and each of its tools
// answers a click, the timeline shows its first three rows whole, the text panel its last
// row (the shadow), and a clip's panel every one of its tabs and, on each tab, all its
// settings without scrolling (a grid of tiles at least its first row).
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "KFEditMainView.h"
#include "KFImageView.h"
#include "KFMaterialType.h"
#include "MainWindowController.h"
#include "OrbitalTextView.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"
#include "SourceMainView.h"
#include "KFLabel.h"
#include "TemplatePackage.h"
#include "KFCropTextView.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditSegmentView.h"
#include "KFEditVideoDynamicItem.h"
#include "KFEditVideoDynamicView.h"
#include "MainAPI.h"
#include "TextStyleView.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStackedWidget>
#include <QScrollArea>
#include <QRegion>
#include <QScrollBar>

using namespace apptest;

namespace {

// Whether the whole of `w` shows: no part clipped by the views it lies in (a part
// covered by a view inside it, as a bar by its buttons, shows through that view).
bool wholeShows(QWidget* w)
{
    if (!w->isVisible())
        return false;
    QRegion shown = w->visibleRegion();
    for (QWidget* inner : w->findChildren<QWidget*>())
        if (inner->isVisible())
            shown += inner->visibleRegion().translated(inner->mapTo(w, QPoint(0, 0)));
    return (QRegion(w->rect()) - shown).isEmpty();
}

// Whether a one-line label is tall enough for its text: a shorter one cuts its
// characters' lower strokes off.
bool textFits(KFLabel* label)
{
    return label->height() >= QFontMetrics(label->font()).height();
}

} // namespace

class SmallScreenTest : public TextShellTest {
protected:
    // Every control of `page` shows whole: its scrolling body does not scroll (a
    // list of tiles may: the first row of them shows whole), and the controls
    // outside it show whole too.
    void pageControlsShowWhole(QWidget* page)
    {
        int controls = 0;
        for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isHidden())
                continue;
            SCOPED_TRACE(control->metaObject()->className());
            if (auto* scroll = qobject_cast<QScrollArea*>(control)) {
                const QList<QWidget*> inside = scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
                auto isTile = [](QWidget* w) {
                    return qobject_cast<KFEditBlendItem*>(w) || qobject_cast<KFEditVideoDynamicItem*>(w);
                };
                if (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(), isTile)) {
                    // A grid of tiles, which may scroll: its first row shows whole.
                    int tiles = 0;
                    for (QWidget* tile : inside) {
                        if (tile->isHidden() || tile->y() != inside.first()->y())
                            continue;
                        EXPECT_TRUE(wholeShows(tile)) << tile->geometry().y() << " + " << tile->height();
                        ++tiles;
                    }
                    EXPECT_GT(tiles, 0);
                    controls += tiles;
                    continue;
                }
                EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
                for (QWidget* inner : inside) {
                    if (inner->isHidden())
                        continue;
                    SCOPED_TRACE(inner->metaObject()->className());
                    EXPECT_TRUE(wholeShows(inner)) << inner->geometry().y() << " + " << inner->height();
                    ++controls;
                }
                continue;
            }
            EXPECT_TRUE(wholeShows(control)) << control->geometry().y() << " + " << control->height();
            ++controls;
        }
        EXPECT_GT(controls, 0);
    }

    // The panel of the first clip of `kind`, opened: its first page is of type Page;
    // the tab strip shows every tab whole, and each tab's page every control whole
    // without scrolling, the panel's buttons under it.
    template <typename Page>
    void pageShowsWhole(uint64_t kind, const QString& shotName)
    {
        KFTrackMaterialView* clip = nullptr;
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            if (!clip && v->materialModel() && v->materialModel()->materialType() == kind)
                clip = v;
        ASSERT_TRUE(clip);
        openPanel(clip);
        KFEditMainView* clipPanel = hub->editMainView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipPanel->isVisible(); }, 8000));
        ASSERT_TRUE(qobject_cast<Page*>(clipPanel->tabView()->currentWidget()));
        const QList<KFButton*> tabs = clipPanel->segmentView()->buttons();
        ASSERT_EQ(tabs.size(), clipPanel->tabView()->count());
        for (int i = 0; i < tabs.size(); ++i) {
            SCOPED_TRACE(tabs[i]->title().toStdString());
            EXPECT_TRUE(tabs.size() == 1 || wholeShows(tabs[i]));
            if (i > 0)
                wt::click(tabs[i]);
            ASSERT_EQ(clipPanel->tabView()->currentIndex(), i);
            QWidget* page = clipPanel->tabView()->currentWidget();
            if (auto* animations = qobject_cast<KFEditVideoDynamicView*>(page))
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    return animations->isCatalogueLoaded() && animations->tileAt(0) && animations->tileAt(0)->isVisible();
                }, 10000));
            shot(QString(shotName).arg(i).toLatin1().constData());
            pageControlsShowWhole(page);
        }
        for (QWidget* button : {static_cast<QWidget*>(clipPanel->resetButton()),
                                static_cast<QWidget*>(clipPanel->cancelButton()),
                                static_cast<QWidget*>(clipPanel->doneButton())})
            EXPECT_TRUE(wholeShows(button));
        wt::click(clipPanel->doneButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !clipPanel->isVisible(); }, 8000));
    }
};

TEST_F(SmallScreenTest, At1366x768EverythingNeededShowsWithoutScrolling)
{
    // The clip-animation page's categories and tiles come from the material server.
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start());
    const ServerInUse inUse(server.base());
    const QString config = rwtest::makeTemplatePackage(rwtest::kCaptionBarTemplate);
    ASSERT_FALSE(config.isEmpty());
    const QString file = rwtest::makeTempDir(QStringLiteral("small-screen")) + QStringLiteral("/p.pve");
    {
        KFProjectManager::CategoryList rows;
        KFProjectManager::MaterialDic items;
        mainRowWithPictures(2, &rows, &items);
        auto video = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(4, 320, 180, 25, true), 4, 0, 4);
        video->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
        items[QStringLiteral("0")].append(video);
        rows.append(KFTrackCategoryModel::create(2));
        items.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)});
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(file, rows, items).ok);
    }
    AppDelegate* d = delegate();
    d->launch({file});
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 30000));
    window = d->mainWC();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    hub = d->homeVC();
    timeline = hub->bottomMainView()->trackMainView()->contentView();

    // 768 less a title bar (30) and a desktop panel (38); 768 less the title bar alone.
    for (const int height : {700, 738}) {
        SCOPED_TRACE(height);
        window->resize(1366, height);
        QApplication::processEvents();
        ASSERT_EQ(window->height(), height);

        // Each tool of the side bar, clicked where its picture shows, is the one chosen.
        SourceMenuView* tools = hub->sourceMainView()->menuView();
        const int toolCount = int(tools->rows().size());
        ASSERT_EQ(toolCount, 8);
        for (int i = 0; i < toolCount; ++i) {
            SourceMenuItem* row = tools->rows().at(i);
            SCOPED_TRACE(row->textString().toStdString());
            EXPECT_TRUE(wholeShows(row->imageView()));
            EXPECT_TRUE(wholeShows(row->nameField()));
            EXPECT_TRUE(textFits(row->nameField())) << row->nameField()->height();
            wt::click(row->imageView());
            EXPECT_EQ(tools->selectIndex(), i);
        }
        wt::click(tools->rows().first()->imageView());
        ASSERT_GE(timeline->dataSourceArray().size(), 3);
        const int rowsBottom = int(timeline->rowY(2) + KFTrackContent::rowHeight(*timeline->dataSourceArray().at(2)));
        EXPECT_LE(rowsBottom, timeline->scrollView()->viewport()->height());
        // A tall third row (a second picture-in-picture row, as a clip on the first brings)
        // shows whole too where the panels leave room for it: with no desktop panel.
        if (height >= 738)
            EXPECT_LE(int(timeline->rowY(2) + KFTrackContent::kTallRow), timeline->scrollView()->viewport()->height());

        // The caption picked, Ctrl+E: the text panel's style page down to its shadow row.
        KFTrackMaterialView* caption = nullptr;
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            if (v->materialModel() && v->materialModel()->materialType() == KFMaterialTypeTextTemplate)
                caption = v;
        ASSERT_TRUE(caption);
        timeline->scrollView()->ensureWidgetVisible(caption);
        QApplication::processEvents();
        wt::click(window, caption->mapTo(window, QPoint(std::min(20, caption->width() / 2), caption->height() / 2)));
        QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
        OrbitalTextView* panel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            panel = hub->findChild<OrbitalTextView*>();
            return panel && panel->isVisible() && panel->styleView()->isVisible();
        }, 8000));
        TextStyleView* style = panel->styleView();
        EXPECT_EQ(style->findChild<QScrollArea*>()->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(wholeShows(style->shadowBtn()));
        wt::click(hub->editMainView()->doneButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 8000));

        // A video clip's panel and a picture's: their first page holds speed (a video's),
        // scale, position, rotation, reverse (a video's) and background, every control
        // whole without scrolling, and the panel's buttons under it.
        for (const uint64_t kind : {KFMaterialTypeVideo, KFMaterialTypeImage}) {
            SCOPED_TRACE(kind == KFMaterialTypeVideo ? "video clip" : "picture");
            pageShowsWhole<SetUpMainVideoView>(kind, QStringLiteral("small-screen-%1-%2-tab%3.png").arg(kind).arg(height));
        }
    }

    // A picture-in-picture clip's page (speed, transparency, scale, position, rotation)
    // on the shorter window.
    window->resize(1366, 700);
    QApplication::processEvents();
    add(KFMaterialTypePIPVideo, rwtest::makeTestVideo(4, 320, 180, 25, true));
    pageShowsWhole<SetUpVideoView>(KFMaterialTypePIPVideo, QStringLiteral("small-screen-pip-700-tab%1.png"));
}
