/*
 * Checks the save-changes dialog: a CloseViewController that holds the content and a
 * CloseWindowController that shows it. A button press first calls the delegate, then ends the
 * dialog with the result code for that button, and exec() returns the code. Closing the window
 * gives a result of its own and calls no delegate. Because exec() blocks, the tests queue their
 * action with a zero timer before calling it.
 */
#include "WidgetEvents.h"

#include "CloseViewController.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "KFImageView.h"
#include "KFLabel.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Notes which callback came and whether the dialog was still on screen at that moment, which
// cannot be found out after exec() has returned.
struct Answers : CloseViewControllerDelegate {
    QStringList calls;
    bool visibleDuringCall = false;
    void record(const char* what, CloseViewController* c)
    {
        calls << QString::fromLatin1(what);
        visibleDuringCall = c->view()->window()->isVisible();
    }
    void closeViewControllerDoneClicked(CloseViewController* c, KFButton*) override { record("done", c); }
    void closeViewControllerDenyClicked(CloseViewController* c, KFButton*) override { record("deny", c); }
    void closeViewControllerCancleClicked(CloseViewController* c, KFButton*) override { record("cancel", c); }
};

TEST(CloseDialog, ContentReadsAsBuilt)
{
    CloseViewController c;
    QWidget* v = c.view();
    EXPECT_EQ(c.contentLabel()->stringValue(),
              QStringLiteral("项目内容已经被修改,是否保存当前更改?"));
    EXPECT_EQ(c.contentLabel()->textColor(), QColor(153, 153, 153));
    EXPECT_EQ(c.titleLabel()->stringValue(), QStringLiteral("Reelwright视频剪辑软件"));
    EXPECT_FALSE(c.warnImgView()->image().isNull()); // "popup_warning"
    EXPECT_EQ(c.titleBgView()->geometry(), QRect(0, 0, v->width(), 35));
    EXPECT_EQ(c.warnImgView()->geometry(), QRect((v->width() - 50) / 2, 53, 50, 50));

    // Left to right: 是, 否, 取消; 116 x 36, 20 apart, 28 above the bottom.
    KFButton* row[] = {c.yesButton(), c.noButton(), c.cancelButton()};
    const char* titles[] = {"是", "否", "取消"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row[i]->title(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(row[i]->size(), QSize(116, 36));
        // QRect::bottom() is top + height - 1, so 1 is added to get the real edge. The same holds
        // for right() below.
        EXPECT_EQ(row[i]->geometry().bottom() + 1, v->height() - 28);
        if (i > 0) {
            EXPECT_EQ(row[i]->x(), row[i - 1]->geometry().right() + 1 + 20);
        }
    }
    // 58 is half of 116: the middle button is centred, and with equal gaps so is the whole row of
    // 3 * 116 + 2 * 20 = 388.
    EXPECT_EQ(c.noButton()->x() + 58, v->width() / 2);

    // Title strip keeps the width it was built with.
    v->resize(600, 300);
    EXPECT_EQ(c.titleBgView()->width(), CloseViewController::kContentWidth);
}

TEST(CloseDialog, ButtonLooksOnScreen)
{
    // Declared before the window, so it is destroyed after it. The tests below that show a dialog
    // keep this order.
    CloseViewController c;
    CloseWindowController win;
    win.setContentViewController(&c);
    ASSERT_TRUE(wt::showActive(win));
    struct Case {
        KFButton* b;
        QRgb normal;
    } cases[] = {{c.yesButton(), qRgb(15, 127, 255)}, {c.noButton(), qRgb(68, 68, 68)}, {c.cancelButton(), qRgb(68, 68, 68)}};
    for (const Case& k : cases) {
        EXPECT_EQ(wt::pixel(k.b, 10, 18).rgb(), k.normal) << k.b->title().toStdString();
        wt::moveTo(k.b, {10, 10});
        EXPECT_EQ(wt::pixel(k.b, 10, 18).rgb(), qRgb(15, 127, 255)) << "hover";
        // Moves the pointer off, so the next button is sampled in its normal look first.
        wt::moveTo(c.titleBgView(), {5, 5});
    }
    win.close();
}

TEST(CloseDialog, EachButtonTellsTheDelegateThenEndsTheDialog)
{
    // Member pointers let one loop run the same steps for the three buttons, with a new
    // controller, window and recorder each time.
    struct Case {
        KFButton* (CloseViewController::*button)();
        int result;
        const char* call;
    } cases[] = {
        {&CloseViewController::yesButton, CloseWindowController::ResultYes, "done"},
        {&CloseViewController::noButton, CloseWindowController::ResultNo, "deny"},
        {&CloseViewController::cancelButton, CloseWindowController::ResultCancel, "cancel"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        CloseViewController c;
        Answers answers;
        c.mDelegate = &answers;
        CloseWindowController win;
        win.setContentViewController(&c);
        KFButton* b = (c.*k.button)();
        // The timer fires inside the event loop that exec() starts. The click waits until the
        // window is exposed, since it has to land on a window that is really on screen.
        QTimer::singleShot(0, &win, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
            wt::click(b);
        });
        const int result = win.exec();
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(answers.calls, QStringList{QString::fromLatin1(k.call)});
        EXPECT_TRUE(answers.visibleDuringCall); // the delegate runs before the dialog goes
        EXPECT_FALSE(win.isVisible());
    }
}

TEST(CloseDialog, ClosingTheWindowTellsNobody)
{
    CloseViewController c;
    Answers answers;
    c.mDelegate = &answers;
    CloseWindowController win;
    win.setContentViewController(&c);
    QTimer::singleShot(0, &win, [&] { win.close(); });
    // ResultClosed differs from ResultCancel, so a caller that handles only the three button
    // results would miss this one.
    EXPECT_EQ(win.exec(), CloseWindowController::ResultClosed);
    EXPECT_TRUE(answers.calls.isEmpty());
}

TEST(CloseDialog, PressOutsideAWindowOnlyTellsTheDelegate)
{
    CloseViewController c;
    Answers answers;
    c.mDelegate = &answers;
    c.view(); // no window around it
    // There is no dialog to end here; the delegate call must still happen and the press must not
    // depend on an enclosing window.
    c.noButton()->click();
    EXPECT_EQ(answers.calls, QStringList{QStringLiteral("deny")});
    // Without a delegate a button only ends the dialog.
    CloseViewController bare;
    CloseWindowController win;
    win.setContentViewController(&bare);
    QTimer::singleShot(0, &win, [&] { bare.cancelButton()->click(); });
    EXPECT_EQ(win.exec(), CloseWindowController::ResultCancel);
}

} // namespace
