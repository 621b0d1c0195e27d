// The main window hub: divider limits, the edit-view slot, the draft
// auto-save and the closing of the main window.
#include "AppTestSupport.h"
#include "BaseVideoView.h"

#include "Dispatch.h"
#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "KFEditMainView.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "KFRegionEditors.h"
#include "KFSplitView.h"
#include "KFTrackMaterialView.h"
#include "KFVideoMainView.h"
#include "MainTitleView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "SourceMainView.h"
#include "VEMediaManager.h"

#include <QMouseEvent>
#include <QSplitterHandle>

#include <cmath>

using namespace apptest;

class HubTest : public ShellTest {};

namespace {
// Drags divider `index` of `split` to `pos` with real press, move and release.
void dragDivider(KFSplitView* split, int index, int pos)
{
    QSplitterHandle* h = split->handle(index + 1);
    const bool horizontal = split->orientation() == Qt::Horizontal;
    // Grab the handle where the divider is (the pane's end), wherever the
    // handle's grab area starts.
    const int offset = split->dividerPosition(index) - (horizontal ? h->x() : h->y());
    const QPoint grab = horizontal ? QPoint(offset, h->height() / 2) : QPoint(h->width() / 2, offset);
    const QPoint startGlobal = h->mapToGlobal(grab);
    QPoint targetInSplit = horizontal ? QPoint(pos, 10) : QPoint(10, pos);
    QPoint targetGlobal = split->mapToGlobal(targetInSplit);
    if (horizontal)
        targetGlobal.setY(startGlobal.y());
    else
        targetGlobal.setX(startGlobal.x());
    QMouseEvent press(QEvent::MouseButtonPress, grab, startGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &press);
    const QPoint local = h->mapFromGlobal(targetGlobal);
    QMouseEvent move(QEvent::MouseMove, local, targetGlobal, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, targetGlobal, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h, &release);
}

// A hub in a main window of a fixed size, shown and active.
struct HubWindow {
    HomeViewController* hub = new HomeViewController;
    MainWindowController window{hub};
    explicit HubWindow(QSize size = QSize(1400, 900))
    {
        window.setGeometry(QRect(QPoint(20, 20), size));
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

Notification slotRequest(const char* name, const KFTrackMaterialModelPtr& model, double seek = 0)
{
    return {QString::fromLatin1(name), nullptr,
            {{QStringLiteral("materialModel"), QVariant::fromValue(model)},
             {QStringLiteral("seekTime"), seek}}};
}
} // namespace

TEST_F(HubTest, DividersStopAtTheirLimits)
{
    HubWindow w;
    HomeViewController* hub = w.hub;
    const int H = hub->height();
    const int W = hub->width();
    struct Case {
        KFSplitView* split;
        int target;
        int expected;
    };
    const Case cases[] = {
        {hub->verticalSplitView(), 10, 316},
        {hub->verticalSplitView(), H, H - 316},
        {hub->verticalSplitView(), 400, 400},
        {hub->horizontalSplitView(), 5, 570},
        {hub->horizontalSplitView(), W, W - 500},
        {hub->horizontalSplitView(), 700, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.split->objectName().toStdString() << " to " << c.target);
        dragDivider(c.split, 0, c.target);
        EXPECT_EQ(c.split->dividerPosition(0), c.expected);
    }
    // Other split views and dividers answer 0 and 0; no pane collapses.
    KFSplitView other(Qt::Vertical);
    EXPECT_EQ(hub->splitViewConstrainMinCoordinate(&other, 0), 0);
    EXPECT_EQ(hub->splitViewConstrainMaxCoordinate(&other, 0), 0);
    EXPECT_EQ(hub->splitViewConstrainMinCoordinate(hub->verticalSplitView(), 1), 415);
    EXPECT_EQ(hub->splitViewConstrainMinCoordinate(hub->horizontalSplitView(), 1), 500);
    EXPECT_EQ(hub->splitViewConstrainMaxCoordinate(hub->horizontalSplitView(), 2), 0);
    EXPECT_FALSE(hub->verticalSplitView()->childrenCollapsible());
    EXPECT_FALSE(hub->horizontalSplitView()->childrenCollapsible());
}

TEST_F(HubTest, EditViewSlotKeepsAtMostOneViewAndClosesTheOtherKind)
{
    HubWindow w;
    HomeViewController* hub = w.hub;
    auto& manager = KFEditViewManager::sharedManager();
    auto clip = pictureItem(3.0, 2.0);
    clip->media()->setMediaSize(QSizeF(320, 180));  // the editors take no still of a clip without a size
    // The zoom editor edits the clip's selected region (and hands nothing over without one).
    clip->media()->zoomModelArray().append(std::make_shared<VEZoomModel>());
    clip->media()->setSelectedZoom(0);
    KFTrackMaterialView clipView;
    clipView.setMaterialModel(clip);

    QStringList done;
    QObject observer;
    for (const char* name : {"EditVideoDoneNotification", "TailorDoneActionNotification", "ZoomDoneActionNotification",
                             "MosaicDoneActionNotification"}) {
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(name),
                                                        [&done](const Notification& n) { done << n.name; });
    }
    auto post = [&](const Notification& n) { NotificationCenter::defaultCenter().post(n.name, nullptr, n.userInfo); };
    const Notification clipPanel{QStringLiteral("videoConfigView"), nullptr,
                                 {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clipView)}}};

    // (request, show type after, notifications the closing view announced)
    struct Step {
        Notification request;
        unsigned type;
        QStringList announced;
    };
    const Step steps[] = {
        {clipPanel, 1, {}},
        // The same panel: the clip page's visit ends as at done, the panel stays.
        {slotRequest("ShowTextSetsNotification", clip), 2, {QStringLiteral("EditVideoDoneNotification")}},
        {slotRequest("TailorViewShowNotification", clip, 4.0), 3, {QStringLiteral("EditVideoDoneNotification")}},
        {slotRequest("TailorViewShowNotification", clip, 4.5), 3, {}},     // re-entered, the visit goes on
        {clipPanel, 1, {QStringLiteral("TailorDoneActionNotification")}},
        {slotRequest("ZoomViewShowNotification", clip, 4.0), 4, {QStringLiteral("EditVideoDoneNotification")}},
        {slotRequest("MosaicViewShowNotification", clip, 4.0), 5, {QStringLiteral("ZoomDoneActionNotification")}},
        {clipPanel, 1, {QStringLiteral("MosaicDoneActionNotification")}},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " " << s.request.name.toStdString());
        done.clear();
        post(s.request);
        EXPECT_EQ(manager.editViewShowType(), s.type);
        EXPECT_EQ(done, s.announced);
        // Exactly one slot view is on the library panel, covering it.
        int shown = 0;
        for (QWidget* v : std::initializer_list<QWidget*>{hub->editMainView(), hub->tailorView(), hub->zoomView(), hub->mosaicView()}) {
            if (v->parentWidget() == hub->sourceMainView() && v->isVisible()) {
                ++shown;
                EXPECT_EQ(v->geometry(), hub->sourceMainView()->rect());
            }
        }
        EXPECT_EQ(shown, 1);
    }

    // The crop editor takes its snapshot at the seek time set before the item:
    // 4.5 s on the timeline is 1.5 s into a clip that starts at 3 s.
    post(slotRequest("TailorViewShowNotification", clip, 4.5));
    EXPECT_DOUBLE_EQ(hub->tailorView()->snapshotTime(), 1.5);
    EXPECT_FALSE(hub->videoMainView()->contentView()->cropBoxVisible());
    EXPECT_EQ(hub->videoMainView()->lastEditorRequest(), QStringLiteral("TailorViewShowNotification"));

    // "RemoveVideoConfig" closes the crop editor as done does; with nothing open it does nothing.
    done.clear();
    NotificationCenter::defaultCenter().post(QStringLiteral("RemoveVideoConfig"));
    EXPECT_EQ(manager.editViewShowType(), 0u);
    EXPECT_EQ(done, QStringList{QStringLiteral("TailorDoneActionNotification")});
    done.clear();
    EXPECT_NE(hub->tailorView()->parentWidget(), hub->sourceMainView());
    NotificationCenter::defaultCenter().post(QStringLiteral("RemoveVideoConfig"));
    EXPECT_EQ(manager.editViewShowType(), 0u);
    EXPECT_TRUE(done.isEmpty());

    // A selected transition opens the panel on the transition's page (NaN counts as selected).
    clipView.setTransitionSelected(std::nan(""));
    post(clipPanel);
    EXPECT_EQ(hub->editMainView()->materialType(), 9u);
    // Every opening reused the same views.
    KFEditMainView* panel = hub->editMainView();
    post(slotRequest("ShowTextSetsNotification", clip));
    EXPECT_EQ(hub->editMainView(), panel);
    EXPECT_TRUE(panel->isTextPage());
}

