/*
 * Shows the project title, a short note on draft saves and a button with a menu of web pages, and
 * acts on clicks anywhere in the bar. The button only swaps its pictures and ignores presses, so
 * they reach the bar, which counts clicks on the press and acts on the release. Labels and button
 * are made by their accessors on first use, and the layout goes through the same accessors. The
 * draft note depends on the last text announced and on a timer that blanks it, and both the
 * success and the failure path must keep these in step.
 */
#include "MainTitleView.h"

#include "AppResources.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "KFProjectManager.h"
#include "KFWebPages.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "StringUtils.h"
#include "ViewFrame.h"

#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>

// ---- KFTitleMoreView ----------------------------------------------------------

KFTitleMoreView::KFTitleMoreView(QWidget* parent)
    : KFImageView(parent)
{
    ViewFrame::setBackgroundColor(this, QColor(82, 82, 82));
    setImageScaling(ScaleAxesIndependently);
    setAttribute(Qt::WA_Hover);
}

void KFTitleMoreView::setNormalImage(const QImage& img)
{
    // A null image is stored but leaves the current picture up, and showNormalImage() then has
    // nothing to restore.
    m_normalImage = img;
    if (!img.isNull())
        setImage(img);
}

void KFTitleMoreView::showNormalImage()
{
    if (!m_normalImage.isNull())
        setImage(m_normalImage);
}

void KFTitleMoreView::enterEvent(QEnterEvent* e)
{
    // The hover picture is for the active window only; leaving restores the normal one in either
    // case.
    if (window()->isActiveWindow() && !m_hoverImage.isNull())
        setImage(m_hoverImage);
    KFImageView::enterEvent(e);
}

void KFTitleMoreView::leaveEvent(QEvent* e)
{
    showNormalImage();
    KFImageView::leaveEvent(e);
}

// The press goes on to the title bar, which handles the click (and tells the
// button when the press ends).
void KFTitleMoreView::mousePressEvent(QMouseEvent* e)
{
    if (!m_highlightImage.isNull())
        setImage(m_highlightImage);
    e->ignore();
}

void KFTitleMoreView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click comes as this event instead of a press, so without this
    // call it would show no highlight.
    mousePressEvent(e);
}

void KFTitleMoreView::mouseReleaseEvent(QMouseEvent* e)
{
    showNormalImage();
    e->ignore();
}

// ---- MainTitleView ----------------------------------------------------------------

MainTitleView::MainTitleView(QWidget* parent)
    : KFFlippedView(parent)
{
    initView();
}

MainTitleView::~MainTitleView()
{
    // The menu is created without a parent, so nothing else deletes it. It is null when the menu
    // was never opened, which delete accepts.
    delete m_moreMenu;
}

void MainTitleView::initView()
{
    AppResources::init();
    ViewFrame::setBackgroundColor(this, QColor(82, 82, 82));
    openFileLabel();
    saveDraftLabel();
    moreImageView();
    NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("MenuFileSaveProjectNotification"),
        [this](const Notification&) { fileSaveProjectNotification(); });
}

KFLabel* MainTitleView::openFileLabel()
{
    if (!m_openFileLabel) {
        m_openFileLabel = KFLabel::labelWithString(QStringLiteral("  "), this);
        m_openFileLabel->setFont(kf::systemFont(13));
        m_openFileLabel->setTextColor(Qt::white);
        m_openFileLabel->setAlignment(Qt::AlignHCenter);
        // Lets clicks on the text fall through to the title bar, which would otherwise miss them.
        m_openFileLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_openFileLabel->setGeometry(400, 4, std::max(0, width() - 800), 28);
    }
    return m_openFileLabel;
}

KFLabel* MainTitleView::saveDraftLabel()
{
    if (!m_saveDraftLabel) {
        m_saveDraftLabel = KFLabel::labelWithString(QStringLiteral("  "), this);
        m_saveDraftLabel->setFont(kf::systemFont(12));
        m_saveDraftLabel->setTextColor(QColor(170, 170, 170));
        m_saveDraftLabel->setAlignment(Qt::AlignRight);
        m_saveDraftLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_saveDraftLabel->setGeometry(width() - 400, 4, 125, 28);
    }
    return m_saveDraftLabel;
}

KFTitleMoreView* MainTitleView::moreImageView()
{
    if (!m_moreImageView) {
        m_moreImageView = new KFTitleMoreView(this);
        m_moreImageView->setNormalImage(kf::imageNamed(QStringLiteral("icon_more_normal")));
        m_moreImageView->setHoverImage(kf::imageNamed(QStringLiteral("icon_more_hover")));
        m_moreImageView->setHighlightImage(kf::imageNamed(QStringLiteral("icon_more_highlight")));
        m_moreImageView->setGeometry(width() - 32, 11, 14, 14);
    }
    return m_moreImageView;
}

void MainTitleView::layoutSubviews()
{
    const int w = width();
    // At a width of 1280 the title runs from 400 to 880, the draft note from 880 to 1005, and the
    // button starts at 1248. Below 800 the title's width is held at 0 instead of going negative.
    openFileLabel()->setGeometry(400, 4, std::max(0, w - 800), 28);
    saveDraftLabel()->setGeometry(w - 400, 4, 125, 28);
    moreImageView()->setGeometry(w - 32, 11, 14, 14);
}

void MainTitleView::resizeEvent(QResizeEvent* e)
{
    KFFlippedView::resizeEvent(e);
    layoutSubviews();
}

void MainTitleView::setTitleString(const QString& title)
{
    m_titleString = title;
    openFileLabel()->setStringValue(title);
}

