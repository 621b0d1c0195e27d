// The title bar (layout, texts, double click, more menu) and the web pages'
// addresses.
#include "AppTestSupport.h"

#include "HomeViewController.h"
#include "KFLabel.h"
#include "MainTitleView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QMenu>

using namespace apptest;

// Drives a title bar alone, in a plain window and in the main window, then checks the addresses
// built from stored settings. The fixture adds nothing to ShellTest and only groups the cases.
// Input comes as synthetic mouse events and posted notifications, and results are read back from
// labels, images, the menu and the window state. The project manager and the user defaults are
// shared objects, so the cases that write to them empty those entries again at the end.
class TitleBarTest : public ShellTest {};

namespace {
// A double click as the pointer gives it: press, release, press (reported as
// a double click), release.
void doubleClick(QWidget* w, QPoint p)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
    QTest::mouseDClick(w, Qt::LeftButton, {}, p);
    // The event before this one stands for the second press, so its release has to be sent
    // separately to end the gesture.
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}
} // namespace

TEST_F(TitleBarTest, TitleBarLayoutFollowsItsWidth)
{
    MainTitleView title;
    title.show();
    for (int w : {1000, 1600}) {
        SCOPED_TRACE(w);
        title.resize(w, 36);
        // The file label takes the width left over and ends where the save label begins. At 1000
        // it spans 400 to 600 and the save label starts at 600; at 1600 it spans 400 to 1200.
        EXPECT_EQ(title.openFileLabel()->geometry(), QRect(400, 4, w - 800, 28));
        EXPECT_EQ(title.saveDraftLabel()->geometry(), QRect(w - 400, 4, 125, 28));
        // 18 from the right end and 11 from the top, whatever the width.
        EXPECT_EQ(title.moreImageView()->geometry(), QRect(w - 32, 11, 14, 14));
    }
    // A new bar holds two spaces, not an empty string, in both labels.
    EXPECT_EQ(title.openFileLabel()->stringValue(), QStringLiteral("  "));
    EXPECT_EQ(title.saveDraftLabel()->stringValue(), QStringLiteral("  "));
    EXPECT_FALSE(title.moreImageView()->normalImage().isNull());
    EXPECT_FALSE(title.moreImageView()->hoverImage().isNull());
    EXPECT_FALSE(title.moreImageView()->highlightImage().isNull());
}

TEST_F(TitleBarTest, TitleBarTexts)
{
    MainTitleView title;
    // Seconds are cut off, not rounded: 14:05:59 gives 14:05. The second time below checks that
    // hours and minutes keep their leading zero.
    title.updateSaveDraftTime(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 59)));
    EXPECT_EQ(title.saveDraftLabel()->stringValue(), QStringLiteral("14:05  自动保存成功"));
    title.updateSaveDraftTime(QDateTime(QDate(2026, 3, 1), QTime(9, 7)));
    EXPECT_EQ(title.saveDraftLabel()->stringValue(), QStringLiteral("09:07  自动保存成功"));

    // The save notification shows the file's name; without a file nothing changes.
    auto& pm = KFProjectManager::sharedManager();
    // A known title set first makes it visible if a save without a file overwrites it.
    title.setTitleString(QStringLiteral("before.pve"));
    pm.setProjectFile(QString());
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    EXPECT_EQ(title.titleString(), QStringLiteral("before.pve"));
    pm.setProjectFile(QStringLiteral("/somewhere/新的项目.pve"));
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    // Read straight after the post with no event processing between, so the title has to be
    // updated before post returns. Only the last part of the path is kept.
    EXPECT_EQ(title.titleString(), QStringLiteral("新的项目.pve"));
    EXPECT_EQ(title.openFileLabel()->stringValue(), QStringLiteral("新的项目.pve"));
    pm.setProjectFile(QString());
}

