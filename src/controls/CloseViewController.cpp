/*
 * Asks whether to save a changed project, with yes, no and cancel as answers. The controller
 * builds its view on first use and lays it out by hand; the dialog takes that view in and supplies
 * the window around it. A button click first tells the delegate, then finish() ends the dialog
 * with the matching result code. Escape goes the same way as cancel, while closing the window has
 * a result of its own and skips the delegate.
 */
#include "CloseViewController.h"

#include "FlippedViews.h"
#include "KFButton.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFWindowDrag.h"
#include "ViewFrame.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QtMath>

namespace {
// The content view: lays its children out again when its size changes.
class CloseContentView : public KFView {
public:
    explicit CloseContentView(std::function<void()> relayout)
        : m_relayout(std::move(relayout))
    {
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_relayout)
            m_relayout();
    }

private:
    std::function<void()> m_relayout;
};

// The text keeps one colour in all states, so the background alone shows the state. The primary
// button is blue from the start; the others are grey and turn the same blue under the pointer.
KFButton* makeDialogButton(const QString& title, bool primary, QWidget* parent)
{
    auto* b = new KFButton(parent);
    b->setFont(kf::systemFont(12));
    const QColor text(204, 204, 204);
    b->setNormalColor(text);
    b->setHoverColor(text);
    b->setHighlightColor(text);
    b->setSelectedColor(text);
    b->setBackgroundNormalColor(primary ? QColor(15, 127, 255) : QColor(68, 68, 68));
    b->setBackgroundHoverColor(QColor(15, 127, 255));
    b->setBackgroundHighlightColor(QColor(0, 114, 255));
    b->setBackgroundSelectedColor(primary ? QColor(0, 114, 255) : QColor(38, 135, 255));
    b->setCornerNormalRadius(3);
    b->setCornerHoverRadius(3);
    b->setCornerHighlightRadius(3);
    b->setCornerSelectedRadius(3);
    b->setTitle(title);
    b->setKeyboardFocusable(true);
    // Comes after the setters, so that the state the button is in now is drawn with the values
    // just given.
    b->updateButtonApperaceWithState(b->buttonState());
    return b;
}
} // namespace

CloseViewController::CloseViewController(QObject* parent)
    : QObject(parent)
{
}

CloseViewController::~CloseViewController()
{
    // A view placed in a window belongs to its parent widget, which deletes it; only one that
    // never got a parent is deleted here.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* CloseViewController::view()
{
    if (!m_view) {
        // m_view must be set before initView() runs, because the parts built there call view() for
        // their parent and would otherwise start building again.
        m_view = new CloseContentView([this] { layoutContent(); });
        m_view->resize(kContentWidth, kContentHeight);
        initView();
    }
    return m_view;
}

KFView* CloseViewController::titleBgView()
{
    if (!m_titleBgView) {
        QWidget* root = view();
        m_titleBgView = new KFView(root);
        // A strip 35 high across the top, as wide as the content when built.
        m_titleBgView->setGeometry(0, 0, root->width(), 35);
        ViewFrame::setBackgroundColor(m_titleBgView, QColor(83, 83, 83));
    }
    return m_titleBgView;
}

KFLabel* CloseViewController::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = new KFLabel(titleBgView());
        m_titleLabel->setBezeled(false);
        m_titleLabel->setBordered(false);
        m_titleLabel->setDrawsBackground(false);
        m_titleLabel->setEditable(false);
        m_titleLabel->setSelectable(false);
        m_titleLabel->setAlignment(Qt::AlignHCenter);
        m_titleLabel->setFont(kf::systemFont(14));
        m_titleLabel->setTextColor(Qt::white);
        m_titleLabel->setStringValue(QStringLiteral("Reelwright视频剪辑软件"));
    }
    return m_titleLabel;
}

KFImageView* CloseViewController::warnImgView()
{
    if (!m_warnImgView) {
        m_warnImgView = new KFImageView(view());
        m_warnImgView->setImageScaling(KFImageView::ScaleProportionallyUpOrDown);
        m_warnImgView->setImage(kf::imageNamed(QStringLiteral("popup_warning")));
    }
    return m_warnImgView;
}

KFLabel* CloseViewController::contentLabel()
{
    if (!m_contentLabel) {
        m_contentLabel = new KFLabel(view());
        m_contentLabel->setBezeled(false);
        m_contentLabel->setBordered(false);
        m_contentLabel->setDrawsBackground(false);
        m_contentLabel->setEditable(false);
        m_contentLabel->setSelectable(false);
        m_contentLabel->setFont(kf::systemFont(14));
        m_contentLabel->setAlignment(Qt::AlignHCenter);
        m_contentLabel->setMaximumNumberOfLines(1);
        m_contentLabel->setTextColor(QColor(153, 153, 153));
        m_contentLabel->setStringValue(QStringLiteral("项目内容已经被修改,是否保存当前更改?"));
    }
    return m_contentLabel;
}

KFButton* CloseViewController::yesButton()
{
    if (!m_yesButton) {
        m_yesButton = makeDialogButton(QStringLiteral("是"), true, view());
        connect(m_yesButton, &QAbstractButton::clicked, this, &CloseViewController::yesButtonCicked);
    }
    return m_yesButton;
}

KFButton* CloseViewController::noButton()
{
    if (!m_noButton) {
        m_noButton = makeDialogButton(QStringLiteral("否"), false, view());
        connect(m_noButton, &QAbstractButton::clicked, this, &CloseViewController::noButtonClicked);
    }
    return m_noButton;
}

