#include "HomeViewController.h"

#include "Dispatch.h"
#include "KFBottomMainView.h"
#include "KFEditMainView.h"
#include "KFEditViewManager.h"
#include "KFFilePanels.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "RecentProjects.h"
#include "KFProjectOperations.h"
#include "KFRegionEditors.h"
#include "KFSplitView.h"
#include "KFTextField.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "KFVideoMainView.h"
#include "BottomToolView.h"
#include "KFCropTextView.h"
#include "TextStyleView.h"
#include "MainTitleView.h"
#include "ProjectMark.h"
#include "SourceMainView.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "ViewFrame.h"

#include <QApplication>
#include <QFileInfo>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
const QString kDefaultProjectName = QStringLiteral("视频剪辑项目_1");

KFTrackMaterialModelPtr modelOf(const Notification& n)
{
    return n.userInfo.value(QStringLiteral("materialModel")).value<KFTrackMaterialModelPtr>();
}
// A value typed into a page's field and not yet confirmed counts as the user
// sees it: each field still being edited takes it as Return would.
void takeTypedValue()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (KFTextFieldBase* field : top->findChildren<KFTextFieldBase*>())
            if (field->isEditing() && field->isVisible())
                field->commitEditing();
    }
}

} // namespace

HomeViewController::HomeViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HomeViewController"));
    buildViews();

    // When the view has loaded: colours, split-view limits, the preview host
    // and the notifications.
    ViewFrame::setBackgroundColor(m_horizontalSplitView, Qt::black);
    ViewFrame::setBackgroundColor(m_verticalSplitView, Qt::black);
    ViewFrame::setBackgroundColor(m_sourceMainView, QColor(33, 30, 30));
    ViewFrame::setBackgroundColor(m_videoAreaView, QColor(33, 30, 30));
    for (KFSplitView* s : {m_verticalSplitView, m_horizontalSplitView}) {
        s->constrainMinCoordinate = [this](KFSplitView* v, int i) {
            return splitViewConstrainMinCoordinate(v, i);
        };
        s->constrainMaxCoordinate = [this](KFSplitView* v, int i) {
            return splitViewConstrainMaxCoordinate(v, i);
        };
    }
    VEMediaManager::shareVirualVideo().setSetupSupperView(m_middleView);
    // A new main window has no edit view open, whatever the one before it had.
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    initNotification();
    // The changed mark compares what the timeline would save with the last save;
    // before a question it first takes the value a page field shows, and ends a drag
    // on the timeline where the pointer is (a save or a quit reached by its keys while
    // the button is held writes what the timeline shows, with its undo).
    ProjectMark::shared().setSource(
        this, [this] { return m_bottomMainView->trackMainView()->markState(); },
        [this] {
            takeTypedValue();
            m_bottomMainView->trackContent()->finishGesture();
        });
    connect(&ProjectMark::shared(), &ProjectMark::modelSettled, this, &HomeViewController::markSettled);
    // The draft is due a short time after the first change it does not hold, whatever
    // the ten-second round says: the round alone would write it up to twenty seconds
    // late (a round just missed, then one spent waiting for the mark).
    m_draftDue = new QTimer(this);
    m_draftDue->setSingleShot(true);
    connect(m_draftDue, &QTimer::timeout, this, &HomeViewController::draftTimerFired);
    connect(&ProjectMark::shared(), &ProjectMark::hinted, this, [this] {
        if (m_draftTimer && !m_draftDue->isActive() && !m_draftWaiting)
            m_draftDue->start(KFDraftDueMs);
    });
}

HomeViewController::~HomeViewController()
{
    stopDraftTimer();
    // The slot views are kept by the hub, shown or not.
    for (QWidget* w : std::initializer_list<QWidget*>{m_editMainView, m_tailorView, m_zoomView, m_mosaicView}) {
        if (w && !w->parent())
            delete w;
    }
    if (m_closeWindowc)
        delete m_closeWindowc;
    delete m_closeViewController;
}