TEST_F(TitleBarTest, TitleBarClicksZoomOrOpenTheMoreMenu)
{
    // A title bar in a window that fits the test screen, so that the menu
    // opens where it is asked to.
    QWidget window;
    auto* title = new MainTitleView(&window);
    window.setGeometry(0, 0, 600, 36);
    title->setGeometry(0, 0, 600, 36);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KFTitleMoreView* more = title->moreImageView();

    // A press on the more button shows its highlight; released outside, the
    // normal image is back and no menu opens.
    QTest::mousePress(more, Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_EQ(more->image(), more->highlightImage());
    // The bar covers x 0 to 599, so 600 is just outside it. The release goes to the bar and not to
    // the button, so the button's image must be restored without the button getting the release
    // itself.
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(600, 20));
    EXPECT_EQ(more->image(), more->normalImage());
    EXPECT_FALSE(title->moreMenu());

    // A single click on it opens the menu, 91 points left of the button, 35 down.
    QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(7, 7));
    // moreMenu() tests false until the menu has been opened, so this must hold before the pointer
    // is used below.
    ASSERT_TRUE(title->moreMenu());
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->moreMenu()->isVisible(); }, 2000));
    // With the button 32 from the right end, as in the layout test, its x is 568 in this bar and
    // the menu opens at x 477.
    EXPECT_EQ(title->moreMenu()->pos(), title->mapToGlobal(QPoint(more->x() - 91, 35)));
    QStringList titles;
    for (QAction* a : title->moreMenu()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("  联系客服      "), QStringLiteral("  问题反馈      "),
                                   QStringLiteral("  官方网站      "), QStringLiteral("  问卷调查      ")}));
    title->moreMenu()->close();

    // A double click anywhere zooms, also over the more button; again goes back.
    doubleClick(title, QPoint(200, 18));
    EXPECT_TRUE(window.isMaximized());
    // The helper begins with a full single click, which on this button opens the menu by itself;
    // the double click still has to reach the zoom.
    doubleClick(more, QPoint(7, 7));
    EXPECT_FALSE(window.isMaximized());
}

TEST_F(TitleBarTest, MainWindowZoomSwitchesBetweenTheUsableAreaAndItsNormalFrame)
{
    auto* hub = new HomeViewController;
    MainWindowController window(hub);
    // This window starts zoomed, so the first double click restores it and the second zooms it
    // again.
    window.showZoomed();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isZoomed());
    doubleClick(hub->titleView(), QPoint(300, 18));
    EXPECT_FALSE(window.isZoomed());
    doubleClick(hub->titleView()->moreImageView(), QPoint(7, 7));
    EXPECT_TRUE(window.isZoomed());
}

TEST_F(TitleBarTest, WebPageAddressesComeFromTheSettings)
{
    UserDefaults& ud = UserDefaults::standard();
    const QStringList keys = {"productSite", "feedbackSite", "feedbackProduct", "customerServiceSite",
                              "customerServiceKey", "customerServiceQType", "customerServiceGroup",
                              "questionnaireSite", "questionnaireId", "questionnaireCode"};
    auto clear = [&] {
        for (const QString& k : keys)
            ud.removeObjectForKey(KFWebPages::settingsKey(k));
    };
    // Clearing first keeps values left in the defaults from giving a page an address.
    clear();
    for (KFWebPages::Page p : {KFWebPages::Tutorial, KFWebPages::ProductSite, KFWebPages::Questions,
                               KFWebPages::CustomerService, KFWebPages::Feedback, KFWebPages::Questionnaire})
        EXPECT_TRUE(KFWebPages::address(p).isEmpty()) << int(p);
    // Called only while the settings are empty, so a false result is expected and no page is
    // opened.
    EXPECT_FALSE(KFWebPages::open(KFWebPages::Feedback));

    // The feedback site ends in a slash and the other sites do not; the expected addresses have a
    // single slash at the join either way.
    const QMap<QString, QString> settings = {
        {"productSite", "https://video.example.org"},
        {"feedbackSite", "https://support.example.org/"},
        {"feedbackProduct", "77"},
        {"customerServiceSite", "https://chat.example.org"},
        {"customerServiceKey", "0123456789abcdef0123456789abcdef"},
        {"customerServiceQType", "5"},
        {"customerServiceGroup", "12"},
        {"questionnaireSite", "https://survey.example.org"},
        {"questionnaireId", "881"},
        {"questionnaireCode", "Ab3d"},
    };
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        ud.setString(KFWebPages::settingsKey(it.key()), it.value());
    struct Case {
        KFWebPages::Page page;
        const char* url;
    };
    // Tutorial and ProductSite share one site setting, and Feedback and Questions share another
    // plus the product number. The bare question mark at the end of those two is part of the
    // expected text.
    const Case cases[] = {
        {KFWebPages::Tutorial, "https://video.example.org/video-clip/video-tutorial"},
        {KFWebPages::ProductSite, "https://video.example.org/video-clip"},
        {KFWebPages::Feedback, "https://support.example.org/products/77?"},
        {KFWebPages::Questions, "https://support.example.org/products/77/faqs-more?"},
        {KFWebPages::CustomerService,
         "https://chat.example.org/client?k=0123456789abcdef0123456789abcdef&wp=1&qtype=5&gid=12&robotShuntSwitch=1"},
        {KFWebPages::Questionnaire, "https://survey.example.org/s2/881/Ab3d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KFWebPages::address(c.page).toString(QUrl::FullyEncoded), QString::fromLatin1(c.url)) << c.url;

    // Only web addresses are opened.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "not a url"}) {
        ud.setString(KFWebPages::settingsKey(QStringLiteral("productSite")), QString::fromLatin1(bad));
        EXPECT_TRUE(KFWebPages::address(KFWebPages::ProductSite).isEmpty()) << bad;
    }
    clear();
}
