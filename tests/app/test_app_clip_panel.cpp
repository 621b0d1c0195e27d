// The clip panel over the running main window: the position row shows the clip
// the panel is bound to and a commit without typing moves nothing; a scale typed
// at 0 shows the scale the clip is laid out at; the blend and
// mask pages show their change in the paused picture at once; a visit to a page
// that changes nothing leaves the project as it was.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BaseVideoView.h"
#include "BottomToolView.h"
#include "CropBoxView.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackUndoManager.h"
#include "KFTrackMaterialView.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "RDTextField.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"
#include "VECompositionBuilder.h"
#include "VEMedia.h"
#include "YZButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>

#include <algorithm>

using namespace apptest;

namespace {

class ClipPanelShellTest : public MainWindowShellTest {
protected:
    void openNewProject()
    {
        MainWindowShellTest::openNewProject();
        picture = hub->videoMainView()->contentView();
    }
    // A click somewhere on the page that holds no control: ends a field's editing.
    void clickAside(QWidget* page)
    {
        wt::click(window, page->mapTo(window, QPoint(page->width() / 2, page->height() - 20)));
    }
    void typeInto(RDTextField* field, QWidget* page, const QString& text)
    {
        wt::click(field, {5, 5});
        QWidget* editor = field->currentEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        clickAside(page);
    }
    // A click into the field and out again, nothing typed.
    void touch(RDTextField* field, QWidget* page)
    {
        wt::click(field, {5, 5});
        ASSERT_NE(field->currentEditor(), nullptr);
        clickAside(page);
    }
    QColor shownAt(QPointF p) const
    {
        return picture->trackVideoView()->grab().toImage().pixelColor(p.toPoint());
    }
    KFVideoContentView* picture = nullptr;
};

bool sameRect(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool farApart(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90;
}

} // namespace

TEST_F(ClipPanelShellTest, PositionFieldsShowTheBoundClipAndACommitWithoutTypingMovesNothing)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(2, 320, 180));
    add(4, rwtest::makeTestVideo(2, 160, 120));
    KFTrackMaterialView* mainClip = rowClip("0");
    KFTrackMaterialView* pipClip = rowClip("1");
    ASSERT_TRUE(mainClip && pipClip);
    const VEMediaPtr mainMedia = mainClip->materialModel()->media();
    const VEMediaPtr pipMedia = pipClip->materialModel()->media();

    // The main clip at half its size, its box moved to (20, 30).
    openPanel(mainClip);
    auto* mainPage = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
    ASSERT_TRUE(mainPage && mainPage->isVisible());
    typeInto(mainPage->scaleTextField(), mainPage, QStringLiteral("50"));
    typeInto(mainPage->pointxTextField(), mainPage, QStringLiteral("20"));
    typeInto(mainPage->pointyTextField(), mainPage, QStringLiteral("30"));
    EXPECT_NEAR(picture->cropBoxView()->clipRect().x(), 20, 0.5);
    EXPECT_NEAR(picture->cropBoxView()->clipRect().y(), 30, 0.5);
    wt::click(hub->editMainView()->doneButton());

    // The picture-in-picture clip's page shows where that clip is.
    openPanel(pipClip);
    auto* pipPage = dynamic_cast<SetUpVideoView*>(hub->editMainView()->page(KFEditTabItemTypePipVideo));
    ASSERT_TRUE(pipPage && pipPage->isVisible());
    const QRectF pipBox = picture->cropBoxView()->clipRect();
    EXPECT_GT(pipBox.x(), 40);
    EXPECT_EQ(pipPage->orighXTextField()->stringValue(), QString::number(qRound(pipBox.x())));
    EXPECT_EQ(pipPage->orighYTextField()->stringValue(), QString::number(qRound(pipBox.y())));
    shot("panel-pip-position.png");
    const SLIDE_RECT pipShown = pipMedia->showRect();
    touch(pipPage->orighXTextField(), pipPage);
    touch(pipPage->orighYTextField(), pipPage);
    EXPECT_TRUE(sameRect(pipMedia->showRect(), pipShown));
    wt::click(hub->editMainView()->doneButton());

    // Back on the main clip: its own place, kept by a commit without typing.
    openPanel(mainClip);
    EXPECT_EQ(mainPage->pointxTextField()->stringValue(), QStringLiteral("20"));
    EXPECT_EQ(mainPage->pointyTextField()->stringValue(), QStringLiteral("30"));
    const SLIDE_RECT mainShown = mainMedia->showRect();
    touch(mainPage->pointyTextField(), mainPage);
    EXPECT_TRUE(sameRect(mainMedia->showRect(), mainShown));
    // A typed position still moves the clip.
    typeInto(mainPage->pointxTextField(), mainPage, QStringLiteral("60"));
    EXPECT_NEAR(picture->cropBoxView()->clipRect().x(), 60, 0.5);
    EXPECT_NEAR(picture->cropBoxView()->clipRect().y(), 30, 0.5);
}