void HomeViewController::buildViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleView = new MainTitleView(this);
    m_titleView->setFixedHeight(MainTitleView::kHeight);
    layout->addWidget(m_titleView);

    m_verticalSplitView = new KFSplitView(Qt::Vertical, this);
    m_verticalSplitView->setObjectName(QStringLiteral("verticalSplitView"));
    m_horizontalSplitView = new KFSplitView(Qt::Horizontal);
    m_horizontalSplitView->setObjectName(QStringLiteral("horizontalSplitView"));

    m_sourceMainView = new SourceMainView;
    m_sourceMainView->installEventFilter(this);
    m_videoAreaView = new QWidget;
    auto* areaLayout = new QVBoxLayout(m_videoAreaView);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_middleView = new QWidget;
    auto* middleLayout = new QVBoxLayout(m_middleView);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    m_videoMainView = new KFVideoMainView;
    middleLayout->addWidget(m_videoMainView);
    areaLayout->addWidget(m_middleView);

    m_horizontalSplitView->addWidget(m_sourceMainView);
    m_horizontalSplitView->addWidget(m_videoAreaView);
    m_bottomMainView = new KFBottomMainView;
    m_verticalSplitView->addWidget(m_horizontalSplitView);
    m_verticalSplitView->addWidget(m_bottomMainView);
    for (KFSplitView* s : {m_verticalSplitView, m_horizontalSplitView}) {
        for (int i = 0; i < s->count(); ++i)
            s->setStretchFactor(i, 1);
    }
    layout->addWidget(m_verticalSplitView, 1);
    // A divider the user moved stays where it was put.
    connect(m_verticalSplitView, &QSplitter::splitterMoved, this, [this] { m_verticalSplitMoved = true; });
    connect(m_horizontalSplitView, &QSplitter::splitterMoved, this, [this] { m_horizontalSplitMoved = true; });
}

void HomeViewController::initNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("MenuFileOpenProjectNotification"),
                   [this](const Notification&) { fileOpenProjectNotification(); });
    nc.addObserver(this, QStringLiteral("videoConfigView"), [this](const Notification& n) { showSetUp(n); });
    nc.addObserver(this, QStringLiteral("ShowTextSetsNotification"),
                   [this](const Notification& n) { showTextSetsNotification(n); });
    nc.addObserver(this, QStringLiteral("TailorViewShowNotification"),
                   [this](const Notification& n) { tailorViewShowNotification(n); });
    nc.addObserver(this, QStringLiteral("ZoomViewShowNotification"),
                   [this](const Notification& n) { zoomViewShowNotification(n); });
    nc.addObserver(this, QStringLiteral("MosaicViewShowNotification"),
                   [this](const Notification& n) { mosaicViewShowNotification(n); });
    nc.addObserver(this, QStringLiteral("RemoveVideoConfig"),
                   [this](const Notification&) { removeVideoConfig(); });
}

// ---- slot views -----------------------------------------------------------------------

KFEditMainView* HomeViewController::editMainView()
{
    if (!m_editMainView)
        m_editMainView = new KFEditMainView(m_sourceMainView->rect());
    return m_editMainView;
}

KFTailorView* HomeViewController::tailorView()
{
    if (!m_tailorView)
        m_tailorView = new KFTailorView(m_sourceMainView->rect());
    return m_tailorView;
}

KFZoomView* HomeViewController::zoomView()
{
    if (!m_zoomView)
        m_zoomView = new KFZoomView(m_sourceMainView->rect());
    return m_zoomView;
}

KFMosaicView* HomeViewController::mosaicView()
{
    if (!m_mosaicView)
        m_mosaicView = new KFMosaicView(m_sourceMainView->rect());
    return m_mosaicView;
}

// ---- split views -------------------------------------------------------------------------

double HomeViewController::splitViewConstrainMinCoordinate(KFSplitView* split, int dividerIndex) const
{
    if (split == m_verticalSplitView) {
        if (dividerIndex == 0)
            return 316;
        if (dividerIndex == 1)
            return 415;
    } else if (split == m_horizontalSplitView) {
        if (dividerIndex == 0)
            return 570;
        if (dividerIndex == 1)
            return 500;
    }
    return 0;
}

