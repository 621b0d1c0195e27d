// A picture-in-picture clip of a project file written by hand (no crop, no
// opacity, no volume, no placement keys) in the running main window: it
// shows, and the zoom typed on its page resizes its box on the picture.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BaseVideoView.h"
#include "BottomToolView.h"
#include "CropBoxView.h"
#include "KFEditMainView.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "MainWindowController.h"
#include "SetUpVideoView.h"
#include "VEMedia.h"
#include "YZButton.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>

#include <nlohmann/json.hpp>

using namespace apptest;

namespace {

class PipPageShellTest : public ShellTest {
protected:
    // The project opened in the main window as handed over at start, the window active.
    void openInMainWindow(const QString& file)
    {
        AppDelegate* d = delegate();
        d->launch({file});
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 8000));
        // Its clips have no place in the picture: the loading note says they were
        // fitted, and is closed as the user does.
        QMessageBox* note = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("loadNotesMessage") && w->isVisible())
                    note = qobject_cast<QMessageBox*>(w);
            return note != nullptr;
        }, 8000));
        EXPECT_TRUE(note->informativeText().contains(QStringLiteral("clip"))) << note->informativeText().toStdString();
        QPointer<QMessageBox> shown = note;
        wt::click(note->button(QMessageBox::Ok));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 8000));
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    }
};

QString handWrittenProject(const QString& dir, const QString& mainVideo, const QString& pipVideo,
                           int mainType = 0, int pipType = 6)
{
    auto record = [](const QString& path, int lineType, int w, int h) {
        return nlohmann::json{{"MaterialType", lineType}, {"FilePath", path.toStdString()},
                              {"strDisplayText", "clip"}, {"HasAudioTrack", 0},
                              {"StartTimeLine", 0}, {"TotalTime", 2000000},
                              {"StartCutTime", 0}, {"EndCutTime", 2000000},
                              {"Width", w}, {"Height", h}, {"Speed", 1}};
    };
    const nlohmann::json project{
        {"AspectRation", 0},
        {"TotalTime", 2000000},
        {"TimeLine",
         {{{"LineType", 0}, {"LineIndex", 0}, {"MaterialList", {record(mainVideo, mainType, 320, 180)}}},
          {{"LineType", 6}, {"LineIndex", 1}, {"MaterialList", {record(pipVideo, pipType, 160, 120)}}}}}};
    const QString path = dir + QStringLiteral("/hand.pve");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(project.dump()));
    return path;
}

} // namespace

