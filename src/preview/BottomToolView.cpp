/*
 * Builds the toolbar row and turns button clicks and menu notifications into calls on the
 * delegate. Both routes end in the same action methods, told apart by BottomToolSender: a button's
 * click carries the button, a menu command carries the notification. Those methods check the
 * window, and some also check whether the tool is offered or which edit view is open; several ask
 * an open editor to leave before the delegate hears of the command. Undo and redo go through the
 * shared undo manager instead, whose callback updates the buttons, announces the new state and
 * passes the record to the delegate.
 */
#include "BottomToolView.h"

#include "KFEditViewManager.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "KFTrackUndoManager.h"
#include "PreviewResources.h"
#include "ViewFrame.h"
#include "YZButton.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>

namespace {
const QString kRemoveVideoConfig = QStringLiteral("RemoveVideoConfig");

// Read afresh at each check, since the value belongs to a shared manager and not to one toolbar.
unsigned editView()
{
    return KFEditViewManager::sharedManager().editViewShowType();
}

// The menu's undo and redo entries follow the buttons through this report.
void announceUndoState(bool canUndo, bool canRedo)
{
    // Each toolbar observes this name as well, so the buttons of other toolbars follow along with
    // those of the one that posts.
    NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                             {{QStringLiteral("undoStatus"), canUndo},
                                              {QStringLiteral("redoStatus"), canRedo}});
}
} // namespace