double HomeViewController::splitViewConstrainMaxCoordinate(KFSplitView* split, int dividerIndex) const
{
    const double h = height();
    const double w = width();
    if (split == m_verticalSplitView && (dividerIndex == 0 || dividerIndex == 1))
        return h - 316;
    if (split == m_horizontalSplitView && (dividerIndex == 0 || dividerIndex == 1))
        return w - 500;
    return 0;
}

int HomeViewController::editPanelHeight()
{
    // The edit panel's text page starts 20 points down and leaves 70 below for the
    // panel's buttons; its tabs take 45 and the style rows their height.
    return 20 + 45 + TextStyleView::kContentHeight + 70;
}

int HomeViewController::timelineRowsHeight(bool tallThirdRow)
{
    // The tool bar, the ruler, a tall main row, a tall picture-in-picture row, the third
    // row and the canvas's scroll bar.
    return BottomToolView::kHeight + 30 +
           int(2 * (KFTrackContent::kTallRow + KFTrackContent::kRowGap) +
               (tallThirdRow ? KFTrackContent::kTallRow : KFTrackContent::kShortRow)) +
           12;
}

void HomeViewController::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (width() <= 0 || height() <= 0)
        return;
    // Until the user moves a divider, every size of the window (the first, then a
    // window manager's maximising) shares the space afresh: the library and the preview
    // share the upper part, the timeline takes the lower part.
    const int splitH = height() - MainTitleView::kHeight;
    if (!m_verticalSplitMoved) {
        int top = std::clamp(int(height() * 0.56), 316, std::max(316, height() - 316));
        // On a small screen the timeline keeps its first three rows whole and the upper
        // part the height the edit panels need (both fit from a 1366 x 768 screen on);
        // a tall third row too where the panels leave room for it.
        const int mostWithTallRows = splitH - timelineRowsHeight(true);
        const int most = mostWithTallRows >= editPanelHeight() ? mostWithTallRows : splitH - timelineRowsHeight();
        top = most >= editPanelHeight() ? std::clamp(top, editPanelHeight(), most)
                                        : std::min(top, std::max(most, splitH / 2));
        m_verticalSplitView->setSizes({top, std::max(0, splitH - top)});
    }
    if (!m_horizontalSplitMoved) {
        const int left = std::clamp(int(width() * 0.45), 570, std::max(570, width() - 500));
        m_horizontalSplitView->setSizes({left, std::max(0, width() - left)});
    }
}

