/*
 * Builds the recovery dialog and reports the user's answer. view() creates the root widget and has
 * initView() call the getters, each of which makes its part while its pointer is still null and
 * returns it afterwards. A click on either button tells the delegate first and then runs finish(),
 * which hides the hosting window. The window class places that view in a fixed frame, gives the
 * first focus to 是 and sends Escape down the same path as a click on 否.
 */
#include "KFAbnormalWindowController.h"

#include "FlippedViews.h"
#include "KFButton.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFWindowDrag.h"
#include "ViewFrame.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// One title colour serves all four states; only the background changes, in the order normal,
// hover, highlight, selected.
void styleButton(KFButton* b, const QColor& title, const QColor& normal, const QColor& hover,
                 const QColor& highlight, const QColor& selected)
{
    b->setFont(kf::systemFont(14));
    b->setNormalColor(title);
    b->setHoverColor(title);
    b->setHighlightColor(title);
    b->setSelectedColor(title);
    b->setBackgroundNormalColor(normal);
    b->setBackgroundHoverColor(hover);
    b->setBackgroundHighlightColor(highlight);
    b->setBackgroundSelectedColor(selected);
    b->setCornerNormalRadius(2);
    b->setCornerHoverRadius(2);
    b->setCornerHighlightRadius(2);
    b->setCornerSelectedRadius(2);
    b->updateButtonApperaceWithState(b->buttonState());
}
} // namespace

KFAbnormalViewController::KFAbnormalViewController(QObject* parent)
    : QObject(parent)
{
}

// A view placed in a window has a parent that deletes it, so only a view that was never hosted is
// deleted here. If the window went first, the QPointer is already null.
KFAbnormalViewController::~KFAbnormalViewController()
{
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* KFAbnormalViewController::view()
{
    if (!m_view) {
        m_view = new KFView;
        m_view->setFixedSize(kWidth, kHeight);
        // m_view has to be set before this call: the getters use view() as the parent of their
        // parts and would otherwise start building again.
        initView();
    }
    return m_view;
}

// The getters are called for their side effect. Siblings stack in the order of creation, and the
// Tab key follows that order too, so 否 comes before 是 in the focus chain.
void KFAbnormalViewController::initView()
{
    ViewFrame::setBackgroundColor(m_view, QColor(27, 27, 27));
    // Added in this order: strip (with the title), image, text, No, Yes.
    titleBgView();
    warnImgView();
    contentLabel();
    draftLabel();
    denyButton();
    yesButton();
}

KFView* KFAbnormalViewController::titleBgView()
{
    if (!m_titleBgView) {
        m_titleBgView = new KFView(view());
        m_titleBgView->setGeometry(0, 0, kWidth, 35);
        ViewFrame::setBackgroundColor(m_titleBgView, QColor(83, 83, 83));
        // Runs after m_titleBgView is set, because titleLabel() asks titleBgView() for its parent.
        titleLabel();
    }
    return m_titleBgView;
}

KFLabel* KFAbnormalViewController::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = KFLabel::labelWithString(QStringLiteral("Reelwright视频剪辑软件"), titleBgView());
        m_titleLabel->setFont(kf::systemFont(14));
        m_titleLabel->setTextColor(Qt::white);
        m_titleLabel->setAlignment(Qt::AlignHCenter);
        m_titleLabel->setBordered(false);
        // 130 points as laid out; wider when the font needs it, still centred.
        const int w = std::max(130, m_titleLabel->fontMetrics().horizontalAdvance(
                                        m_titleLabel->stringValue()) + 12);
        // At the minimum width of 130 the label starts at x = (480 - 130) / 2 = 175; a text
        // needing 200 moves it to 140, so it stays centred either way.
        m_titleLabel->setGeometry((kWidth - w) / 2, 0, w, 35);
        // Mouse events fall through to the strip behind the text.
        m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return m_titleLabel;
}

KFImageView* KFAbnormalViewController::warnImgView()
{
    if (!m_warnImgView) {
        m_warnImgView = new KFImageView(view());
        m_warnImgView->setImage(kf::imageNamed(QStringLiteral("popup_warning")));
        // Centred at x = 215, and 18 below the 35 high title strip, so y = 53.
        m_warnImgView->setGeometry((kWidth - 50) / 2, 35 + 18, 50, 50);
    }
    return m_warnImgView;
}