TEST_F(HubTest, DraftIsWrittenAtOnceThenOnEveryTickWhileTheTimelineHoldsAnItem)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(2, &rows, &items);
    auto& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray(rows);
    pm.setMaterialArrayDic(items);

    HomeViewController* hub = new HomeViewController;
    hub->bottomMainView()->refreshBottomView();
    MainWindowController window(hub);
    EXPECT_FALSE(hub->draftTimer());
    window.show();
    ASSERT_TRUE(hub->draftTimer());
    EXPECT_EQ(hub->draftTimer()->interval(), 10000);
    EXPECT_TRUE(hub->isOpenedFile());  // a new project: no file

    // The first tick comes at once, not 10 s later; the file is written off the main
    // thread and the title bar says so once it is.
    const QRegularExpression saved(QStringLiteral("^\\d{2}:\\d{2}  自动保存成功$"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.match(hub->titleView()->saveDraftLabel()->stringValue()).hasMatch(); },
                                20000))
        << hub->titleView()->saveDraftLabel()->stringValue().toStdString();
    EXPECT_FALSE(KFProjectSaving::draftFilePath().isEmpty());

    // The draft opens as the same project.
    QString error;
    ASSERT_TRUE(m_ops.openFile(KFProjectSaving::draftFilePath(), &error)) << error.toStdString();
    bool completed = false;
    m_ops.runOpenProgress(nullptr, [&] { completed = true; }, {});
    ASSERT_TRUE(completed);
    const auto reread = pm.materialArrayDic().value(QStringLiteral("0"));
    ASSERT_EQ(reread.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reread[i]->filePath(), items.value(QStringLiteral("0"))[i]->filePath());
        EXPECT_DOUBLE_EQ(reread[i]->mediaOriginTime(), items.value(QStringLiteral("0"))[i]->mediaOriginTime());
    }

    // Every tick rewrites it, changed or not. A timeline emptied since writes nothing
    // and leaves no draft of the clips it held, which a restart would bring back.
    KFProjectSaving::deleteDraftFile();
    hub->autosaveDraft();
    EXPECT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
    pm.setCategoryArray({});
    pm.setMaterialArrayDic({});
    hub->bottomMainView()->refreshBottomView();
    hub->titleView()->saveDraftLabel()->setStringValue(QStringLiteral("kept"));
    hub->autosaveDraftInBackground();
    EXPECT_TRUE(KFProjectSaving::draftFilePath().isEmpty());
    EXPECT_EQ(hub->titleView()->saveDraftLabel()->stringValue(), QStringLiteral("kept"));

    // Hiding the window stops the timer.
    window.hide();
    EXPECT_FALSE(hub->draftTimer());
}