bool HomeViewController::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_sourceMainView && e->type() == QEvent::Resize) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_editMainView, m_tailorView, m_zoomView, m_mosaicView}) {
            if (w && w->parentWidget() == m_sourceMainView)
                w->setGeometry(m_sourceMainView->rect());
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- edit-view slot -------------------------------------------------------------------------

KFEditSlotView* HomeViewController::openEditView() const
{
    switch (KFEditViewManager::sharedManager().editViewShowType()) {
    case KFEditViewShowTypeEdit:
    case KFEditViewShowTypeText:
        return m_editMainView;
    case KFEditViewShowTypeTailor:
        return m_tailorView;
    case KFEditViewShowTypeZoom:
        return m_zoomView;
    case KFEditViewShowTypeMosaic:
        return m_mosaicView;
    default:
        return nullptr;
    }
}

void HomeViewController::closeOtherEditView(unsigned keep, const KFTrackMaterialModelPtr& next)
{
    KFEditSlotView* open = openEditView();
    if (!open)
        return;
    auto isPanel = [](unsigned t) { return t == KFEditViewShowTypeEdit || t == KFEditViewShowTypeText; };
    const unsigned shown = KFEditViewManager::sharedManager().editViewShowType();
    const bool stays = shown == keep || (isPanel(shown) && isPanel(keep));
    // A value typed and not yet confirmed is part of the visit that ends: a
    // tool reached by its key leaves no click outside the field to take it.
    takeTypedValue();
    // Before the preview shows `next`: an editor's leaving shows the timeline again.
    open->leaveFor(stays ? next : nullptr);
}

void HomeViewController::dismissEditView()
{
    for (KFEditSlotView* v : std::initializer_list<KFEditSlotView*>{m_editMainView, m_tailorView, m_zoomView,
                                                                    m_mosaicView}) {
        if (v && v->parentWidget() == m_sourceMainView)
            v->dismiss();
    }
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
}

void HomeViewController::addToSlot(QWidget* view)
{
    if (view->parentWidget() != m_sourceMainView)
        view->setParent(m_sourceMainView);
    view->setGeometry(m_sourceMainView->rect());
    view->show();
    view->raise();
}

void HomeViewController::showSetUp(const Notification& n)
{
    auto* clip = qobject_cast<KFTrackMaterialView*>(
        n.userInfo.value(QStringLiteral("materialView")).value<QObject*>());
    if (!clip || !clip->materialModel())
        return;
    const KFTrackMaterialModelPtr model = clip->materialModel();
    closeOtherEditView(KFEditViewShowTypeEdit, model);
    KFEditMainView* panel = editMainView();
    addToSlot(panel);
    panel->setMaterialType(unsigned(model->materialType()),
                           model->hasAudioTrack() || model->materialType() == KFMaterialTypeAudio);
    if (clip->transitionSelected() != 0.0)  // a NaN counts as selected too
        panel->setMaterialType(9);
    // Open before the clip is bound: the pages hear the preview's report of the
    // clip's place, answering the binding, only while the panel is open.
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeEdit);
    panel->setMaterialModel(model);
}

void HomeViewController::showTextSetsNotification(const Notification& n)
{
    const KFTrackMaterialModelPtr model = modelOf(n);
    if (!model)
        return;
    closeOtherEditView(KFEditViewShowTypeText, model);
    KFEditMainView* panel = editMainView();
    addToSlot(panel);
    panel->setMaterialType(7);
    panel->configText(model);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeText);
}

void HomeViewController::tailorViewShowNotification(const Notification& n)
{
    const KFTrackMaterialModelPtr model = modelOf(n);
    if (!model)
        return;
    m_videoMainView->contentView()->hiddenCropBox();
    closeOtherEditView(KFEditViewShowTypeTailor, model);
    m_videoMainView->tailorViewShowNotification(n);
    KFTailorView* editor = tailorView();
    editor->setSeekTime(n.userInfo.value(QStringLiteral("seekTime")).toDouble());
    editor->setMaterialModel(model);
    addToSlot(editor);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeTailor);
}

void HomeViewController::zoomViewShowNotification(const Notification& n)
{
    const KFTrackMaterialModelPtr model = modelOf(n);
    if (!model)
        return;
    m_videoMainView->contentView()->hiddenCropBox();
    closeOtherEditView(KFEditViewShowTypeZoom, model);
    m_videoMainView->zoomViewShowNotification(n);
    KFZoomView* editor = zoomView();
    editor->setSeekTime(n.userInfo.value(QStringLiteral("seekTime")).toDouble());
    editor->setMaterialModel(model);
    addToSlot(editor);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeZoom);
}

void HomeViewController::mosaicViewShowNotification(const Notification& n)
{
    const KFTrackMaterialModelPtr model = modelOf(n);
    if (!model)
        return;
    m_videoMainView->contentView()->hiddenCropBox();
    closeOtherEditView(KFEditViewShowTypeMosaic, model);
    m_videoMainView->mosaicViewShowNotification(n);
    KFMosaicView* editor = mosaicView();
    editor->setSeekTime(n.userInfo.value(QStringLiteral("seekTime")).toDouble());
    editor->setMaterialModel(model);
    addToSlot(editor);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeMosaic);
}

void HomeViewController::removeVideoConfig()
{
    if (KFEditSlotView* open = openEditView()) {
        takeTypedValue();
        open->leaveFor(nullptr);
    }
}

// ---- opening a project ------------------------------------------------------------------------

