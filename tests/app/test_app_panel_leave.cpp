// Every way out of a clip page or a region editor in the running main window,
// under real pointer and key events: what the visit changed is either kept
// as exactly one step to undo (the changed mark, the toolbar's undo and
// Ctrl+Z follow it) or not kept at all. Another clip taken while the panel
// or the editor is open ends the visit as 确定 does.
#include "AppTestSupport.h"

#include "BottomToolView.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFMaterialType.h"
#include "KFRegionEditors.h"
#include "KFTrackUndoManager.h"
#include "MainWindowController.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"
#include "SourceMainView.h"
#include "TemplatePackage.h"
#include "VESlideRect.h"

using namespace apptest;

namespace {

// Drives the main window through visits to a clip page or region editor and checks what each way
// out leaves behind. The tests save the project first, so the changed mark starts clear, then note
// the undo count, open a panel, edit, leave and hand over to expectOneStepOrNothing. That check
// ends with the project as saved, which lets the looped cases share one project. The helpers work
// on the base fixture's window, hub and timeline, and on the shared undo, project and edit view
// managers.
class PanelLeaveShellTest : public TextShellTest {
protected:
    BottomToolView* tools() const { return hub->bottomMainView()->toolView(); }
    static qsizetype undos() { return KFTrackUndoManager::sharedManager().undoArray().size(); }
    static bool changed() { return projectChanged(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        // The key goes to the native window, so Qt itself picks the receiver by focus and
        // shortcuts, as it does for a real key press.
        QTest::keyClick(window->windowHandle(), key, mods);
        QApplication::processEvents();
    }
    void clickClip(KFTrackMaterialView* clip, QPoint at = {})
    {
        ASSERT_TRUE(clip);
        // The click is given in window coordinates, so the clip has to be scrolled into view, and
        // the scroll processed, before its position is mapped.
        timeline->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        // A null point means the centre. As QPoint(0, 0) is null too, the clip's very corner
        // cannot be asked for.
        wt::click(window, clip->mapTo(window, at.isNull() ? clip->rect().center() : at));
    }
    // The project saved to a file: unchanged, the title without its mark.
    void saveAs(const char* name)
    {
        // The path is set before the save is posted, so the save already has a file to write to.
        KFProjectManager::sharedManager().setProjectFile(
            QDir(rwtest::makeTempDir(QStringLiteral("leave"))).filePath(QString::fromLatin1(name)));
        NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
        QApplication::processEvents();
        ASSERT_FALSE(changed());
    }
    // The picture-in-picture clip's page open, 缩放 70 typed and committed with Return.
    void zoomTo70(KFTrackMaterialView* pip)
    {
        // A fatal failure inside a helper returns from that helper alone; the wrapper makes this
        // one stop as well.
        ASSERT_NO_FATAL_FAILURE(openPanel(pip));
        // This is the tab for a picture clip, so the clip passed in must be a still picture. A
        // video clip has a tab type of its own.
        auto* page = dynamic_cast<SetUpVideoView*>(hub->editMainView()->page(KFEditTabItemTypePipPhoto));
        ASSERT_TRUE(page && page->isVisible());
        RDTextField* zoom = page->zoomTextField();
        // The field has an editor once it has been clicked, so the click must come before
        // currentEditor().
        wt::click(zoom, {5, 5});
        QWidget* editor = zoom->currentEditor();
        ASSERT_TRUE(editor);
        // Selecting the old text makes the typed digits replace it instead of joining it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("70"));
        QTest::keyClick(editor, Qt::Key_Return);
        // 70 percent is stored as 0.7. The model already holds the edit while the page is open, so
        // leaving decides whether it stays or is taken back.
        ASSERT_FLOAT_EQ(pip->materialModel()->media()->scale(), 0.7f);
        ASSERT_TRUE(changed());
    }
    bool titleMarked() const
    {
        auto* main = qobject_cast<MainWindowController*>(window);
        // The title is refreshed here so that the mark read next belongs to the present state and
        // not to an earlier update.
        main->refreshTitle();
        return window->isWindowModified();
    }
    // After the visit was left: `kept` the edit stays as one step that Ctrl+Z
    // takes back to the saved project and Ctrl+Shift+Z does again, else
    // nothing changed and there is no step. Ends with the project as saved.
    void expectOneStepOrNothing(bool kept, qsizetype stepsBefore, const std::function<bool()>& edited)
    {
        // This comes first because an open panel holds back Ctrl+Z, and the undo checks below
        // would then say nothing about the visit.
        ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeNone);
        EXPECT_EQ(edited(), kept);
        // With 3 steps before the visit, a kept edit must give 4 and a dropped one 3, however many
        // values changed during the visit.
        EXPECT_EQ(undos(), stepsBefore + (kept ? 1 : 0));
        EXPECT_EQ(changed(), kept);
        EXPECT_EQ(titleMarked(), kept);
        // Undo is enabled by any step, including those from before the visit: with 3 earlier steps
        // it stays enabled even when nothing was kept.
        EXPECT_EQ(tools()->undoButton()->isEnabled(), stepsBefore + (kept ? 1 : 0) > 0);
        // Without a step from the visit, Ctrl+Z would take back something older and move the
        // project away from its saved state.
        if (!kept)
            return;
        // One undo has to reach the saved state. Had the visit left two steps, the project would
        // still be marked as changed here.
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(edited()) << "Ctrl+Z";
        EXPECT_FALSE(changed()) << "Ctrl+Z";
        EXPECT_TRUE(tools()->redoButton()->isEnabled());
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(edited()) << "Ctrl+Shift+Z";
        EXPECT_TRUE(changed()) << "Ctrl+Shift+Z";
        // Undone once more so that the caller's next case starts from the saved project.
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(changed());
    }
};

} // namespace