KFLabel* KFAbnormalViewController::contentLabel()
{
    if (!m_contentLabel) {
        m_contentLabel = KFLabel::labelWithString(
            QStringLiteral("程序上次未正常关闭，是否打开自动保存的文件？"), view());
        m_contentLabel->setFont(kf::systemFont(14));
        m_contentLabel->setTextColor(QColor(153, 153, 153));
        m_contentLabel->setAlignment(Qt::AlignHCenter);
        m_contentLabel->setMaximumNumberOfLines(1);
        m_contentLabel->setEditable(false);
        m_contentLabel->setBordered(false);
        // The vertical positions add up from the top: 35 strip, 18 gap, 50 image, 28 gap, giving y
        // = 131 and a lower edge at 151.
        m_contentLabel->setGeometry(0, 35 + 18 + 50 + 28, kWidth, 20);
        m_contentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return m_contentLabel;
}

// Starts empty and is filled by setDraftOwner(). Unlike the title and the question it keeps
// receiving mouse events, which its tooltip needs.
KFLabel* KFAbnormalViewController::draftLabel()
{
    if (!m_draftLabel) {
        m_draftLabel = KFLabel::labelWithString(QString(), view());
        m_draftLabel->setFont(kf::systemFont(12));
        m_draftLabel->setTextColor(QColor(153, 153, 153));
        m_draftLabel->setAlignment(Qt::AlignHCenter);
        m_draftLabel->setMaximumNumberOfLines(1);
        m_draftLabel->setEditable(false);
        m_draftLabel->setBordered(false);
        // Covers y = 153 to 171, between the question ending at 151 and the buttons starting at
        // 176; a taller line would run into one of them.
        m_draftLabel->setGeometry(10, 35 + 18 + 50 + 28 + 22, kWidth - 20, 18);
    }
    return m_draftLabel;
}

void KFAbnormalViewController::setDraftOwner(const QString& projectFile, bool fileIsNewer)
{
    // Both text and tooltip are cleared, so that nothing of a previously named project stays
    // visible.
    if (projectFile.isEmpty()) {
        draftLabel()->setStringValue(QString());
        draftLabel()->setToolTip(QString());
        return;
    }
    const QString tail = fileIsNewer ? QStringLiteral("（磁盘上的项目文件比草稿新）") : QString();
    const QString head = QStringLiteral("项目：");
    // The name gives way, never what is said about it.
    const QFontMetrics metrics(draftLabel()->font());
    // The label is 460 wide. If head and tail take 200, the name gets 460 - 200 - 8 = 252.
    const int room = draftLabel()->width() - metrics.horizontalAdvance(head + tail) - 8;
    // Eliding in the middle keeps the start of the name and its extension readable. The floor of
    // 40 keeps the width usable when head and tail leave little or nothing.
    const QString name = metrics.elidedText(QFileInfo(projectFile).fileName(), Qt::ElideMiddle, std::max(room, 40));
    draftLabel()->setStringValue(head + name + tail);
    // The line shows just the file name, so the tooltip carries the whole path.
    draftLabel()->setToolTip(QDir::toNativeSeparators(projectFile));
}

KFButton* KFAbnormalViewController::yesButton()
{
    if (!m_yesButton) {
        m_yesButton = new KFButton(view());
        m_yesButton->setTitle(QStringLiteral("是"));
        styleButton(m_yesButton, Qt::white, QColor(15, 127, 255), QColor(15, 127, 255),
                    QColor(0, 114, 255), QColor(0, 114, 255));
        // The buttons sit 10 either side of the centre at 240: this one spans x = 114 to 230, the
        // other 250 to 366, both at y = 240 - 28 - 36 = 176.
        m_yesButton->setGeometry(kWidth / 2 - 10 - 116, kHeight - 28 - 36, 116, 36);
        // showEvent() gives this button the first focus, so it has to accept keyboard focus.
        m_yesButton->setKeyboardFocusable(true);
        connect(m_yesButton, &QPushButton::clicked, this, &KFAbnormalViewController::yesButtonCicked);
    }
    return m_yesButton;
}

KFButton* KFAbnormalViewController::denyButton()
{
    if (!m_denyButton) {
        m_denyButton = new KFButton(view());
        m_denyButton->setTitle(QStringLiteral("否"));
        styleButton(m_denyButton, QColor(153, 153, 153), QColor(68, 68, 68), QColor(15, 127, 255),
                    QColor(0, 114, 255), QColor(38, 135, 255));
        m_denyButton->setGeometry(kWidth / 2 + 10, kHeight - 28 - 36, 116, 36);
        m_denyButton->setKeyboardFocusable(true);
        connect(m_denyButton, &QPushButton::clicked, this, &KFAbnormalViewController::denyButtonClicked);
    }
    return m_denyButton;
}

// The delegate is optional; without one the dialog is just hidden. It must not delete this
// controller during the call, since finish() still runs on it afterwards.
void KFAbnormalViewController::yesButtonCicked()
{
    if (mDelegate)
        mDelegate->abnormalViewControllerDoneClicked(this, m_yesButton);
    finish();
}

// Reached by the button and by Escape in the window, so both give the same answer.
void KFAbnormalViewController::denyButtonClicked()
{
    if (mDelegate)
        mDelegate->abnormalViewControllerDenyClicked(this, m_denyButton);
    finish();
}

// Orders the dialog out (not closed: closing it would count as the last window
// closing when the answer has not shown another window).
void KFAbnormalViewController::finish()
{
    // For a view without a parent, window() is the view itself, and then there is no dialog to
    // hide. The pointer is tested because the delegate may have destroyed the view.
    if (m_view && m_view->window() != m_view.data())
        m_view->window()->hide();
}

// Qt::Window keeps this a window of its own even when a parent is given.
KFAbnormalWindowController::KFAbnormalWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("KFAbnormalWindow"));
    setWindowTitle(QStringLiteral("Reelwright"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    KFWindowDrag::install(this);
}

// Needs a non-null controller. Adding the view to the layout makes this window its parent and so
// its owner, while the controller is only watched through a QPointer.
void KFAbnormalWindowController::setContentViewController(KFAbnormalViewController* controller)
{
    m_controller = controller;
    QWidget* v = controller->view();
    layout()->addWidget(v);
    KFWindowDrag::install(v);
    setFixedSize(KFAbnormalViewController::kWidth, KFAbnormalViewController::kHeight);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Moves the top left corner by half the size, 240 and 120, from the middle of the area
        // free of task bars. Without a primary screen the position is left to the system.
        move(a.center() - QPoint(width() / 2, height() / 2));
    }
}

void KFAbnormalWindowController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // focusWidget() remembers the child focused last, so showing the window again keeps the user's
    // choice instead of jumping back to 是.
    if (m_controller && !focusWidget())
        m_controller->yesButton()->setFocus(Qt::OtherFocusReason);
}

void KFAbnormalWindowController::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && m_controller) {
        m_controller->denyButtonClicked();
        return;
    }
    QWidget::keyPressEvent(e);
}