void HomeViewController::tearDownPreviewComposition()
{
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    if (VE_COMPOSITION h = vv.hVirualVideo()) {
        vv.removeAllScene();
        rdVEClearCaptions(h);
        vv.virtualVideoDestory();
    }
    vv.setHVirualVideo(nullptr);
    vv.setDisplayRatio(0.0);
}

void HomeViewController::fileOpenProjectNotification()
{
    dismissEditView();
    tearDownPreviewComposition();
    m_isShowOpenProgress = true;
    if (parentWidget() && QApplication::activeWindow() == window())
        showOpenProgressWindow();
}

void HomeViewController::windowDidBecomeKey()
{
    // Activation is asynchronous on this platform: a main window built and
    // activated together with the open notification becomes active only
    // later, so the pending loading window is shown then.
    if (!m_isShowOpenProgress)
        return;
    QPointer<HomeViewController> self(this);
    dispatch::mainAsync([self] {
        if (self && self->m_isShowOpenProgress && QApplication::activeWindow() == self->window())
            self->showOpenProgressWindow();
    }, this);
}

void HomeViewController::showOpenProgressWindow()
{
    if (!m_isShowOpenProgress)
        return;
    m_isShowOpenProgress = false;
    m_wasOpenedBeforeLoad = m_isOpenedFile;
    m_isOpenedFile = false;
    KFProjectOperations* ops = KFProjectOperations::shared();
    if (!ops)
        return;
    QPointer<HomeViewController> self(this);
    ops->runOpenProgress(
        window(), [self] { if (self) self->openProgressCompleted(); },
        [self] { if (self) self->openProgressCanceled(); });
}

void HomeViewController::openProgressCompleted()
{
    auto& pm = KFProjectManager::sharedManager();
    const QString file = pm.projectFile();
    m_titleView->setTitleString(QFileInfo(file).fileName());
    KFProjectOperations* ops = KFProjectOperations::shared();
    m_restoredDraft = false;
    if (!file.isEmpty() && ops && file == ops->draftFilePath()) {
        // A restored draft is the work of the project it names, and opens as that
        // project: its title, and its saves going to its file. A draft of an untitled
        // project has none: its next save asks for one.
        const QString owner = KFProjectSaving::draftOwner(file);
        pm.setProjectFile(owner);
        m_titleView->setTitleString(owner.isEmpty() ? QString() : QFileInfo(owner).fileName());
        m_restoredDraft = true;
    } else if (!file.isEmpty()) {
        RecentProjects::add(file);
    }
    m_videoMainView->contentView()->createTrackVirualVideo();
    m_videoMainView->toolView()->setAspectRationString(pm.aspectRationString());
    m_bottomMainView->refreshBottomView();
    m_isOpenedFile = true;
    // A restored draft is work no file holds: marked changed, in the title as in the
    // quit question (the timeline's refresh above cleared the mark).
    if (m_restoredDraft) {
        ProjectMark::shared().forgetSaved();
        m_bottomMainView->trackContent()->markNoSavedState();
    } else {
        ProjectMark::shared().takeNowAsSaved();
    }
    if (ops)
        ops->prepareDraft(m_bottomMainView->itemCount());
}

void HomeViewController::openProgressCanceled()
{
    m_isShowOpenProgress = false;
    // A cancelled open puts the project from before it back. When that
    // project is still on the timeline, its preview is built again and its
    // draft keeps being written.
    if (m_wasOpenedBeforeLoad) {
        m_videoMainView->contentView()->createTrackVirualVideo();
        m_isOpenedFile = true;
    }
}

// ---- closing ----------------------------------------------------------------------------------