BottomToolView::BottomToolView(QWidget* parent)
    : QWidget(parent)
{
    // Runs before the buttons and the export icon ask for their images by name.
    preview::initResources();
    ViewFrame::setBackgroundColor(this, QColor(40, 40, 40));

    m_undoButton = makeButton(QStringLiteral("tool_undo"), QStringLiteral("撤销(Ctrl+Z)"));
    m_redoButton = makeButton(QStringLiteral("tool_redo"), QStringLiteral("恢复(Ctrl+Shift+Z)"));
    m_deleteButton = makeButton(QStringLiteral("tool_delete"), QStringLiteral("删除(Del)"));
    m_editButton = makeButton(QStringLiteral("tool_edit"), QStringLiteral("编辑(Ctrl+E)"));
    m_segmentationButton = makeButton(QStringLiteral("tool_split"), QStringLiteral("分割(Ctrl+B)"));
    m_tailorButton = makeButton(QStringLiteral("tool_crop"), QStringLiteral("裁剪(Alt+C)"));
    m_zoomButton = makeButton(QStringLiteral("tool_zoom"), QString());
    m_mosaicButton = makeButton(QStringLiteral("tool_mosaic"), QString());
    m_freezeFrameButton = makeButton(QStringLiteral("tool_freeze"), QStringLiteral("冻结帧(Ctrl+F)"));
    m_adaptScaleButton = makeButton(QStringLiteral("tool_fit"), QStringLiteral("缩放以适应时间线"));
    m_minishButton = makeButton(QStringLiteral("tool_minus"), QStringLiteral("缩小"));
    m_amplificationButton = makeButton(QStringLiteral("tool_plus"), QStringLiteral("放大"));
    m_sliderSize = VideoSlider::fromLayout(this);
    m_sliderSize->setFixedSize(110, 16);
    m_exportBgView = new QWidget(this);
    // The style sheet selects by this name, which keeps the blue background off the icon and title
    // inside the box.
    m_exportBgView->setObjectName(QStringLiteral("exportBgView"));
    m_exportBgView->setFixedSize(72, 28);
    m_exportBgView->setAttribute(Qt::WA_StyledBackground);
    m_exportBgView->setStyleSheet(QStringLiteral("#exportBgView { background: rgb(37, 135, 255); border-radius: 3px; }"));
    // Needs the box's fixed size, from which it works out where the icon goes.
    initExportView();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    for (YZButton* b : {m_undoButton, m_redoButton})
        row->addWidget(b);
    row->addSpacing(14);
    for (YZButton* b : {m_deleteButton, m_editButton, m_segmentationButton, m_freezeFrameButton, m_tailorButton,
                        m_zoomButton, m_mosaicButton})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(m_adaptScaleButton);
    row->addWidget(m_minishButton);
    row->addWidget(m_sliderSize);
    row->addWidget(m_amplificationButton);
    row->addSpacing(14);
    row->addWidget(m_exportBgView);

    showUndoState(false, false);
    // No tool is offered until setEnableArray() names it.
    for (int code = BottomToolItemTypeDelete; code <= BottomToolItemTypeFreezeFrame; ++code)
        toolButton(code)->setCustomEnabel(false);

    m_sliderSize->pDelegate = this;
    // The slider's values run from 0 to 100, while the percentage() that the scale actions step is
    // kept between 0 and 1.
    m_sliderSize->setMinValue(0);
    m_sliderSize->setMaxValue(100);
    m_sliderSize->setHighlighted(true);

    // Wires a button to an action. The rollback holds m_inClick true while the action runs, so
    // that isKeyWindow() accepts a click in a window that is not active yet, and then puts the
    // former value back.
    auto on = [this](YZButton* b, void (BottomToolView::*action)(const BottomToolSender&)) {
        connect(b, &QPushButton::clicked, this, [this, b, action] {
            const QScopedValueRollback click(m_inClick, true);
            (this->*action)(BottomToolSender{b, nullptr});
        });
    };
    // Undo and redo are connected directly: they take no sender and do not ask isKeyWindow(), so
    // they need no m_inClick.
    connect(m_undoButton, &QPushButton::clicked, this, [this] { undoAction(); });
    connect(m_redoButton, &QPushButton::clicked, this, [this] { redoAction(); });
    on(m_deleteButton, &BottomToolView::deleteAction);
    on(m_editButton, &BottomToolView::editAction);
    on(m_segmentationButton, &BottomToolView::segmentationAction);
    on(m_tailorButton, &BottomToolView::tailoringAction);
    on(m_zoomButton, &BottomToolView::scaleAction);
    on(m_mosaicButton, &BottomToolView::mosaicAction);
    on(m_freezeFrameButton, &BottomToolView::freezeFrameAction);
    on(m_adaptScaleButton, &BottomToolView::adapteScaleAction);
    on(m_minishButton, &BottomToolView::scaleDownAction);
    on(m_amplificationButton, &BottomToolView::scaleUpAction);

    auto& nc = NotificationCenter::defaultCenter();
    // Undo state also changes without these buttons being used, so the toolbar follows the
    // announcement. A missing entry reads as false and dims its button.
    nc.addObserver(this, QStringLiteral("UndoRedoStateChangedNotification"), [this](const Notification& n) {
        showUndoState(n.userInfo.value(QStringLiteral("undoStatus")).toBool(),
                      n.userInfo.value(QStringLiteral("redoStatus")).toBool());
    });
    // The menu's undo and redo are the buttons' own: a button that could not be
    // clicked ignores them too.
    nc.addObserver(this, QStringLiteral("MenuUndoNotification"), [this](const Notification&) {
        if (isKeyWindow() && m_undoButton->isEnabled())
            undoAction();
    });
    nc.addObserver(this, QStringLiteral("MenuRedoNotification"), [this](const Notification&) {
        if (isKeyWindow() && m_redoButton->isEnabled())
            redoAction();
    });
    // Export is listed here but has no connection among the buttons above: its box is a plain
    // widget whose presses arrive in mousePressEvent().
    const std::pair<const char*, void (BottomToolView::*)(const BottomToolSender&)> menu[] = {
        {"MenuDeleteNotification", &BottomToolView::deleteAction},
        {"MenuEditNotification", &BottomToolView::editAction},
        {"MenuSegmentNotification", &BottomToolView::segmentationAction},
        {"MenuTailorNotification", &BottomToolView::tailoringAction},
        {"MenuZoomNotification", &BottomToolView::scaleAction},
        {"MenuMosaicNotification", &BottomToolView::mosaicAction},
        {"MenuFrameFreezeNotification", &BottomToolView::freezeFrameAction},
        {"MenuAdaptScaleNotification", &BottomToolView::adapteScaleAction},
        {"MenuScaleDownNotification", &BottomToolView::scaleDownAction},
        {"MenuScaleUpNotification", &BottomToolView::scaleUpAction},
        {"MenuExportFileNotification", &BottomToolView::exportAction},
    };
    for (const auto& [name, action] : menu) {
        // The capture action = action copies the member pointer; before C++20 a structured binding
        // cannot be captured by its plain name. The sender points at the notification of this one
        // call, so an action must not keep it for later.
        nc.addObserver(this, QString::fromLatin1(name), [this, action = action](const Notification& n) {
            (this->*action)(BottomToolSender{nullptr, &n});
        });
    }
}