KFButton* CloseViewController::cancelButton()
{
    if (!m_cancelButton) {
        m_cancelButton = makeDialogButton(QStringLiteral("取消"), false, view());
        connect(m_cancelButton, &QAbstractButton::clicked, this, &CloseViewController::cancelButtonClicked);
    }
    return m_cancelButton;
}

void CloseViewController::initView()
{
    // Holds back layoutContent() while parts are still missing; the call at the end then places
    // all of them at once. The strip comes before the title, which is its child.
    m_building = true;
    ViewFrame::setBackgroundColor(m_view, QColor(27, 27, 27));
    titleBgView();
    titleLabel();
    warnImgView();
    contentLabel();
    noButton();
    yesButton();
    cancelButton();
    m_building = false;
    layoutContent();
}

void CloseViewController::layoutContent()
{
    // The cancel button is built last in initView(), so once it exists the other parts used below
    // do too.
    if (m_building || !m_view || !m_cancelButton)
        return;
    const int W = m_view->width(), H = m_view->height();
    // Title: 130 wide, or wider when the product name needs it, so it is never cut.
    const QFontMetricsF fm(m_titleLabel->font());
    // The 8 leaves some room around the text: an advance of 122 or less keeps the width at 130,
    // and one of 150.2 gives 151 + 8 = 159.
    const int titleW = qMax(130, qCeil(fm.horizontalAdvance(m_titleLabel->stringValue())) + 8);
    const int stripW = m_titleBgView->width();
    m_titleLabel->setGeometry((stripW - titleW) / 2, 0, titleW, 35);
    // QRect::bottom() is the last row inside, hence the + 1: a strip 35 high ends at 34 and the
    // next free row is 35. The icon then starts at 53 and ends before 103, and the text starts at
    // 131.
    const int stripBottom = m_titleBgView->geometry().bottom() + 1;
    m_warnImgView->setGeometry((W - 50) / 2, stripBottom + 18, 50, 50);
    m_contentLabel->setGeometry(0, m_warnImgView->geometry().bottom() + 1 + 28, W, 20);
    const int bw = 116, bh = 36;
    // The middle button is centred and its neighbours stand 20 away on either side, so the row
    // takes 3 * 116 + 2 * 20 = 388. Its top is H - 64, which leaves 28 free below.
    const int noX = (W - bw) / 2, by = H - 28 - bh;
    m_noButton->setGeometry(noX, by, bw, bh);
    m_yesButton->setGeometry(noX - 20 - bw, by, bw, bh);
    m_cancelButton->setGeometry(noX + bw + 20, by, bw, bh);
}

void CloseViewController::finish(int result)
{
    // A view without a parent is its own window, and hiding that would end no dialog.
    if (!m_view || !m_view->parentWidget())
        return; // not in a window: nothing to end
    QWidget* win = m_view->window();
    if (auto* dlg = qobject_cast<QDialog*>(win))
        dlg->done(result);
    else
        win->hide();
}

void CloseViewController::yesButtonCicked()
{
    // The delegate hears of the answer before the dialog ends, so its work is done by the time the
    // result is set. The other two answers keep this order.
    if (mDelegate)
        mDelegate->closeViewControllerDoneClicked(this, m_yesButton);
    finish(CloseWindowController::ResultYes);
}

void CloseViewController::noButtonClicked()
{
    if (mDelegate)
        mDelegate->closeViewControllerDenyClicked(this, m_noButton);
    finish(CloseWindowController::ResultNo);
}

void CloseViewController::cancelButtonClicked()
{
    if (mDelegate)
        mDelegate->closeViewControllerCancleClicked(this, m_cancelButton);
    finish(CloseWindowController::ResultCancel);
}

// ------------------------------------------------------------------ window

CloseWindowController::CloseWindowController(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Blocks input to the application's other windows until the question is answered.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Reelwright"));
    setFixedSize(CloseViewController::kContentWidth, CloseViewController::kContentHeight);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
}

void CloseWindowController::setContentViewController(CloseViewController* controller)
{
    m_controller = controller;
    // With a null controller the window has nobody to ask, and reject() falls back to the plain
    // QDialog way.
    if (!controller)
        return;
    QWidget* v = controller->view();
    // The layout makes the dialog the view's parent. finish() relies on this to find the dialog,
    // and the controller's destructor to leave the view alone.
    layout()->addWidget(v);
    // Movable by its background.
    KFWindowDrag::install(v);
    // The strip and the title lie on top of the content view, so each needs the drag installed as
    // well.
    KFWindowDrag::install(controller->titleBgView());
    KFWindowDrag::install(controller->titleLabel());
}

void CloseWindowController::reject()
{
    // Escape answers as 取消 does.
    if (m_controller && m_controller->cancelButton()) {
        // This ends in done() with ResultCancel and not in reject(), so the call does not come
        // back here.
        m_controller->cancelButtonClicked();
        return;
    }
    QDialog::reject();
}

void CloseWindowController::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Enter answers 是 until the focus moves to another button.
    if (m_controller && !focusWidget())
        m_controller->yesButton()->setFocus(Qt::OtherFocusReason);
    // Centred: over the parent window when there is one, else on the screen.
    if (!parentWidget()) {
        // Both centres are taken from the same kind of rectangle, so their difference is the top
        // left corner that puts the dialog in the middle.
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
}

void CloseWindowController::closeEvent(QCloseEvent* e)
{
    // Closing the window ends the dialog without telling the delegate.
    e->accept();
    // QDialog's own handler would call reject(), which here counts as a cancel and reaches the
    // delegate. Calling done() directly keeps ResultClosed apart from ResultCancel for whoever
    // reads the result.
    done(ResultClosed);
}
