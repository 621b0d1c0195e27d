// The timeline in the running main window: library items reach it by both
// roads (the library's notification and a drag onto the canvas), the
// preview plays them with the timeline following, and the toolbar's export
// command hands the live timeline to the export dialog.
#include "AppTestSupport.h"

#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "KFTrackMainView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "VEMediaHelper.h"
#include "VENotificationValues.h"

#include <QDragEnterEvent>
#include <QMimeData>

using namespace apptest;

class TimelineShellTest : public ShellTest {};

TEST_F(TimelineShellTest, LibraryItemsPlayAndExportFromTheMainWindow)
{
    const QString video = rwtest::makeTestVideo(3, 320, 180);
    const QString picture = rwtest::makeColorPicture("0x2040ff", 320, 180, "png");
    AppDelegate* d = delegate();
    d->launch({});
    QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    KFBottomMainView* bottom = d->homeVC()->bottomMainView();
    KFTrackMainView* host = bottom->trackMainView();
    KFTrackContent* canvas = host->contentView();

    // A library tile's item, then a bin item dragged onto the canvas past the first clip.
    NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                             {{"trackMaterialType", 0}, {"materialItemName", "clip"},
                                              {"materialItemPath", video}});
    ASSERT_EQ(bottom->itemCount(), 1);
    KFTrackMaterialModelPtr dragged = VEMediaHelper::getLocalMediaInfo(picture);
    dragged->setMaterialType(1);
    QMimeData mime;
    mime.setText(dragged->toJsonString());
    const QPoint at(int(10 * host->secondWidth()), 30);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &drop);
    ASSERT_EQ(bottom->itemCount(), 2);
    EXPECT_NEAR(host->trackTotalTime(), 8, 0.05);

    // Play: the timeline's playhead follows the transport.
    host->setSeekTime(0);
    NotificationCenter::defaultCenter().post("MenuPlayPauseNotification");
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->rulerView()->seekTime() > 0.5; }, 15000));
    NotificationCenter::defaultCenter().post("MenuPlayPauseNotification");
    if (const QByteArray shots = qgetenv("RW_SHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(300);
        d->mainWC()->grab().save(QString::fromLocal8Bit(shots) + "/timeline-main.png");
    }

    // Export: the toolbar's command reaches the export seam with the live timeline.
    int runs = 0;
    bool audio = false;
    double length = 0;
    KFTrackMainView::setExportOpener([&](QWidget*, const KFProjectManager::MaterialDic& rows, double t, bool a) {
        ++runs;
        audio = a;
        length = t;
        EXPECT_EQ(rows.value("0").size(), 2);
    });
    bottom->toolView()->exportAction();
    KFTrackMainView::setExportOpener(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(audio);
    EXPECT_NEAR(length, 8, 0.05);
}
