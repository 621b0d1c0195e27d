/*
 * Covers how text fields begin and end their editing, plus the integer formatters and the vertical
 * centring cell. A click starts editing and installs a mouse monitor; a press outside, Return,
 * Enter or Tab commits the typed text, reports once to the delegate and removes the monitor, while
 * Esc restores the old text without a report. LocalMouseMonitor::installedCount() is shared by the
 * fields, so the tests use it to see whether a monitor was left behind or installed twice. The
 * fixtures give the first focus to another widget, because a field that gets focus would start
 * editing.
 */
#include "WidgetEvents.h"

#include "FlippedViews.h"
#include "IntegerFormatters.h"
#include "KFLabel.h"
#include "KFStepper.h"
#include "LocalMouseMonitor.h"
#include "RDTextField.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Copies the text at the moment of the report. Reading the label afterwards would not show whether
// the typed value was already in place when the owner was told.
struct LabelReports : KFLabelDelegate {
    int in = 0, out = 0;
    QString textAtOut;
    void labelMouseDownInView(KFLabel*, QMouseEvent*) override { ++in; }
    void labelMouseDownOutView(KFLabel* l, QMouseEvent*) override
    {
        ++out;
        textAtOut = l->stringValue();
    }
};

// `up` is the report that editing has ended, so it is the counterpart of LabelReports::out.
struct FieldReports : RDTextFieldDelegate {
    int down = 0, up = 0;
    void actionMouseDownForTextFieldBlock(RDTextField*) override { ++down; }
    void actionMouseUpForTextFieldBlock(RDTextField*) override { ++up; }
};

// A label or a number field on `parent`, with the reports of the end of its editing.
struct ReportingField {
    ReportingField(bool label, QWidget* parent)
        : isLabel(label)
    {
        // The two field classes report through different delegate types, and only one of the two
        // recorders is connected.
        if (isLabel) {
            auto* l = new KFLabel(parent);
            l->mDelegate = &labelReports;
            field = l;
        } else {
            auto* f = new RDTextField(parent);
            f->mouseDelegate = &fieldReports;
            field = f;
        }
    }
    // The field points at the recorder inside this object. A copy would have its own recorder that
    // never hears anything, so copying is switched off.
    ReportingField(const ReportingField&) = delete;
    ReportingField& operator=(const ReportingField&) = delete;
    int reports() const { return isLabel ? labelReports.out : fieldReports.up; }

    bool isLabel;
    LabelReports labelReports;
    FieldReports fieldReports;
    // Owned by the parent widget passed to the constructor, not by this struct.
    KFTextFieldBase* field = nullptr;
};

// Members are set up in the order written, so `window` must stay first: the widgets after it take
// it, or a view inside it, as parent. Those widgets are deleted by the window.
struct FieldFixture : ::testing::Test {
    KFView window;
    // Takes the window's first focus, so no field starts editing on show.
    QWidget* focusSink = [this] {
        auto* w = new QWidget(&window);
        w->setFocusPolicy(Qt::StrongFocus);
        w->setGeometry(300, 0, 10, 10);
        return w;
    }();
    KFView* panel = new KFView(&window);
    KFView* elsewhere = new KFView(&window);
    KFLabel* label = new KFLabel(panel);
    KFStepper* stepper = new KFStepper(panel);
    LabelReports reports;

    void SetUp() override
    {
        window.resize(400, 200);
        panel->setGeometry(0, 0, 250, 100);
        elsewhere->setGeometry(0, 120, 400, 80);
        label->setGeometry(20, 20, 120, 24);
        label->setStringValue(QStringLiteral("1920"));
        label->mDelegate = &reports;
        // The label ends at x = 140 and the stepper begins at 142, so a click on the stepper is
        // outside the label's own rectangle.
        stepper->setGeometry(142, 20, 13, 24);
        ASSERT_TRUE(wt::showActive(window));
        // A monitor left over from an earlier test would upset the counts below, so it is caught
        // before the test starts.
        ASSERT_EQ(LocalMouseMonitor::installedCount(), 0);
    }
    void TearDown() override
    {
        // Runs while `reports` still exists. The members are destroyed afterwards in reverse
        // order, so `reports` goes before the window and the label in it.
        window.hide();
    }
};