void HomeViewController::closeApplication(std::function<void()> closed)
{
    if (m_closeWindowc || m_savePanelOpen)
        return;  // the question is already asked
    m_afterClose = std::move(closed);
    // A restored draft no file holds is unsaved work too, changed or not.
    if (!hasUnsavedWork()) {
        closeMainWindow();
        return;
    }
    auto* controller = new CloseViewController;
    controller->mDelegate = this;
    auto* dialog = new CloseWindowController;
    dialog->setObjectName(QStringLiteral("CloseWindow"));
    m_closeViewController = controller;
    m_closeWindowc = dialog;
    dialog->setContentViewController(controller);
    dialog->exec();
    // The dialog may already be gone (closePopupWindows during the run).
    if (m_closeWindowc == dialog)
        m_closeWindowc = nullptr;
    delete dialog;
    if (m_closeViewController == controller)
        m_closeViewController = nullptr;
    delete controller;
    // Kept open (取消, a save that failed): what was to follow the close is off.
    if (!m_savePanelOpen)
        m_afterClose = nullptr;
}

bool HomeViewController::saveByNotification()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    // The timeline makes what it wrote the saved state; a failed write keeps
    // the mark (and has told the user).
    return !ProjectMark::shared().changed();
}

bool HomeViewController::saveProjectTo(const QString& path)
{
    auto& pm = KFProjectManager::sharedManager();
    const QString before = pm.projectFile();
    const quint64 saves = ProjectMark::shared().savesTaken();
    pm.setProjectFile(path);
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    if (ProjectMark::shared().savesTaken() != saves) {
        RecentProjects::add(path);
        return true;
    }
    pm.setProjectFile(before);
    m_titleView->setTitleString(before.isEmpty() ? QString() : QFileInfo(before).fileName());
    return false;
}

void HomeViewController::closeViewControllerDoneClicked(CloseViewController*, KFButton*)
{
    if (KFProjectManager::sharedManager().projectFile().isEmpty()) {
        showSavePanel();
        return;
    }
    if (saveByNotification())
        closeMainWindow();
}

void HomeViewController::closeViewControllerDenyClicked(CloseViewController*, KFButton*)
{
    closeMainWindow();
}

void HomeViewController::showSavePanel()
{
    QPointer<HomeViewController> self(this);
    m_savePanelOpen = true;
    KFFilePanels::beginSaveSheet(window(), kDefaultProjectName, QStringLiteral("pve"),
                                 [self](const QString& path) {
                                     if (!self)
                                         return;
                                     self->m_savePanelOpen = false;
                                     if (path.isEmpty()) {
                                         self->m_afterClose = nullptr;
                                         return;
                                     }
                                     if (self->saveProjectTo(path))
                                         self->closeMainWindow();
                                     else
                                         self->m_afterClose = nullptr;
                                 });
}

void HomeViewController::closeMainWindow()
{
    dismissEditView();
    if (KFProjectOperations* ops = KFProjectOperations::shared())
        ops->clearProjectData();
    m_isOpenedFile = false;
    QWidget* win = parentWidget() ? window() : nullptr;
    if (win) {
        NotificationCenter::defaultCenter().post(QStringLiteral("MenuStopNotification"));
        tearDownPreviewComposition();
    }
    // The start window is shown before the main window goes, so that the
    // application never stands without a window in between (it would quit).
    if (m_initalWindow)
        m_initalWindow->show();
    if (win) {
        m_closingWindow = true;
        win->close();
        m_closingWindow = false;
        win->hide();
    }
    if (m_initalWindow) {
        m_initalWindow->raise();
        m_initalWindow->activateWindow();
    }
    if (auto then = std::exchange(m_afterClose, nullptr))
        then();
}

void HomeViewController::closePopupWindows()
{
    if (m_closeWindowc) {
        CloseWindowController* dialog = m_closeWindowc;
        m_closeWindowc = nullptr;
        dialog->done(CloseWindowController::ResultClosed);
        dialog->hide();
    }
    m_bottomMainView->closePopupWindows();
}

// ---- appearing and the draft --------------------------------------------------------------------

void HomeViewController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    startDraftTimer();
    auto& pm = KFProjectManager::sharedManager();
    if (pm.projectFile().isEmpty()) {
        m_isOpenedFile = true;
        // A restored draft has no file either, but it is work no file holds: it keeps its mark.
        if (!m_restoredDraft)
            ProjectMark::shared().takeNowAsSaved();
        // A new project shows its picture's shape at once, as an opened one does.
        if (!m_isShowOpenProgress) {
            m_videoMainView->contentView()->createTrackVirualVideo();
            m_videoMainView->toolView()->setAspectRationString(pm.aspectRationString());
        }
    }
}

