// The timeline in the running main window: library items reach it by both
// roads (the library's notification and a drag onto the canvas), the
// preview plays them with the timeline following, and the toolbar's export
// command hands the live timeline to the export dialog.
#include "AppTestSupport.h"
#include "../controls/WidgetEvents.h"

#include "BottomToolView.h"
#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "KFTrackMainView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "VEMediaHelper.h"
#include "VENotificationValues.h"
#include "YZButton.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include "../export/FfprobeFacts.h"
#include "KFExportSuccessController.h"
#include "KFExportViewController.h"
#include "KFButton.h"
#include "KFCollectionView.h"
#include "KFImportPanel.h"
#include "KFMultiSelectCollectionView.h"
#include "SourceLocalView.h"
#include "SourceMainView.h"
#include "SourceMaterialItem.h"
#include "UserDefaults.h"
#include <QDrag>
#include <QLabel>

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

// The main window's timeline edited as a user does: clips dragged into a new
// order, an edge trimmed, a split, a freeze frame and a delete from the
// toolbar, each undone and redone with the toolbar's buttons.
TEST_F(TimelineShellTest, EditsWithThePointerAndTheToolbarUndoAndRedo)
{
    const QString video = rwtest::makeTestVideo(6, 320, 180);
    const QString picture = rwtest::makeColorPicture("0x20a040", 320, 180, "png");
    AppDelegate* d = delegate();
#define QSTR(x) (x).toStdString()
    d->launch({});
    QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    KFBottomMainView* bottom = d->homeVC()->bottomMainView();
    KFTrackMainView* host = bottom->trackMainView();
    KFTrackContent* canvas = host->contentView();
    BottomToolView* tools = bottom->toolView();
    const QString shots = QString::fromLocal8Bit(qgetenv("RW_SHOT_DIR"));
    auto shot = [&](const char* name) {
        if (shots.isEmpty())
            return;
        QTest::qWait(200);
        d->mainWC()->grab().save(shots + "/e2e-" + name + ".png");
    };
    host->setSecondWidth(60);  // the clips fill the canvas: a pixel is a sixtieth of a second
    for (auto [type, path] : {std::pair{0, video}, {1, picture}})
        NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                                 {{"trackMaterialType", type}, {"materialItemName", QString()},
                                                  {"materialItemPath", path}});
    // The main row as "name start-end" in timeline order, visible clips only,
    // times to the half second (a drag is a pixel or two off).
    auto mainRow = [&] {
        QList<KFTrackMaterialView*> views;
        for (KFTrackMaterialView* v : canvas->materialViewDic().value("0"))
            if (v->isVisible())
                views << v;
        std::sort(views.begin(), views.end(),
                  [](auto* a, auto* b) { return a->materialModel()->mediaOriginTime() < b->materialModel()->mediaOriginTime(); });
        QStringList out;
        for (KFTrackMaterialView* v : views) {
            const auto m = v->materialModel();
            out << QStringLiteral("%1 %2-%3")
                       .arg(m->materialType() == 1 ? (m->filePath() == picture ? "P" : "F") : "V")
                       .arg(std::round(m->mediaOriginTime() * 2) / 2)
                       .arg(std::round(m->endTimeOnTimeline() * 2) / 2);
        }
        return out.join(", ");
    };
    auto viewOf = [&](double t) -> KFTrackMaterialView* {
        for (KFTrackMaterialView* v : canvas->materialViewDic().value("0"))
            if (v->isVisible() && v->materialModel()->mediaOriginTime() <= t + 1e-6
                && t < v->materialModel()->endTimeOnTimeline() - 1e-6)
                return v;
        return nullptr;
    };
    auto clickButton = [&](YZButton* b) {
        ASSERT_NE(b, nullptr);
        wt::click(b);
        QTest::qWait(50);
    };
    // A point of a clip view in the canvas's coordinates.
    auto onCanvas = [&](QWidget* v, QPoint p) { return canvas->mapFromGlobal(v->mapToGlobal(p)); };
    const double s = host->secondWidth();
    ASSERT_EQ(QSTR(mainRow()), "V 0-6, P 6-11");
    shot("1-added");

    // Drag the picture before the video.
    KFTrackMaterialView* pic = viewOf(7);
    ASSERT_NE(pic, nullptr);
    const QPoint from = onCanvas(pic, pic->rect().center());
    wt::press(canvas, from);
    for (int k = 1; k <= 8; ++k)
        wt::moveTo(canvas, QPoint(from.x() - k * int(std::lround(7 * s / 8)), from.y()));
    wt::release(canvas, QPoint(from.x() - int(std::lround(7 * s)), from.y()));
    EXPECT_EQ(QSTR(mainRow()), "P 0-5, V 5-11");
    shot("2-moved");
    clickButton(tools->undoButton());
    EXPECT_EQ(QSTR(mainRow()), "V 0-6, P 6-11");
    clickButton(tools->redoButton());
    EXPECT_EQ(QSTR(mainRow()), "P 0-5, V 5-11");
    clickButton(tools->undoButton());
    ASSERT_EQ(QSTR(mainRow()), "V 0-6, P 6-11");

    // Trim the video's right edge by one second.
    KFTrackMaterialView* vid = viewOf(1);
    ASSERT_NE(vid, nullptr);
    const QPoint edge = onCanvas(vid, QPoint(vid->width() - 3, vid->height() / 2));
    wt::press(canvas, edge);
    for (int k = 1; k <= 4; ++k)
        wt::moveTo(canvas, QPoint(edge.x() - k * int(std::lround(s / 4)), edge.y()));
    wt::release(canvas, QPoint(edge.x() - int(std::lround(s)), edge.y()));
    EXPECT_EQ(QSTR(mainRow()), "V 0-5, P 5-10");
    shot("3-trimmed");

    // Split the video at 2 s, freeze its first half at 1 s, delete the frozen picture.
    host->setSeekTime(2);
    wt::click(canvas, onCanvas(vid, QPoint(int(std::lround(2 * s)), vid->height() / 2)));
    clickButton(tools->segmentationButton());
    EXPECT_EQ(QSTR(mainRow()), "V 0-2, V 2-5, P 5-10");
    shot("4-split");
    host->setSeekTime(1);
    wt::click(canvas, onCanvas(vid, QPoint(int(std::lround(1 * s)), vid->height() / 2)));
    clickButton(tools->freezeFrameButton());
    EXPECT_EQ(QSTR(mainRow()), "V 0-1, F 1-3, V 3-4, V 4-7, P 7-12");
    shot("5-frozen");
    KFTrackMaterialView* frozen = viewOf(2);
    ASSERT_NE(frozen, nullptr);
    wt::click(canvas, onCanvas(frozen, frozen->rect().center()));
    clickButton(tools->deleteButton());
    EXPECT_EQ(QSTR(mainRow()), "V 0-1, V 1-2, V 2-5, P 5-10");
    shot("6-deleted");

    // Undo the delete, the freeze frame, the split and the trim; redo them all.
    const QStringList back = {"V 0-1, F 1-3, V 3-4, V 4-7, P 7-12", "V 0-2, V 2-5, P 5-10", "V 0-5, P 5-10",
                              "V 0-6, P 6-11"};
    for (const QString& want : back) {
        clickButton(tools->undoButton());
        EXPECT_EQ(QSTR(mainRow()), QSTR(want));
    }
    shot("7-undone");
    for (int i = int(back.size()) - 2; i >= 0; --i) {
        clickButton(tools->redoButton());
        EXPECT_EQ(QSTR(mainRow()), QSTR(back[i]));
    }
    clickButton(tools->redoButton());
    EXPECT_EQ(QSTR(mainRow()), "V 0-1, V 1-2, V 2-5, P 5-10");
    shot("8-redone");
}