TEST_F(FieldFixture, OutsideClickEndsEditingOnceAndRemovesTheMonitor)
{
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        // Only the counters are reset. The object stays where it is, so the label's delegate
        // pointer remains valid for the second button.
        reports = {};
        wt::click(label, {10, 10});
        ASSERT_TRUE(label->isEditing());
        EXPECT_EQ(reports.in, 1);
        ASSERT_NE(label->eventMonitor(), nullptr);
        EXPECT_EQ(LocalMouseMonitor::installedCount(), 1);

        // End puts the cursor behind the text and drops a selection, so typing "0" makes 19200 out
        // of 1920 instead of replacing it.
        QTest::keyClick(label->currentEditor(), Qt::Key_End);
        QTest::keyClicks(label->currentEditor(), QStringLiteral("0"));
        wt::click(elsewhere, {50, 40}, button);
        EXPECT_EQ(reports.out, 1);
        EXPECT_EQ(reports.textAtOut, QStringLiteral("19200")); // the owner reads the typed value
        EXPECT_FALSE(label->isEditing());
        EXPECT_EQ(label->eventMonitor(), nullptr);
        EXPECT_EQ(LocalMouseMonitor::installedCount(), 0);
        EXPECT_EQ(label->stringValue(), QStringLiteral("19200"));

        wt::click(elsewhere, {60, 40}, button);
        EXPECT_EQ(reports.out, 1); // once only
        // The second pass expects 19200 again, so it has to start from 1920 as the first did.
        label->setStringValue(QStringLiteral("1920"));
    }
}

TEST_F(FieldFixture, ClicksOnTheStepperOrInsideKeepEditing)
{
    wt::click(label, {10, 10});
    ASSERT_TRUE(label->isEditing());
    // The stepper lies outside the label but counts as part of it, so changing the number with the
    // arrows does not end the editing.
    wt::click(stepper, {6, 5});
    wt::click(label, {30, 10});
    EXPECT_EQ(reports.out, 0);
    EXPECT_TRUE(label->isEditing());
    EXPECT_NE(label->eventMonitor(), nullptr);
    // Becoming first responder again installs no second monitor.
    label->setFocus();
    label->addLocalMonitor();
    EXPECT_EQ(LocalMouseMonitor::installedCount(), 1);
}

TEST_F(FieldFixture, ClickingAnotherFieldMovesTheEditingThere)
{
    auto* second = new KFLabel(elsewhere);
    second->setGeometry(20, 20, 100, 24);
    // A child added after its parent is on screen stays hidden until it is shown explicitly.
    second->show();
    wt::click(label, {10, 10});
    // One press does two things: the first label's monitor sees it as outside and ends that
    // editing, then the second label starts its own.
    wt::click(second, {10, 10});
    EXPECT_EQ(reports.out, 1);
    EXPECT_FALSE(label->isEditing());
    EXPECT_TRUE(second->isEditing());
    EXPECT_NE(second->eventMonitor(), nullptr);
}

// Tab takes the typed value at once: a save or a quit by key that follows finds
// it in the document, not only in the field.
TEST_F(FieldFixture, TabReportsTheEndOfEditingAndTheNextFieldEdits)
{
    auto* next = new KFLabel(panel);
    next->setGeometry(20, 60, 100, 24);
    next->show();
    wt::click(label, {10, 10});
    QTest::keyClick(label->currentEditor(), Qt::Key_Tab);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(reports.out, 1);
    EXPECT_EQ(label->eventMonitor(), nullptr);
    // The stepper was created between the two labels, yet Tab goes past it to the next text field.
    ASSERT_TRUE(next->isEditing());
    wt::click(elsewhere, {50, 40});
    EXPECT_EQ(reports.out, 1); // the label's editing was reported once
    EXPECT_FALSE(next->isEditing());
}