YZButton* BottomToolView::makeButton(const QString& image, const QString& explain)
{
    auto* b = new YZButton(this);
    b->setFixedSize(28, 28);
    // One name stands for two images: tool_undo asks for tool_undo_01 and tool_undo_select, so a
    // new tool needs both.
    b->changeImage(image + QStringLiteral("_01"), image + QStringLiteral("_select"));
    b->setExplainString(explain);
    return b;
}

void BottomToolView::initExportView()
{
    m_exportImageView = new QLabel(m_exportBgView);
    m_exportImageView->setPixmap(QPixmap::fromImage(kf::imageNamed(QStringLiteral("export_white"))));
    m_exportImageView->setScaledContents(true);
    // In a box 28 high the 20-pixel icon sits at y = 4; the title then starts at x = 29, y = 6.
    m_exportImageView->setGeometry(9, (m_exportBgView->height() - 20) / 2, 20, 20);
    // The icon and the title let presses through to the box, which passes them up to this view's
    // mousePressEvent().
    m_exportImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_exportTitleLabel = KFLabel::labelWithString(QStringLiteral("导出"), m_exportBgView);
    m_exportTitleLabel->setTextColor(Qt::white);
    QFont f = m_exportTitleLabel->font();
    f.setPixelSize(12);
    m_exportTitleLabel->setFont(f);
    m_exportTitleLabel->setGeometry(9 + 20, m_exportImageView->y() + 2, 30, 16);
    m_exportTitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Maps an item type to its button, or to null for an unknown code. The loops from Delete to
// FreezeFrame use the result unchecked, so each value in that range needs a case here.
YZButton* BottomToolView::toolButton(int code) const
{
    switch (code) {
    case BottomToolItemTypeDelete: return m_deleteButton;
    case BottomToolItemTypeEdit: return m_editButton;
    case BottomToolItemTypeSegmentation: return m_segmentationButton;
    case BottomToolItemTypeTailor: return m_tailorButton;
    case BottomToolItemTypeZoom: return m_zoomButton;
    case BottomToolItemTypeMosaic: return m_mosaicButton;
    case BottomToolItemTypeFreezeFrame: return m_freezeFrameButton;
    default: return nullptr;
    }
}

// Replaces the whole offer: the tools are switched off first, then the listed ones on. Unknown
// codes are skipped and repeated ones do no harm. The list itself is kept because
// segmentationAction() reads an empty one as nothing picked.
void BottomToolView::setEnableArray(const QList<int>& codes)
{
    m_enableArray = codes;
    for (int code = BottomToolItemTypeDelete; code <= BottomToolItemTypeFreezeFrame; ++code)
        toolButton(code)->setCustomEnabel(false);
    for (int code : codes) {
        if (YZButton* b = toolButton(code))
            b->setCustomEnabel(true);
    }
}

bool BottomToolView::isKeyWindow() const
{
    // Menu commands reach every toolbar: only the active window's acts. A
    // click acts in its own window, also when it is the click that activates
    // it (the window becomes active only after the press was handled).
    return m_inClick || (window() && window()->isActiveWindow());
}

void BottomToolView::removeVideoConfigIfEditing()
{
    // Nothing is posted when no edit view is open, so callers need not check first.
    if (editView() != KFEditViewShowTypeNone)
        NotificationCenter::defaultCenter().post(kRemoveVideoConfig);
}

// ---- commands ------------------------------------------------------------------------------------

void BottomToolView::deleteAction(const BottomToolSender& sender)
{
    // An open edit view of whatever kind blocks deleting. customEnabel() is not asked, so the menu
    // command can reach the delegate while the tool is not offered.
    if (!isKeyWindow() || editView() != KFEditViewShowTypeNone)
        return;
    if (mDelegate)
        mDelegate->bottomToolViewDeleteAction(this, sender);
}

void BottomToolView::editAction(const BottomToolSender& sender)
{
    const unsigned e = editView();
    // Asking again while the edit or text view is open does nothing; other edit views do not stop
    // the command here.
    if (!isKeyWindow() || !m_editButton->customEnabel() || e == KFEditViewShowTypeEdit || e == KFEditViewShowTypeText)
        return;
    if (mDelegate)
        mDelegate->bottomToolViewEditAction(this, sender);
}

void BottomToolView::segmentationAction(const BottomToolSender& sender)
{
    if (!isKeyWindow())
        return;
    // With nothing picked (no tool offered) the key still works: the timeline
    // then cuts the main-track clip under the playhead or says why it cannot.
    // Not while an edit view is open.
    const bool nothingPicked = sender.notification && m_enableArray.isEmpty() && editView() == KFEditViewShowTypeNone;
    // With an empty offer, the menu's command passes because it carries a notification, while a
    // click on the dimmed button carries none and stops here.
    if (!m_segmentationButton->customEnabel() && !nothingPicked)
        return;
    removeVideoConfigIfEditing();
    if (mDelegate)
        mDelegate->bottomToolViewSegmentationAction(this, sender);
}

void BottomToolView::freezeFrameAction(const BottomToolSender& sender)
{
    // Unlike splitting, this makes no exception for an empty offer: the tool must be enabled for
    // the menu command too.
    if (!isKeyWindow() || !m_freezeFrameButton->customEnabel())
        return;
    removeVideoConfigIfEditing();
    if (mDelegate)
        mDelegate->bottomToolViewFreezeFrameAction(this, sender);
}

void BottomToolView::tailoringAction(const BottomToolSender& sender)
{
    // Repeating the command while the crop view is open does nothing. For another open editor no
    // removal is posted here, so the delegate is called with it still open.
    if (!isKeyWindow() || !m_tailorButton->customEnabel() || editView() == KFEditViewShowTypeTailor)
        return;
    if (mDelegate)
        mDelegate->bottomToolViewTailorAction(this, sender);
}

void BottomToolView::scaleAction(const BottomToolSender& sender)
{
    if (!isKeyWindow() || !m_zoomButton->customEnabel())
        return;
    // The tool adds its region before its editor opens: a page or another
    // editor still open would take the new region into its own visit.
    if (editView() != KFEditViewShowTypeZoom)
        removeVideoConfigIfEditing();
    if (mDelegate)
        mDelegate->bottomToolViewScaleAction(this, sender);
}

void BottomToolView::mosaicAction(const BottomToolSender& sender)
{
    // The open edit view is neither checked nor asked to leave here, unlike in scaleAction().
    if (!isKeyWindow() || !m_mosaicButton->customEnabel())
        return;
    if (mDelegate)
        mDelegate->bottomToolViewMosaicAction(this, sender);
}

void BottomToolView::exportAction(const BottomToolSender& sender)
{
    // Export depends on no picked item, so there is no tool state to check; an open editor is
    // still asked to leave before the delegate is called.
    if (!isKeyWindow())
        return;
    removeVideoConfigIfEditing();
    if (mDelegate)
        mDelegate->bottomToolViewExportAction(this, sender);
}

void BottomToolView::adapteScaleAction(const BottomToolSender& sender)
{
    if (!isKeyWindow())
        return;
    if (mDelegate)
        mDelegate->bottomToolViewAdapteScaleAction(this, sender);
}

void BottomToolView::scaleDownAction(const BottomToolSender& sender)
{
    if (!isKeyWindow())
        return;
    // The slider moves before the delegate is called, so the delegate can read the new percentage
    // from it. A step that would pass 0 stops there, and the delegate is called even when the
    // slider was already at the end.
    m_sliderSize->setPercentage(std::max(m_sliderSize->percentage() - kScaleStep, 0.0f));
    if (mDelegate)
        mDelegate->bottomToolViewScaleDownAction(this, sender);
}

void BottomToolView::scaleUpAction(const BottomToolSender& sender)
{
    if (!isKeyWindow())
        return;
    // The upper end is 1. Both arguments have to be float for std::min to deduce one type, so
    // kScaleStep cannot become a double without a cast.
    m_sliderSize->setPercentage(std::min(m_sliderSize->percentage() + kScaleStep, 1.0f));
    if (mDelegate)
        mDelegate->bottomToolViewScaleUpAction(this, sender);
}

// Both flags must change together: isEnabled() stops clicks and is what the menu observers test,
// while customEnabel() is the buttons' own state.
void BottomToolView::showUndoState(bool canUndo, bool canRedo)
{
    // Offered or not, and looking it: a button with nothing to do is dimmed.
    m_undoButton->setEnabled(canUndo);
    m_undoButton->setCustomEnabel(canUndo);
    m_redoButton->setEnabled(canRedo);
    m_redoButton->setCustomEnabel(canRedo);
}

// The edit view is checked here so that the click and the menu command are both covered; the
// window is checked only on the menu's way in, by the observer.
void BottomToolView::undoAction()
{
    if (editView() != KFEditViewShowTypeNone)
        return;
    // The manager holds the callback, and the toolbar may be gone when it runs; the QPointer is
    // null by then, and a captured this would dangle.
    QPointer<BottomToolView> self(this);
    KFTrackUndoManager::sharedManager().undoWithFinishBlock(
        [self](bool canUndo, bool canRedo, const KFTrackUndoModelPtr& record) {
            if (!self)
                return;
            self->showUndoState(canUndo, canRedo);
            announceUndoState(canUndo, canRedo);
            // Tested again because observers of the announcement run code of their own, which may
            // have destroyed this view.
            if (self && self->mDelegate)
                self->mDelegate->bottomToolViewUndoActionWithModel(self, record);
        });
}

// Mirrors undoAction() step by step, with the same guards against a view that has gone; a change
// to one usually belongs in the other.
void BottomToolView::redoAction()
{
    if (editView() != KFEditViewShowTypeNone)
        return;
    QPointer<BottomToolView> self(this);
    KFTrackUndoManager::sharedManager().redoWithFinishBlock(
        [self](bool canUndo, bool canRedo, const KFTrackUndoModelPtr& record) {
            if (!self)
                return;
            self->showUndoState(canUndo, canRedo);
            announceUndoState(canUndo, canRedo);
            if (self && self->mDelegate)
                self->mDelegate->bottomToolViewRedoActionWithModel(self, record);
        });
}

// Stands in for a button on the export box. The event's position and the box's geometry() are both
// in this view's coordinates, so they compare directly, and export starts on the press without
// waiting for the release.
void BottomToolView::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (m_exportBgView->geometry().contains(e->position().toPoint())) {
        // QWidget's own handler ignores a press; accepting it keeps it from going on to the parent
        // widget.
        e->accept();
        // As with the buttons, the press counts as being in its own window even if that window is
        // not active yet.
        const QScopedValueRollback click(m_inClick, true);
        exportAction(BottomToolSender{});
    }
}