// A picture-in-picture clip's page: 缩放 70 typed and committed with Return,
// then the page left in each way.
TEST_F(PanelLeaveShellTest, AClipPageEditIsOneStepHoweverThePanelIsLeft)
{
    openNewProject();
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    add(KFMaterialTypePIPImage, rwtest::makeColorPicture(QStringLiteral("red"), 160, 120));
    add(KFMaterialTypeTextTemplate, rwtest::makeTemplatePackage());
    KFTrackMaterialView* main = rowClip("0");
    KFTrackMaterialView* pip = rowClip("1");
    // The text row is looked up by its track type, since its index is the key into the view map.
    // An empty row gives a null view, which the assertion below catches.
    KFTrackMaterialView* text =
        timeline->materialViewDic().value(QString::number(timeline->dataSourceArray().indexOf(
            *std::find_if(timeline->dataSourceArray().cbegin(), timeline->dataSourceArray().cend(),
                          [](const auto& row) { return row->trackType() == KFTrackTypeText; })))).value(0);
    ASSERT_TRUE(main && pip && text);
    ASSERT_NO_FATAL_FAILURE(saveAs("page.pve"));
    // Held through all cases: the checks read the scale from this object, so undo and redo must
    // show their effect on it.
    const VEMediaPtr media = pip->materialModel()->media();
    ASSERT_FLOAT_EQ(media->scale(), 0.5f);
    KFEditMainView* panel = hub->editMainView();

    // Each leave function runs with the page open and 70 committed. Clicking another clip ends the
    // visit, so a later 取消 concerns the new panel and the edit stays. Clicking the same clip or
    // empty timeline does not end it, so 取消 still drops the edit.
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool kept;
    } cases[] = {
        {"the main clip clicked, 取消 on its page",
         [&] { clickClip(main); wt::click(panel->cancelButton()); }, true},
        {"the main clip clicked, 确定 on its page",
         [&] { clickClip(main); wt::click(panel->doneButton()); }, true},
        {"the text clip clicked, 确定 on the text panel",
         [&] {
             clickClip(text);
             EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeText);
             wt::click(panel->doneButton());
         },
         true},
        {"the clip clicked again, 取消", [&] { clickClip(pip); wt::click(panel->cancelButton()); }, false},
        {"the empty timeline clicked, 取消",
         [&] {
             // A spot on the picture-in-picture clip's own row, 40 pixels from the timeline's
             // right edge and 20 below the row's top, beyond the clip.
             wt::click(window, timeline->mapTo(window, QPoint(timeline->width() - 40, int(timeline->rowY(1)) + 20)));
             wt::click(panel->cancelButton());
         },
         false},
        {"Ctrl+Z and Delete while open, 取消",
         [&] {
             press(Qt::Key_Z, Qt::ControlModifier);
             press(Qt::Key_Delete);
             EXPECT_FLOAT_EQ(media->scale(), 0.7f) << "nothing undone or deleted while the panel is open";
             wt::click(panel->cancelButton());
         },
         false},
        {"确定", [&] { wt::click(panel->doneButton()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, as the expectation is relative to the steps present just
        // before the visit.
        const qsizetype steps = undos();
        ASSERT_NO_FATAL_FAILURE(zoomTo70(pip));
        c.leave();
        QApplication::processEvents();
        expectOneStepOrNothing(c.kept, steps, [&] { return std::abs(media->scale() - 0.7f) < 1e-4f; });
        ASSERT_FLOAT_EQ(media->scale(), 0.5f);
    }
}

// The crop, mosaic and zoom-region editors, each changed on one clip and left
// by taking another clip (then 取消 there), or by the toolbar's edit tool.
TEST_F(PanelLeaveShellTest, ARegionEditorLeftForAnotherClipKeepsItsEditAsOneStep)
{
    openNewProject();
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("green"), 320, 180));
    const QList<KFTrackMaterialView*> clips = timeline->mainTrackMaterialArray();
    ASSERT_EQ(clips.size(), 2);
    KFTrackMaterialView* a = clips[0];
    KFTrackMaterialView* b = clips[1];
    const VEMediaPtr media = a->materialModel()->media();
    auto* track = hub->bottomMainView()->trackMainView();
    // A zoom segment on each clip, left as the zoom tool made it.
    for (KFTrackMaterialView* clip : {a, b}) {
        clickClip(clip, QPoint(4, clip->height() / 2));
        // Half a second into the clip, so that the segment leaves the clip's left edge free for
        // the clicks that must pick the clip itself.
        track->setSeekTime(clip->materialModel()->mediaOriginTime() + 0.5);
        wt::click(tools()->zoomButton());
        ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeZoom);
        wt::click(hub->zoomView()->doneButton());
        ASSERT_EQ(clip->zoomViewArray().size(), 1);
    }
    ASSERT_NO_FATAL_FAILURE(saveAs("regions.pve"));
    // The whole array is kept as text, so a change to any value of the segment counts as an edit.
    const std::string zooms = media->toJson().at("zoomModelArray").dump();
    auto dragBy = [&](QWidget* box, QPoint from, QPoint by) {
        // Mapped once, before the press, because the box may move under the pointer during the
        // drag. The moves go in quarters: for -60 they are -15, -30, -45 and -60.
        const QPoint at = box->mapTo(window, from);
        wt::press(window, at);
        for (int i = 1; i <= 4; ++i)
            wt::moveTo(window, at + by * i / 4);
        wt::release(window, at + by);
    };
    auto segmentOf = [](KFTrackMaterialView* clip) {
        return clip->zoomViewArray()[0]->frame().center().toPoint();
    };
    // Its left edge lies before its zoom segment.
    auto clipOf = [](KFTrackMaterialView* clip) { return QPoint(4, clip->height() / 2); };
    auto use = [&](YZButton* tool, unsigned editor) {
        ASSERT_TRUE(tool->isEnabled());
        wt::click(tool);
        ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), editor);
    };

    // One row per editor, with the tool that opens it and the means to change it and tell the
    // change. Crop and mosaic need the clip picked, the zoom editor its segment. The rows' order
    // matters, as the cases refer to them by index.
    struct Editor {
        const char* name;
        YZButton* tool;
        unsigned kind;
        QPoint (*at)(KFTrackMaterialView*);  // where a click picks the clip for it
        std::function<void()> change;
        std::function<bool()> edited;
        KFEditSlotView* view;
        KFButton* done;
        KFButton* cancel;
    };
    KFTailorView* crop = hub->tailorView();
    KFMosaicView* mosaic = hub->mosaicView();
    KFZoomView* zoom = hub->zoomView();
    const Editor editors[] = {
        {"crop", tools()->tailorButton(), KFEditViewShowTypeTailor, clipOf,
         [&] {
             // Dragging the left edge inwards by a quarter of the picture's width brings the
             // crop's left to about 0.25, well past the 0.1 that counts as edited.
             KFCropBoxView* box = crop->cropBoxView();
             dragBy(box, QPoint(4, box->height() / 2), QPoint(int(crop->pictureSize().width() / 4), 0));
         },
         [&] { return media->originClipRect().left > 0.1f; }, crop, crop->doneButton(), crop->cancelButton()},
        {"mosaic", tools()->mosaicButton(), KFEditViewShowTypeMosaic, clipOf,
         [&] { wt::click(mosaic->addMosaicButton()); }, [&] { return !media->mosaicModelArray().isEmpty(); },
         mosaic, mosaic->doneButton(), mosaic->cancelButton()},
        {"zoom region", tools()->editButton(), KFEditViewShowTypeZoom, segmentOf,
         [&] {
             KFCropBoxView* box = zoom->cropBoxView();
             dragBy(box, box->rect().bottomRight() - QPoint(4, 4), QPoint(-60, 0));
         },
         [&] { return media->toJson().at("zoomModelArray").dump() != zooms; }, zoom, zoom->doneButton(),
         zoom->cancelButton()},
    };
    // The order must match the texts in ways, which are indexed by these values.
    enum Way { OtherClip, Done, Cancel, EditTool };
    struct Case {
        int editor;
        bool change;
        Way way;
    } cases[] = {
        {0, true, OtherClip}, {0, false, OtherClip}, {0, true, EditTool}, {0, true, Cancel}, {0, false, Done},
        {1, true, OtherClip}, {1, false, OtherClip}, {1, true, Cancel}, {1, false, Done},
        {2, true, OtherClip}, {2, false, OtherClip}, {2, true, Cancel}, {2, false, Done},
    };
    const char* ways[] = {"the other clip clicked, then 取消", "确定", "取消", "the edit tool, then 取消"};
    for (const Case& c : cases) {
        const Editor& e = editors[c.editor];
        SCOPED_TRACE(std::string(e.name) + (c.change ? ", changed, " : ", untouched, ") + ways[c.way]);
        const qsizetype steps = undos();
        clickClip(a, e.at(a));
        ASSERT_NO_FATAL_FAILURE(use(e.tool, e.kind));
        ASSERT_EQ(e.view->materialModel(), a->materialModel());
        if (c.change)
            e.change();
        // For an untouched case this also shows that the case before it left no edit behind.
        ASSERT_EQ(e.edited(), c.change);
        switch (c.way) {
        case OtherClip:
            // The editor stays open and moves on to the second clip. The 取消 that follows belongs
            // to that clip and must not take back the first one's edit.
            clickClip(b, e.at(b));
            ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), e.kind);
            ASSERT_EQ(e.view->materialModel(), b->materialModel());
            wt::click(e.cancel);
            break;
        case Done:
            wt::click(e.done);
            break;
        case Cancel:
            wt::click(e.cancel);
            break;
        case EditTool:
            // The crop editor gives way to the clip's page, so the 取消 below closes a page on which
            // nothing was changed.
            ASSERT_NO_FATAL_FAILURE(use(tools()->editButton(), KFEditViewShowTypeEdit));
            wt::click(hub->editMainView()->cancelButton());
            break;
        }
        QApplication::processEvents();
        // A step is expected for a change that was not cancelled: crop left by the edit tool gives
        // one, while 确定 on an untouched mosaic gives none.
        expectOneStepOrNothing(c.change && c.way != Cancel, steps, e.edited);
        ASSERT_FALSE(e.edited());
    }
}

