// The main window on a 1366 x 768 screen (less a title bar, and a panel when the desktop
// has one): the side bar keeps all its pictures, the timeline its first three rows whole,
// and the text panel shows its last row (the shadow) without scrolling.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "KFEditMainView.h"
#include "KFImageView.h"
#include "KFMaterialType.h"
#include "MainWindowController.h"
#include "OrbitalTextView.h"
#include "SourceMainView.h"
#include "KFLabel.h"
#include "TemplatePackage.h"
#include "KFCropTextView.h"
#include "TextStyleView.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace apptest;

namespace {

// Whether the whole of `w` shows: no part clipped by the views it lies in.
bool wholeShows(QWidget* w)
{
    return w->isVisible() && w->visibleRegion().boundingRect() == w->rect();
}

} // namespace

TEST_F(TextShellTest, At1366x768EverythingNeededShowsWithoutScrolling)
{
    const QString config = rwtest::makeTemplatePackage(rwtest::kCaptionBarTemplate);
    ASSERT_FALSE(config.isEmpty());
    const QString file = rwtest::makeTempDir(QStringLiteral("small-screen")) + QStringLiteral("/p.pve");
    {
        KFProjectManager::CategoryList rows;
        KFProjectManager::MaterialDic items;
        mainRowWithPictures(2, &rows, &items);
        rows.append(KFTrackCategoryModel::create(2));
        items.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)});
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(file, rows, items).ok);
    }
    AppDelegate* d = delegate();
    d->launch({file});
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 30000));
    MainWindowController* window = d->mainWC();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    HomeViewController* hub = d->homeVC();
    KFTrackContent* timeline = hub->bottomMainView()->trackMainView()->contentView();

    // 768 less a title bar (30) and a desktop panel (38); 768 less the title bar alone.
    for (const int height : {700, 738}) {
        SCOPED_TRACE(height);
        window->resize(1366, height);
        QApplication::processEvents();
        ASSERT_EQ(window->height(), height);

        for (SourceMenuItem* row : hub->sourceMainView()->menuView()->rows()) {
            SCOPED_TRACE(row->textString().toStdString());
            EXPECT_TRUE(wholeShows(row->imageView()));
            EXPECT_TRUE(wholeShows(row->nameField()));
        }
        ASSERT_GE(timeline->dataSourceArray().size(), 3);
        const int rowsBottom = int(timeline->rowY(2) + KFTrackContent::rowHeight(*timeline->dataSourceArray().at(2)));
        EXPECT_LE(rowsBottom, timeline->scrollView()->viewport()->height());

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
    }
}