TEST_F(FieldFixture, PressesInAPopUpMenuAreNoOutsideClick)
{
    wt::click(label, {10, 10});
    QMenu menu;
    menu.addAction(QStringLiteral("粘贴"));
    menu.popup(QPoint(300, 150));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Sent to the menu's native window rather than to the widget, so the press goes through the
    // application's normal dispatch. The menu is a window of its own, and its presses must not end
    // the editing, or choosing an entry would close the field it is meant for.
    QTest::mousePress(menu.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(menu.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(reports.out, 0);
    EXPECT_NE(label->eventMonitor(), nullptr);
}

TEST_F(FieldFixture, FieldWithoutDelegateStillEndsItsEditing)
{
    // Ending the editing must not hang on having somebody to tell.
    label->mDelegate = nullptr;
    wt::click(label, {10, 10});
    wt::click(elsewhere, {50, 40});
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->eventMonitor(), nullptr);
}

TEST(RDTextField, ReportsPressAndTheEndOfEditing)
{
    KFView w;
    w.resize(300, 100);
    auto* sink = new QWidget(&w); // takes the first focus
    sink->setFocusPolicy(Qt::StrongFocus);
    sink->setGeometry(280, 0, 10, 10);
    auto* field = new RDTextField(&w);
    field->setGeometry(10, 10, 80, 24);
    // The field is also the formatter's parent and so deletes it.
    field->setFormatter(new OnlyIntegerValueHaveMinusFormatter(field));
    auto* other = new KFView(&w);
    other->setGeometry(150, 10, 100, 60);
    FieldReports r;
    field->mouseDelegate = &r;
    ASSERT_TRUE(wt::showActive(w));

    wt::click(field, {5, 5});
    EXPECT_EQ(r.down, 1);
    ASSERT_TRUE(field->isEditing());
    // The text is checked after each key: "-", "-1" and "-12" pass, while "-12a" is refused and
    // leaves "-12" in the field. A lone minus has to pass, or no negative number could be typed.
    QTest::keyClicks(field->currentEditor(), QStringLiteral("-12a"));
    EXPECT_EQ(field->stringValue(), QStringLiteral("-12")); // the formatter refused the letter
    wt::click(other, {5, 5});
    EXPECT_EQ(r.up, 1);
    EXPECT_EQ(field->intValue(), -12);
    EXPECT_EQ(field->eventMonitor(), nullptr);
    EXPECT_EQ(field->insertionPointColor(), QColor(Qt::white));
}

// Return and keypad Enter end the typing as a click outside does (one report,
// the typed value kept, the monitor gone); Esc drops it and shows the stored
// text again, unreported. The keys stay the field's: a dialog's default button
// and a shortcut on the same key get nothing.
TEST(FieldKeys, ReturnCommitsAsAClickOutsideAndEscRestores)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool commits;
    };
    const Case cases[] = {{"Return", Qt::Key_Return, Qt::NoModifier, true},
                          {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                          {"Esc", Qt::Key_Escape, Qt::NoModifier, false}};
    for (const Case& c : cases) {
        // Both field kinds go through the same steps, so the three keys give six runs, each with a
        // new dialog.
        for (const bool isLabel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (isLabel ? " in a label" : " in a number field"));
            QDialog dialog;
            dialog.resize(300, 100);
            auto* sink = new QWidget(&dialog); // takes the first focus
            sink->setFocusPolicy(Qt::StrongFocus);
            sink->setGeometry(280, 0, 10, 10);
            auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
            ok->setGeometry(200, 60, 80, 30);
            // The default button would be clicked by a Return or Enter that the field lets
            // through, and the action below has the tested key as its shortcut. Both counters
            // staying at 0 shows that the field keeps the key.
            ok->setDefault(true);
            int okClicks = 0;
            QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
            auto* shortcut = new QAction(&dialog);
            shortcut->setShortcut(QKeySequence(c.key));
            dialog.addAction(shortcut);
            int shortcuts = 0;
            QObject::connect(shortcut, &QAction::triggered, [&] { ++shortcuts; });
            auto* other = new KFView(&dialog);
            other->setGeometry(150, 10, 40, 40);

            ReportingField made(isLabel, &dialog);
            KFTextFieldBase* field = made.field;
            auto reports = [&] { return made.reports(); };
            field->setGeometry(10, 10, 80, 24);
            field->setStringValue(QStringLiteral("25"));
            ASSERT_TRUE(wt::showActive(dialog));

            wt::click(field, {5, 5});
            ASSERT_TRUE(field->isEditing());
            QWidget* editor = field->currentEditor();
            // Selects the whole text, so that "60" replaces "25" and does not extend it.
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("60"));
            QTest::keyClick(editor, c.key, c.mods);

            EXPECT_FALSE(field->isEditing());
            // Esc has to remove the monitor as well, even though it reports nothing.
            EXPECT_EQ(LocalMouseMonitor::installedCount(), 0);
            EXPECT_EQ(reports(), c.commits ? 1 : 0);
            if (isLabel && c.commits) {
                EXPECT_EQ(made.labelReports.textAtOut, QStringLiteral("60")); // the owner reads the typed value
            }
            EXPECT_EQ(field->stringValue(), c.commits ? QStringLiteral("60") : QStringLiteral("25"));
            EXPECT_EQ(okClicks, 0);
            EXPECT_EQ(shortcuts, 0);
            // An Esc that got past the field would close the QDialog, since that is what QDialog
            // does with the key.
            EXPECT_TRUE(dialog.isVisible());
            // The next press elsewhere finds nothing left to report.
            wt::click(other, {5, 5});
            EXPECT_EQ(reports(), c.commits ? 1 : 0);
        }
    }
}