// The project closed (its close question answered 否) or replaced by another
// one (Ctrl+O) while a clip page holds an edit: the next project starts with
// no panel open, and its own edits undo.
// The zoom tool on the clip whose page is open: the page is left before the
// tool adds its region, so the page's visit is one step (or none) without the
// region, and 取消 in the zoom editor leaves no region behind, undone or redone.
TEST_F(PanelLeaveShellTest, TheZoomToolLeavesThePageBeforeAddingItsRegion)
{
    openNewProject();
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    KFTrackMaterialView* main = rowClip("0");
    ASSERT_TRUE(main);
    ASSERT_NO_FATAL_FAILURE(saveAs("zoom-tool.pve"));
    const VEMediaPtr media = main->materialModel()->media();
    auto* track = hub->bottomMainView()->trackMainView();
    // Both parts must hold, so a region brought back by Ctrl+Shift+Z makes the redo check fail
    // even though the scale is 70 again.
    auto scaled70WithoutRegion = [&] { return std::abs(media->scale() - 0.7f) < 1e-4f && main->zoomViewArray().isEmpty(); };
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "70 typed into the page's scale" : "the page left as it was");
        const qsizetype steps = undos();
        ASSERT_NO_FATAL_FAILURE(openPanel(main));
        track->setSeekTime(main->materialModel()->mediaOriginTime() + 0.5);
        if (edited) {
            auto* page = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
            ASSERT_TRUE(page && page->isVisible());
            RDTextField* scale = page->scaleTextField();
            wt::click(scale, {5, 5});
            ASSERT_TRUE(scale->currentEditor());
            QTest::keyClick(scale->currentEditor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(scale->currentEditor(), QStringLiteral("70"));
            QTest::keyClick(scale->currentEditor(), Qt::Key_Return);
        }
        // This click ends the page's visit and opens the zoom editor, so the typed scale must
        // become a step of its own before the region exists.
        wt::click(tools()->zoomButton());
        ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeZoom);
        wt::click(hub->zoomView()->cancelButton());
        QApplication::processEvents();
        expectOneStepOrNothing(edited, steps, scaled70WithoutRegion);
        // Needed on its own: with the scale unedited the condition above is false anyway and would
        // not reveal a region left behind.
        EXPECT_TRUE(main->zoomViewArray().isEmpty());
    }
}