// A draft that cannot be written is not reported as saved: the title bar says so once
// per run of failures, and the next successful write says so again.
TEST_F(HubTest, FailingAutoSaveShowsInTheTitleBarUntilAWriteSucceeds)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(1, &rows, &items);
    auto& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray(rows);
    pm.setMaterialArrayDic(items);
    HomeViewController* hub = new HomeViewController;
    hub->bottomMainView()->refreshBottomView();
    MainWindowController window(hub);
    window.show();
    KFLabel* label = hub->titleView()->saveDraftLabel();
    const QRegularExpression saved(QStringLiteral("^\\d{2}:\\d{2}  自动保存成功$"));
    const QRegularExpression failed(QStringLiteral("^\\d{2}:\\d{2}  自动保存失败$"));
    // The first tick's draft, written off the main thread, reported back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.match(label->stringValue()).hasMatch(); }, 20000));
    ASSERT_FALSE(KFProjectSaving::draftFilePath().isEmpty());

    // The draft folder replaced by a file: no draft can be written there.
    const QString folder = KFFileManager::sharedManager().draftPath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    hub->autosaveDraft();
    EXPECT_TRUE(failed.match(label->stringValue()).hasMatch()) << label->stringValue().toStdString();
    label->setStringValue(QStringLiteral("seen"));
    hub->autosaveDraft(); // still failing: said once only
    EXPECT_EQ(label->stringValue(), QStringLiteral("seen"));

    ASSERT_TRUE(QFile::remove(folder));
    hub->autosaveDraft();
    EXPECT_TRUE(saved.match(label->stringValue()).hasMatch()) << label->stringValue().toStdString();
    EXPECT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
    window.hide();
}

TEST_F(HubTest, OpenNotificationWaitsForTheMainWindowToBecomeActive)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("pending"));
    const QString file = writeProject(dir + QStringLiteral("/p.pve"), 1);
    HubWindow w;
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QString error;
    ASSERT_TRUE(m_ops.openFile(file, &error));
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    vv.setDisplayRatio(1.5);
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileOpenProjectNotification"));
    // Torn down either way; the loading waits.
    EXPECT_EQ(vv.hVirualVideo(), nullptr);
    EXPECT_EQ(vv.displayRatio(), 0.0);
    EXPECT_TRUE(w.hub->isShowOpenProgress());
    QTest::qWait(50);
    EXPECT_EQ(w.hub->bottomMainView()->itemCount(), 0);

    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub->bottomMainView()->itemCount() == 1; }, 8000));
    EXPECT_TRUE(w.hub->isOpenedFile());
    EXPECT_FALSE(w.hub->isShowOpenProgress());
    EXPECT_EQ(w.hub->bottomMainView()->itemCount(), 1);
    EXPECT_EQ(w.hub->titleView()->titleString(), QStringLiteral("p.pve"));
    EXPECT_EQ(w.hub->videoMainView()->toolView()->aspectRationString(), QStringLiteral("16:9"));
    // The timeline preview was made anew, in the opened project's shape.
    EXPECT_GT(vv.displayRatio(), 0.0);
    EXPECT_TRUE(w.hub->videoMainView()->contentView()->trackVideoView()->hostedView());
}