// Tab and Back-tab take the typed value as Return does, while the typed text is
// still the editor's, and the focus goes on to the next field.
TEST(FieldKeys, TabAndBackTabTakeTheTypedValue)
{
    for (const bool back : {false, true}) {
        for (const bool isLabel : {false, true}) {
            SCOPED_TRACE(std::string(back ? "Back-tab" : "Tab") + (isLabel ? " in a label" : " in a number field"));
            KFView w;
            w.resize(300, 100);
            auto* before = new QLineEdit(&w);
            before->setGeometry(200, 10, 60, 24);
            ReportingField made(isLabel, &w);
            KFTextFieldBase* field = made.field;
            auto* after = new QLineEdit(&w);
            after->setGeometry(200, 50, 60, 24);
            // Places `before` directly ahead of the field in the Tab chain; `after` was created
            // later and follows it. The two directions therefore lead to different widgets, and
            // the focus check below can tell them apart.
            QWidget::setTabOrder(before, field);
            auto reports = [&] { return made.reports(); };
            field->setGeometry(10, 10, 80, 24);
            field->setStringValue(QStringLiteral("25"));
            ASSERT_TRUE(wt::showActive(w));

            wt::click(field, {5, 5});
            ASSERT_TRUE(field->isEditing());
            QWidget* editor = field->currentEditor();
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("60"));
            // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
            QTest::keyClick(editor, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);

            EXPECT_FALSE(field->isEditing());
            EXPECT_EQ(reports(), 1);
            if (isLabel) {
                EXPECT_EQ(made.labelReports.textAtOut, QStringLiteral("60"));
            }
            EXPECT_EQ(field->stringValue(), QStringLiteral("60"));
            EXPECT_EQ(LocalMouseMonitor::installedCount(), 0);
            EXPECT_TRUE((back ? before : after)->hasFocus());
            // The editing has already been reported by the key, so this press outside must not
            // report it again.
            wt::click(after, {5, 5});
            EXPECT_EQ(reports(), 1);
        }
    }
}

TEST(IntegerFormatters, WholeNumberTable)
{
    OnlyIntegerValueFormatter plain;
    OnlyIntegerValueHaveMinusFormatter minus;
    struct Case {
        const char* text;
        bool plain, minus;
    } cases[] = {
        {"", true, true},           {"12", true, true},     {"+7", true, true},      {"-5", true, true},
        {" 12", true, true},        {"12 \n", true, true},  {"-", false, true},      {" -", false, false},
        {"1.5", false, false},      {"12a", false, false},  {"a", false, false},     {"+", false, false},
        {"99999999999999", true, true}, {"1 2", false, false}, {"--1", false, false},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(plain.isPartialStringValid(t), c.plain) << '"' << c.text << '"';
        EXPECT_EQ(minus.isPartialStringValid(t), c.minus) << '"' << c.text << '"';
    }
}

TEST(KFCenterYTextFieldCell, CentresOnlyWhenThereIsRoom)
{
    KFLabel l;
    l.setBezeled(false);
    l.setBordered(false);
    l.setStringValue(QStringLiteral("文字"));
    KFCenterYTextFieldCell* cell = l.fieldCell();
    // Measured instead of written as a number, because the text height depends on the fonts of the
    // machine.
    const double textH = cell->cellSizeForBounds(QRectF(0, 0, 100, 100)).height();

    const QRectF tall = cell->drawingRectForBounds(QRectF(0, 0, 100, 60));
    EXPECT_DOUBLE_EQ(tall.height(), textH);
    // The spare height is split evenly: a text 16 high in 60 would start at (60 - 16) / 2 = 22.
    EXPECT_DOUBLE_EQ(tall.y(), (60 - textH) / 2);

    KFTextFieldCell base;
    base.setControlView(&l);
    // Exactly as high as the text, so there is nothing to share out. The centring cell must then
    // give the same rectangle as a plain cell on the same label, without a shift.
    const QRectF tight(0, 0, 100, textH);
    EXPECT_EQ(cell->drawingRectForBounds(tight), base.drawingRectForBounds(tight));
}

} // namespace
