#pragma once
// Typing into a number field of the panels as a user does.
#include "WidgetEvents.h"
#include "KFTextField.h"

#include <QTest>
#include <gtest/gtest.h>

// A click into the field (which selects its text), the keys, then a click
// elsewhere, which ends the editing and reports the mouse-up.
inline void typeInto(KFTextFieldBase* field, QWidget* elsewhere, const QString& text)
{
    wt::click(field, {5, 5});
    QWidget* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(editor, text);
    wt::click(elsewhere, {3, 3});
}