void HomeViewController::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (!e->spontaneous())
        stopDraftTimer();
}

void HomeViewController::startDraftTimer()
{
    if (m_draftTimer)
        return;
    QPointer<HomeViewController> self(this);
    m_draftTimer = dispatch::Timer::schedule(
        this, KFDraftAutosaveIntervalMs, true,
        [self] {
            if (self)
                self->draftTimerFired();
        },
        true);
}

void HomeViewController::draftTimerFired()
{
    // Just after an edit the changed mark is about to read every item: the draft
    // waits for the record it forms rather than reading them again. Still unsettled
    // when the draft is due again (steady work), it reads them itself.
    const ProjectMark& mark = ProjectMark::shared();
    if (!m_draftWaiting && mark.hasSource() && !mark.settled()) {
        m_draftWaiting = true;
        m_draftDue->start(KFDraftDueMs);
        return;
    }
    writeDueDraft();
}

void HomeViewController::writeDueDraft()
{
    m_draftWaiting = false;
    m_draftDue->stop();
    // Mid-drag the timeline holds no state of the project's: the draft is due again
    // soon after, not at the next round.
    if (!autosaveDraftInBackground() && m_isOpenedFile && m_draftTimer
        && m_bottomMainView->trackContent()->gestureUnderway())
        m_draftDue->start(KFDraftDueMs / 4);
}

void HomeViewController::markSettled()
{
    if (m_draftWaiting && m_draftTimer)
        writeDueDraft();
}

void HomeViewController::stopDraftTimer()
{
    m_draftWaiting = false;
    if (m_draftDue)
        m_draftDue->stop();
    if (!m_draftTimer)
        return;
    m_draftTimer->stop();
    m_draftTimer->deleteLater();
    m_draftTimer = nullptr;
}

bool HomeViewController::draftOfEmptyTimelineSettled()
{
    // The timeline's own rows: building the items only to see whether there are any
    // would walk every clip view once more.
    if (!m_bottomMainView->trackContent()->materialViewDic().isEmpty())
        return false;
    // Emptied, the timeline must not leave the draft of the work before it, which a
    // restart would offer and so bring back what was deleted; a draft restored opens
    // untitled, so an empty one would give nothing a new project does not.
    if (KFProjectOperations* ops = KFProjectOperations::shared(); ops && !ops->draftFilePath().isEmpty())
        ops->deleteDraftFile();
    return true;
}

void HomeViewController::autosaveDraft()
{
    if (!m_isOpenedFile || draftOfEmptyTimelineSettled())
        return;
    draftWritten(m_bottomMainView->savePVEToDraft());
}

bool HomeViewController::autosaveDraftInBackground()
{
    // Mid-drag the timeline shows a state the project does not hold: written once it is over.
    if (!m_isOpenedFile || draftOfEmptyTimelineSettled() || m_bottomMainView->trackContent()->gestureUnderway())
        return false;
    QPointer<HomeViewController> self(this);
    m_bottomMainView->savePVEToDraftInBackground(
        [self](bool ok) {
            if (self)
                self->draftWritten(ok);
        },
        this);
    return true;
}

void HomeViewController::draftWritten(bool ok)
{
    if (ok) {
        m_draftFailing = false;
        m_titleView->updateSaveDraftTime();
    } else if (!m_draftFailing) {
        // Said once when the writes start failing (full disk, folder gone); the
        // next write that succeeds says so again.
        m_draftFailing = true;
        m_titleView->showSaveDraftFailure();
    }
}

bool HomeViewController::hasUnsavedWork() const
{
    const auto& pm = KFProjectManager::sharedManager();
    if (ProjectMark::shared().answerNow())
        return true;
    return pm.projectFile().isEmpty() && !m_bottomMainView->materialViewDic().isEmpty();
}