// A scale typed below any the preview lays a clip out at (0, a negative) stops
// at the least the page sets: the field shows the scale of the clip's box, the
// scale the saved project holds, on the main row and on a picture-in-picture row.
TEST_F(ClipPanelShellTest, AScaleTypedAtZeroShowsTheScaleTheClipIsLaidOutAt)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(2, 320, 180));
    add(4, rwtest::makeTestVideo(2, 160, 120));
    for (const char* row : {"0", "1"}) {
        SCOPED_TRACE(row);
        KFTrackMaterialView* clip = rowClip(row);
        ASSERT_TRUE(clip);
        openPanel(clip);
        KFEditMainView* panel = hub->editMainView();
        auto* mainPage = dynamic_cast<SetUpMainVideoView*>(panel->tabView()->currentWidget());
        auto* pipPage = dynamic_cast<SetUpVideoView*>(panel->tabView()->currentWidget());
        ASSERT_TRUE(mainPage || pipPage);
        QWidget* page = panel->tabView()->currentWidget();
        RDTextField* field = mainPage ? mainPage->scaleTextField() : pipPage->zoomTextField();
        for (const char* typed : {"0", "-40"}) {
            SCOPED_TRACE(typed);
            typeInto(field, page, QString::fromLatin1(typed));
            const SLIDE_RECT r = clip->materialModel()->media()->showRect();
            const double laidOut = std::max(r.right - r.left, r.bottom - r.top) * 100.0;
            EXPECT_GT(laidOut, 0.0);
            EXPECT_EQ(field->stringValue(), QString::asprintf("%.1f", laidOut));
        }
        wt::click(panel->doneButton());
    }
}

TEST_F(ClipPanelShellTest, BlendAndMaskClicksShowInThePausedPictureAtOnce)
{
    // The mask pictures from the source tree, as the application bundle holds them.
    VECompositionBuilder::setResourceFolders({QStringLiteral(RW_TEST_DATA_DIR "/../../resources/Images/MediaMask/detail")});
    struct Folders {
        ~Folders() { VECompositionBuilder::setResourceFolders({}); }
    } restore;
    openNewProject();
    add(1, rwtest::makeColorPicture(QStringLiteral("red"), 320, 180));
    add(5, rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180));
    KFTrackMaterialView* pipClip = rowClip("1");
    ASSERT_TRUE(pipClip);
    openPanel(pipClip);
    const QRectF box = picture->cropBoxView()->clipRect();
    ASSERT_GT(box.width(), 40);
    const QPointF centre = box.center();
    const QPointF corner = box.topLeft() + QPointF(4, 4);
    // The paused picture settles on the clip over the red picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAt(centre).blue() > 150 && shownAt(corner).blue() > 150; }, 8000));
    QTest::qWait(300);
    const QColor before = shownAt(centre);

    KFEditMainView* panel = hub->editMainView();
    wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(3)));
    auto* blend = static_cast<KFEditBlendView*>(panel->page(KFEditTabItemTypeBlend));
    wt::click(blend->tile(1), {50, 40});  // multiply: blue-ish over red turns dark
    EXPECT_TRUE(QTest::qWaitFor([&] { return farApart(shownAt(centre), before); }, 3000));
    shot("panel-blend-multiply.png");
    wt::click(blend->tile(0), {50, 40});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !farApart(shownAt(centre), before); }, 3000));

    wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(4)));
    auto* mask = static_cast<KFEditMaskImageView*>(panel->page(KFEditTabItemTypeMask));
    wt::click(mask->tile(1), {50, 40});  // circle: the box's corner shows the red picture
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt(corner).red() > 200 && shownAt(corner).blue() < 80; }, 3000));
    shot("panel-mask-circle.png");
}