// Runs two rounds, closing and then replacing a project whose clip page holds an unsaved edit, and
// checks that neither the panel nor the old visit reaches the next project.
TEST_F(PanelLeaveShellTest, AProjectClosedOrReplacedWithAPanelOpenLeavesNoPanelOpen)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another project opened" : "closed, then a new project");
        openNewProject();
        add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
        add(KFMaterialTypePIPImage, rwtest::makeColorPicture(QStringLiteral("red"), 160, 120));
        ASSERT_NO_FATAL_FAILURE(saveAs("open.pve"));
        const QString file = KFProjectManager::sharedManager().projectFile();
        ASSERT_NO_FATAL_FAILURE(zoomTo70(rowClip("1")));

        // Must exist before the close or Ctrl+O below, since the question appears while that
        // action is under way. It answers the close question and no other modal.
        ModalAnswerer no([](QWidget* modal) {
            return modal->objectName() == QLatin1String("CloseWindow") && clickButtonTitled(QStringLiteral("否"))(modal);
        });
        AppDelegate* d = delegate();
        if (replaced) {
            KFFilePanels::setOpenRunner([&](QWidget*) { return QStringList{file}; });
            QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
            // The old project holds an unsaved edit, so waiting for an unchanged project keeps the
            // wait from ending on the old one.
            ASSERT_TRUE(QTest::qWaitFor([&] { return d->homeVC()->isOpenedFile() && !changed(); }, 30000));
            // The loading window gone, the window manager makes the main window active again.
            d->mainWC()->activateWindow();
        } else {
            window->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return d->initalContentWC()->isVisible(); }, 8000));
            QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        EXPECT_EQ(no.answered(), 1);
        // The fixture's pointers are taken again, since the window and its views may be different
        // objects for the next project.
        window = d->mainWC();
        hub = d->homeVC();
        timeline = hub->bottomMainView()->trackMainView()->contentView();
        EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeNone);
        EXPECT_NE(hub->editMainView()->parentWidget(), static_cast<QWidget*>(hub->sourceMainView()));

        // Counted first because the rounds differ: the reopened file brings its two clips along.
        const int clips = int(timeline->allMaterialViews().size());
        add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("green"), 320, 180));
        ASSERT_EQ(int(timeline->allMaterialViews().size()), clips + 1);
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(int(timeline->allMaterialViews().size()), clips) << "Ctrl+Z in the next project";
        // Restarts the shell by hand for the next round. The SetUp after the last round gives the
        // framework's own TearDown something to take down.
        TearDown();
        SetUp();
    }
}