// Closing the main window with unsaved changes: 是, 否 and 取消 of the
// save-changes dialog, with and without a project file.
TEST_F(HubTest, CloseWithChangesAsksAndEachAnswerDoesItsPart)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("close"));
    struct Case {
        const char* name;
        const char* answer;
        bool hasFile;
        QString savePanelAnswer;     // for a project without a file
        bool windowClosed;
        bool fileWritten;
        bool draftLeft;
    };
    const Case cases[] = {
        {"yes with file", "是", true, {}, true, true, false},
        {"yes without file, saved", "是", false, dir + QStringLiteral("/chosen"), true, true, false},
        {"yes without file, panel cancelled", "是", false, QString(), false, false, true},
        {"no", "否", true, {}, true, false, false},
        {"cancel", "取消", true, {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QString file = dir + QStringLiteral("/%1.pve").arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        QFile::remove(file);
        QFile::remove(dir + QStringLiteral("/chosen.pve"));
        KFFilePanels::setSaveRunner([&c](QWidget*, const QString& name, const QString& suffix) {
            EXPECT_EQ(name, QStringLiteral("视频剪辑项目_1"));
            EXPECT_EQ(suffix, QStringLiteral("pve"));
            return c.savePanelAnswer;
        });

        AppDelegate* d = delegate();
        d->launch({});
        QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        HomeViewController* hub = d->homeVC();
        auto& pm = KFProjectManager::sharedManager();
        showPicturesOnTimeline(hub, 1);
        hub->autosaveDraft();
        ASSERT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
        if (c.hasFile)
            pm.setProjectFile(file);
        markProject(true);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));

        bool stopPosted = false;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("MenuStopNotification"),
                                                        [&](const Notification&) { stopPosted = true; });
        QString dialogText;
        ModalAnswerer answer([&](QWidget* modal) {
            if (modal->objectName() != QLatin1String("CloseWindow"))
                return false;
            for (KFLabel* l : modal->findChildren<KFLabel*>())
                dialogText += l->stringValue();
            return clickButtonTitled(QString::fromUtf8(c.answer))(modal);
        });
        d->mainWC()->close();  // the window's close button
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_TRUE(dialogText.contains(QStringLiteral("项目内容已经被修改,是否保存当前更改?")));
        const QString written = c.hasFile ? file : dir + QStringLiteral("/chosen.pve");
        // The save sheet answers from the event loop; staying open is its answer once
        // the dialog has gone.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !d->mainWC()->isVisible() == c.windowClosed && stopPosted == c.windowClosed
                   && QFileInfo::exists(written) == c.fileWritten;
        }, 10000));

        EXPECT_EQ(!d->mainWC()->isVisible(), c.windowClosed);
        EXPECT_EQ(d->initalContentWC()->isVisible(), c.windowClosed);
        EXPECT_EQ(stopPosted, c.windowClosed);
        EXPECT_EQ(QFileInfo::exists(written), c.fileWritten);
        EXPECT_EQ(!KFProjectSaving::draftFilePath().isEmpty(), c.draftLeft);
        if (c.windowClosed) {
            EXPECT_TRUE(pm.projectFile().isEmpty());
            EXPECT_FALSE(hub->isOpenedFile());
        } else {
            EXPECT_TRUE(projectChanged());
        }
        TearDown();
    }
}

TEST_F(HubTest, FailedSaveOnCloseKeepsTheWindowAndTheDraft)
{
    AppDelegate* d = delegate();
    d->launch({});
    QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
    auto& pm = KFProjectManager::sharedManager();
    showPicturesOnTimeline(d->homeVC(), 1);
    d->homeVC()->autosaveDraft();
    pm.setProjectFile(QStringLiteral("/proc/no-such-folder/x.pve"));
    markProject(true);
    ModalAnswerer answer(clickButtonTitled(QStringLiteral("是")));
    d->mainWC()->close();
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_TRUE(d->mainWC()->isVisible());
    EXPECT_TRUE(projectChanged());
    EXPECT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
    QTest::qWait(50);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->close();
    }
}