void MainTitleView::updateSaveDraftTime(const QDateTime& now)
{
    // The draft is written every ten seconds and the text names the minute: said
    // once a minute at most, not blinking at every write.
    const QString text = QStringLiteral("%1  自动保存成功").arg(kf::hhssStringValue(now));
    // Returns when this text was already announced and the timer has since blanked it. If the text
    // is still showing, the code goes on and restarts the timer, so the display time counts from
    // the latest save.
    if (text == m_lastSaved && saveDraftLabel()->stringValue() != text)
        return;
    m_lastSaved = text;
    showDraftState(text);
    if (!m_savedShown) {
        m_savedShown = new QTimer(this);
        m_savedShown->setSingleShot(true);
        m_savedShown->setInterval(kSavedShownMs);
        connect(m_savedShown, &QTimer::timeout, this, [this] { showDraftState(QStringLiteral("  ")); });
    }
    // Starting a running timer begins its interval again, so repeated saves do not stack up
    // timeouts.
    m_savedShown->start();
}

void MainTitleView::showSaveDraftFailure(const QDateTime& now)
{
    // A failure stays until a save succeeds.
    if (m_savedShown)
        m_savedShown->stop();
    // Without this, a success in the same minute as the last one announced would match m_lastSaved
    // while the label shows the failure, return early and leave the failure standing.
    m_lastSaved.clear();
    showDraftState(QStringLiteral("%1  自动保存失败").arg(kf::hhssStringValue(now)));
}

void MainTitleView::showDraftState(const QString& text)
{
    // The draft is written every ten seconds and the text names the minute: most
    // writes leave it as it is and cost no repaint.
    if (saveDraftLabel()->stringValue() != text)
        saveDraftLabel()->setStringValue(text);
}

void MainTitleView::fileSaveProjectNotification()
{
    const QString file = KFProjectManager::sharedManager().projectFile();
    // A project without a file yet keeps its present title; otherwise the file name is shown
    // without its folder.
    if (!file.isEmpty())
        setTitleString(QFileInfo(file).fileName());
}

void MainTitleView::initMoreMenu()
{
    // Built at the first click and kept, so later clicks neither add the items nor connect them
    // again.
    if (m_moreMenu)
        return;
    m_moreMenu = new QMenu(QStringLiteral("Menu"));
    struct Item {
        const char* title;
        KFWebPages::Page page;
        void (MainTitleView::*action)();
    };
    const Item items[] = {
        {"  联系客服      ", KFWebPages::CustomerService, &MainTitleView::serviceItemAction},
        {"  问题反馈      ", KFWebPages::Feedback, &MainTitleView::feedbackItemAction},
        {"  官方网站      ", KFWebPages::ProductSite, &MainTitleView::websiteItemAction},
        {"  问卷调查      ", KFWebPages::Questionnaire, &MainTitleView::questionItemAction},
    };
    for (const Item& it : items) {
        QAction* a = m_moreMenu->addAction(QString::fromUtf8(it.title));
        // Copied, as it refers to the local array, which is gone by the time the item is chosen.
        const auto action = it.action;
        connect(a, &QAction::triggered, this, [this, action] { (this->*action)(); });
        const auto page = it.page;
        // The addresses may be set while the editor runs: check at each showing.
        connect(m_moreMenu, &QMenu::aboutToShow, a,
                [a, page] { a->setEnabled(!KFWebPages::address(page).isEmpty()); });
        a->setEnabled(!KFWebPages::address(page).isEmpty());
    }
}

void MainTitleView::serviceItemAction() { KFWebPages::open(KFWebPages::CustomerService); }
void MainTitleView::feedbackItemAction() { KFWebPages::open(KFWebPages::Feedback); }
void MainTitleView::websiteItemAction() { KFWebPages::open(KFWebPages::ProductSite); }
void MainTitleView::questionItemAction() { KFWebPages::open(KFWebPages::Questionnaire); }

void MainTitleView::mousePressEvent(QMouseEvent* e)
{
    // Only the count is set here; the release decides what to do. A double click overwrites it
    // with 2.
    m_clickCount = 1;
    e->accept();
}

void MainTitleView::mouseDoubleClickEvent(QMouseEvent* e)
{
    m_clickCount = 2;
    e->accept();
}

void MainTitleView::mouseReleaseEvent(QMouseEvent* e)
{
    // Takes the highlight off the button wherever the mouse was released.
    moreImageView()->showNormalImage();
    const int clicks = m_clickCount;
    // Cleared before acting, so a release without a press of its own reads 0 and does nothing.
    m_clickCount = 0;
    if (clicks >= 2) {
        // The main window has its own zoom; any other window switches between maximized and
        // normal.
        if (auto* main = qobject_cast<MainWindowController*>(window()))
            main->zoom();
        else if (window()->isMaximized())
            window()->showNormal();
        else
            window()->showMaximized();
        return;
    }
    if (clicks != 1 || e->button() != Qt::LeftButton)
        return;
    // Maps the point into the button's own coordinates, where rect() starts at 0,0. At a width of
    // 1280 a click at 1250,15 becomes 2,4, inside the 14 by 14 button.
    const QPoint inMore = moreImageView()->mapFrom(this, e->position().toPoint());
    if (!moreImageView()->rect().contains(inMore))
        return;
    initMoreMenu();
    // The 7 is half the button's width, so the menu's left edge lies 98 left of the button's
    // middle: 1248 - 98 + 7 = 1157 at a width of 1280. popup() returns at once, and the choice
    // arrives through the items' connections.
    m_moreMenu->popup(mapToGlobal(QPoint(moreImageView()->x() - 98 + 7, 35)));
}