TEST_F(PipPageShellTest, HandWrittenClipShowsAndItsTypedZoomResizesItsBox)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("hand"));
    const QString file = handWrittenProject(dir, rwtest::makeTestVideo(2, 320, 180),
                                            rwtest::makeTestVideo(2, 160, 120));
    ASSERT_NO_FATAL_FAILURE(openInMainWindow(file));
    AppDelegate* d = delegate();
    QWidget* window = d->mainWC();
    HomeViewController* hub = d->homeVC();
    KFBottomMainView* bottom = hub->bottomMainView();
    KFTrackContent* timeline = bottom->trackMainView()->contentView();
    ASSERT_EQ(timeline->mainTrackMaterialArray().size(), 1);
    EXPECT_FLOAT_EQ(timeline->mainTrackMaterialArray()[0]->materialModel()->media()->scale(), 1.f);
    const auto pipRow = timeline->materialViewDic().value(QStringLiteral("1"));
    ASSERT_EQ(pipRow.size(), 1);
    KFTrackMaterialView* clip = pipRow[0];
    const VEMediaPtr media = clip->materialModel()->media();
    // The absent keys read as an opaque, audible clip with its whole picture.
    EXPECT_FLOAT_EQ(media->alpha(), 1.f);
    EXPECT_FLOAT_EQ(media->audioFactor(), 1.f);
    EXPECT_FLOAT_EQ(media->originClipRect().right, 1.f);
    EXPECT_FLOAT_EQ(media->originClipRect().bottom, 1.f);

    // Clicked on the timeline, then the toolbar's edit button: the page of the
    // picture-in-picture clip, laid out at zoom 50.
    wt::click(window, clip->mapTo(window, clip->rect().center()));
    ASSERT_EQ(timeline->currentDragView(), clip);
    BottomToolView* tools = bottom->toolView();
    ASSERT_TRUE(tools->editButton()->isEnabled());
    wt::click(tools->editButton());
    auto* page = dynamic_cast<SetUpVideoView*>(hub->editMainView()->page(KFEditTabItemTypePipVideo));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->zoomTextField()->stringValue(), QStringLiteral("50.0"));
    EXPECT_FLOAT_EQ(media->alpha(), 1.f);

    KFVideoContentView* picture = hub->videoMainView()->contentView();
    ASSERT_TRUE(picture->cropBoxVisible());
    const QSizeF area = picture->trackVideoView()->size();
    // A 4:3 picture fitted into the 16:9 area is as high as the area.
    const double fittedHeight = area.height();
    EXPECT_NEAR(picture->cropBoxView()->clipRect().height(), 0.5 * fittedHeight, 1.0);

    // 80 typed into the zoom field, ended by a click outside it.
    RDTextField* zoom = page->zoomTextField();
    wt::click(zoom, {5, 5});
    QWidget* editor = zoom->currentEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("80"));
    wt::click(window, page->mapTo(window, QPoint(page->width() / 2, page->height() - 80)));
    EXPECT_EQ(zoom->stringValue(), QStringLiteral("80.0"));
    EXPECT_FLOAT_EQ(media->scale(), 0.8f);
    const QRectF box = picture->cropBoxView()->clipRect();
    EXPECT_NEAR(box.height(), 0.8 * fittedHeight, 1.0);
    EXPECT_NEAR(box.width(), 0.8 * fittedHeight * 4 / 3, 1.0);
    EXPECT_NEAR(box.center().x(), area.width() / 2, 1.0);
    const SLIDE_RECT shown = media->showRect();
    EXPECT_NEAR(double(shown.bottom - shown.top), 0.8, 1e-3);
    // The position fields follow the box.
    EXPECT_EQ(page->orighXTextField()->stringValue(), QString::number(qRound(box.x())));
}

// The zoom typed on the page and committed with Return (no click anywhere)
// reaches the picture itself, as a click outside the field does.
TEST_F(PipPageShellTest, ZoomCommittedWithReturnReachesThePicture)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("return"));
    const QString file = handWrittenProject(dir, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180),
                                            rwtest::makeColorPicture(QStringLiteral("red"), 160, 120), 1, 5);
    ASSERT_NO_FATAL_FAILURE(openInMainWindow(file));
    AppDelegate* d = delegate();
    QWidget* window = d->mainWC();
    HomeViewController* hub = d->homeVC();
    KFTrackContent* timeline = hub->bottomMainView()->trackMainView()->contentView();
    const auto pipRow = timeline->materialViewDic().value(QStringLiteral("1"));
    ASSERT_EQ(pipRow.size(), 1);
    KFTrackMaterialView* clip = pipRow[0];
    wt::click(window, clip->mapTo(window, clip->rect().center()));
    wt::click(hub->bottomMainView()->toolView()->editButton());
    auto* page = dynamic_cast<SetUpVideoView*>(hub->editMainView()->page(KFEditTabItemTypePipPhoto));
    ASSERT_TRUE(page && page->isVisible());

    // A point above the half-size picture, inside the picture at 80 %.
    QWidget* picture = hub->videoMainView()->contentView()->trackVideoView();
    const QPoint probe(picture->width() / 2, int(picture->height() * 0.5 - picture->height() * 0.33));
    auto shown = [&] { return picture->grab().toImage().pixelColor(probe); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(shown().blue() > 200); }, 5000));

    RDTextField* zoom = page->zoomTextField();
    wt::click(zoom, {5, 5});
    QWidget* editor = zoom->currentEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("80"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(zoom->isEditing());
    EXPECT_EQ(zoom->stringValue(), QStringLiteral("80.0"));
    EXPECT_DOUBLE_EQ(page->zoomVideoSlider()->doubleValue(), 80.0);
    EXPECT_FLOAT_EQ(clip->materialModel()->media()->scale(), 0.8f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(shown().red() > 200 && shown().blue() < 60); }, 5000));
}
