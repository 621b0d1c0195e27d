// A library tile dragged onto the canvas while its package still downloads: the drop
// is kept until the package is cached and then lands where it was made, as one undo
// step; a failed download is said and adds nothing.
#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "KFFileManager.h"
#include "KFTrackUndoManager.h"
#include "SourceMaterialItem.h"
#include "TimelineFixtures.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tltest;

namespace {

// The rows are summed, so a clip that landed on a wrong row is counted too, and a drop handled
// twice shows up as 2.
int clipCount(const KFTrackContent& canvas)
{
    int n = 0;
    for (const auto& row : canvas.materialViewDic())
        n += int(row.size());
    return n;
}

} // namespace

TEST(DropWhileDownloading, TheDropWaitsForThePackageAndLandsOnceOrTheFailureIsSaid)
{
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start());
    struct Case {
        const char* name;
        const char* package;
        bool arrives;
    };
    // Both packages are asked for with a delay, because the drop below must come while the
    // download still runs: the checks for one pending drop and no clip would fail on a package
    // that arrived at once.
    const Case cases[] = {
        {"Calm1", "/files/cloud_music/01_calm/Calm1/Calm1.mp3?v=1&delay_ms=600", true},
        {"Gone", "/files/cloud_music/01_calm/Gone/Gone.mp3?delay_ms=600", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        // A copy cached by an earlier run would make the tile count as downloaded, and the press
        // would then have nothing to fetch.
        KFFileManager::sharedManager().removeMaterialItem(c.name, "cloud_music");
        QWidget window;
        window.resize(900, 500);
        auto* canvas = new KFTrackContent(&window);
        canvas->setGeometry(0, 100, 800, 330);
        canvas->setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas->setSecondWidth(100);
        auto* tile = new SourceMaterialItem(&window);
        tile->move(820, 10);
        auto r = std::make_shared<MaterialItemModel>();
        r->name = c.name;
        r->category_id = "1101";
        r->categoryName = "cloud_music";
        r->update_time = "1";
        r->file_package = server.url(c.package);
        r->setMaterialType(SourceMaterialTypeMusic);
        tile->setItemModel(r);
        ASSERT_TRUE(wt::showActive(window));
        ASSERT_FALSE(tile->isDowned());

        // The first press starts the download and moves on into a drag, dropped on the canvas.
        const QPoint at(250, 20);
        int drags = 0;
        // The runner stands in for the drag loop and replays enter, move and drop on the canvas.
        // sendEvent delivers each event before it returns, so the drop has been handled when the
        // runner ends.
        SourceMaterialItem::setDragRunner([&](QDrag* drag) {
            QMimeData* mime = drag->mimeData();
            QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(canvas, &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(canvas, &move);
            QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(canvas, &drop);
            ++drags;
        });
        wt::press(tile, QPoint(40, 30));
        QTest::mouseMove(window.windowHandle(), wt::inWindow(tile, QPoint(60, 50)));
        QApplication::processEvents();
        wt::release(tile, QPoint(60, 50));
        // The runner captures locals of this pass by reference, so it is taken out before they go
        // out of scope.
        SourceMaterialItem::setDragRunner({});
        ASSERT_EQ(drags, 1);
        EXPECT_TRUE(tile->isDownloading());
        EXPECT_EQ(clipCount(*canvas), 0);
        EXPECT_EQ(canvas->pendingDropCount(), 1);

        // The pending count falls to 0 on success and on failure alike, so this wait serves both
        // cases and the branches below tell them apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->pendingDropCount() == 0; }, 20000));
        if (c.arrives) {
            ASSERT_TRUE(tile->isDowned());
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipCount(*canvas) == 1; }, 5000)) << clipCount(*canvas);
            // The drop was made near the top of the canvas, yet the music clip is looked for on
            // row 5, the last of the six.
            const auto music = canvas->materialViewDic().value("5");
            ASSERT_EQ(music.size(), 1);
            // The test sets no materialItemPath itself: the path was filled in on the shared model
            // after the tile got it, and the clip must use the same one.
            EXPECT_EQ(music.first()->materialModel()->filePath(), r->materialItemPath);
            EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 1u);
            EXPECT_FALSE(canvas->lastDownloadFailureMessage());
        } else {
            // The message may come after the pending drop is gone, so it has a wait of its own.
            ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->lastDownloadFailureMessage() != nullptr; }, 5000));
            QMessageBox* box = canvas->lastDownloadFailureMessage();
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(box->text().contains(c.name)) << box->text().toStdString();
            EXPECT_EQ(clipCount(*canvas), 0);
            EXPECT_TRUE(KFTrackUndoManager::sharedManager().undoArray().empty());
            box->close();
        }
    }
    // The undo manager is shared by the whole process, so the last case's records would otherwise
    // reach the next test.
    KFTrackUndoManager::sharedManager().removeAllRecords();
}