// A saved project opened again: selecting each clip and opening its panel, and
// then 确定 without a change, leaves the project unchanged and adds no undo step.
TEST_F(ClipPanelShellTest, APanelVisitThatChangesNothingRecordsNothing)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(2, 320, 180));
    add(1, rwtest::makeColorPicture(QStringLiteral("0x30a050"), 320, 180));
    add(4, rwtest::makeTestVideo(2, 160, 120));
    add(5, rwtest::makeColorPicture(QStringLiteral("0xa03050"), 160, 120));
    add(12, rwtest::makeTone(2));
    auto& pm = KFProjectManager::sharedManager();
    const QString file = QDir(rwtest::makeTempDir(QStringLiteral("revisit"))).filePath(QStringLiteral("p.pve"));
    pm.setProjectFile(file);
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // The main picture's box stretched out of its picture's shape in the file: the
    // panel lays it out anew for its scale, a change the project then holds.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject project = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        QJsonArray lines = project.value(QStringLiteral("TimeLine")).toArray();
        QJsonObject main = lines.at(0).toObject();
        QJsonArray items = main.value(QStringLiteral("MaterialList")).toArray();
        qsizetype at = 0;
        while (at < items.size() && items.at(at).toObject().value(QStringLiteral("IsImage")).toInt() != 1)
            ++at;
        ASSERT_LT(at, items.size());
        QJsonObject picture = items.at(at).toObject();
        picture.insert(QStringLiteral("rcMediaPos"), QJsonObject{{QStringLiteral("Left"), 0.25}, {QStringLiteral("Top"), 0.0},
                                                                 {QStringLiteral("Right"), 0.75}, {QStringLiteral("Bottom"), 1.0}});
        items.replace(at, picture);
        main.insert(QStringLiteral("MaterialList"), items);
        lines.replace(0, main);
        project.insert(QStringLiteral("TimeLine"), lines);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(project).toJson());
    }

    // Opened again, as at start with the file after a quit. A quit with the work
    // saved leaves no draft; one left here by an auto-save on a slow machine would
    // be set aside with a notice, which would take the active window.
    hub->releasePreview();
    delete m_delegate;
    m_delegate = nullptr;
    QTest::qWait(20);
    KFProjectSaving::deleteDraftFile();
    AppDelegate* d = delegate();
    d->launch({file});
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 8000));
    d->mainWC()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
    MainWindowController* mainWindow = d->mainWC();
    window = mainWindow;
    hub = d->homeVC();
    timeline = hub->bottomMainView()->trackMainView()->contentView();
    window->resize(1400, 1000);  // the music row in sight
    QApplication::processEvents();
    ASSERT_FALSE(projectChanged());
    const QList<KFTrackMaterialView*> clips = timeline->allMaterialViews();
    ASSERT_EQ(clips.size(), 5);

    for (KFTrackMaterialView* clip : clips) {
        SCOPED_TRACE(clip->materialModel()->materialType());
        const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
        openPanel(clip);
        if (clip->materialModel()->materialType() == KFMaterialTypeImage) {
            // The stretched box: laid out anew on opening, but 确定 on the
            // untouched page puts the stored box back: no step, no mark.
            EXPECT_TRUE(projectChanged()) << "a stretched box laid out anew";
            wt::click(hub->editMainView()->doneButton());
            EXPECT_FALSE(projectChanged());
            EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
            mainWindow->refreshTitle();
            EXPECT_FALSE(window->isWindowModified());
            markProject(false);
            mainWindow->refreshTitle();
            KFTrackUndoManager::sharedManager().removeAllRecords();
            continue;
        }
        EXPECT_FALSE(projectChanged()) << "opened";
        wt::click(hub->editMainView()->doneButton());
        EXPECT_FALSE(projectChanged()) << "done";
        // The title reads the flag on a timer; read it now, whatever the machine's load.
        mainWindow->refreshTitle();
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
    }
}

// 重置 on each tab of a clip that holds every default already, then 确定: the
// speed, the scale, the place and the rows are set again as they are, which
// changes nothing, so the project stays unchanged and no undo step appears.
TEST_F(ClipPanelShellTest, ResetOfAnUntouchedClipChangesNothing)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(2, 320, 180));
    add(1, rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180));
    auto& pm = KFProjectManager::sharedManager();
    for (KFTrackMaterialView* clip : timeline->mainTrackMaterialArray()) {
        SCOPED_TRACE(clip->materialModel()->materialType());
        openPanel(clip);
        KFEditMainView* panel = hub->editMainView();
        const auto& tabs = panel->segmentView()->buttons();
        ASSERT_GE(tabs.size(), 3);
        // Tabs as the user reaches them, the first (video) last.
        for (int tab : {1, 2, 0}) {
            wt::click(static_cast<QWidget*>(tabs.at(tab)));
            markProject(false);
            const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
            wt::click(static_cast<QWidget*>(panel->resetButton()));
            QApplication::processEvents();
            EXPECT_FALSE(projectChanged()) << "tab " << tab;
            EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
        }
        wt::click(panel->doneButton());
        EXPECT_FALSE(projectChanged()) << "确定";
    }
}