TEST_F(TimelineShellTest, ImportedClipDraggedToTheTimelineExportsThroughTheDialog)
{
    const QString clip = rwtest::sandboxDir() + QStringLiteral("/chain_clip.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=3", "-f", "lavfi",
                                   "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                                  clip));
    const QString folder = rwtest::makeTempDir(QStringLiteral("chain_exports"));
    UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), folder);
    AppDelegate* d = delegate();
    d->launch({});
    QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    KFBottomMainView* bottom = d->homeVC()->bottomMainView();
    KFTrackContent* canvas = bottom->trackContent();

    // The bin's import button, the panel answered with the clip.
    auto* bin = d->homeVC()->sourceMainView()->findChild<SourceLocalView*>();
    ASSERT_NE(bin, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bin->isVisible(); }, 5000));
    KFImportPanel::setRunner([&](QWidget*) { return QStringList{clip}; });
    wt::click(bin->importButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bin->collectionView()->numberOfItems() == 1; }, 30000));
    auto* tile = qobject_cast<SourceMaterialItem*>(bin->collectionView()->itemAt(0));
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->isVisible(); }, 5000));

    // A real press and move on the tile starts the drag; its data goes onto the canvas
    // as the platform's drag would deliver it.
    const QPoint at(int(0.5 * bottom->trackMainView()->secondWidth()) + 5, 30);
    int drops = 0;
    SourceMaterialItem::setDragRunner([&](QDrag* drag) {
        QMimeData* mime = drag->mimeData();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &move);
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &drop);
        ++drops;
    });
    const QPoint c = tile->rect().center();
    wt::press(tile, c);
    wt::moveTo(tile, c + QPoint(30, 0));
    wt::release(tile, c + QPoint(30, 0));
    SourceMaterialItem::setDragRunner({});
    ASSERT_EQ(drops, 1);
    ASSERT_EQ(bottom->itemCount(), 1);
    const auto rows = bottom->materialViewDic();
    ASSERT_EQ(rows.value("0").size(), 1);
    EXPECT_EQ(rows.value("0").first()->filePath(), clip);
    EXPECT_NEAR(bottom->trackMainView()->trackTotalTime(), 3, 0.05);

    // The toolbar's export command opens the dialog over the main window; its default
    // (mp4) is exported and the run ends on its finished page.
    KFTrackMainView::setExportOpener([](QWidget* parent, const KFProjectManager::MaterialDic& r, double, bool) {
        KFExportWindowController::openForTimeline(parent, r);
    });
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->show(); });
    QString finished;
    ModalAnswerer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<KFExportWindowController*>(modal);
        if (!dialog)
            return false;
        wt::click(dialog->content()->exportButton());
        KFExportSuccessWindowController* run = dialog->content()->runWindow();
        if (run && QTest::qWaitFor([&] { return !run->content()->showTimer()->isActive(); }, 180000))
            finished = run->content()->exportAlertTextField->text();
        dialog->reject();
        return true;
    });
    d->mainWC()->activateWindow();
    QApplication::setActiveWindow(d->mainWC());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    bottom->toolView()->exportAction();
    KFTrackMainView::setExportOpener(nullptr);
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(finished, QStringLiteral("导出视频成功"));
    const QString out = folder + QStringLiteral("/MyVideo_1.mp4");
    const exporttest::Facts f = exporttest::ffprobe(out);
    ASSERT_TRUE(f.ok) << out.toStdString();
    EXPECT_EQ(f.first("video").codec, QStringLiteral("h264"));
    EXPECT_EQ(f.first("video").width, 1920);
    EXPECT_EQ(f.first("audio").codec, QStringLiteral("aac"));
    EXPECT_NEAR(f.duration, 3.0, 0.1);
    EXPECT_NEAR(exporttest::dominantFrequency(out, 0.5, 2.0), 440, 0.03 * 440);
}
