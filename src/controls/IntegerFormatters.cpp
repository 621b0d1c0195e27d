/*
 * Accepts or refuses the text an edit would leave by scanning it once from left to right. The
 * answer is Acceptable or Invalid, never Intermediate. The second class changes only the scan,
 * which the inherited validate() reaches through the virtual call.
 */
#include "IntegerFormatters.h"

namespace {
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
           || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) || c == QChar(0x2028)
           || c == QChar(0x2029) || c.category() == QChar::Separator_Space;
}
}

bool OnlyIntegerValueFormatter::isPartialStringValid(const QString& text) const
{
    if (text.isEmpty())
        return true;
    int i = 0;
    const int n = text.size();
    while (i < n && isSpace(text.at(i)))
        ++i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    // Remembered so that a sign or blanks without a digit fail: "+" moves i to 1, equal to
    // digitsStart, and is refused.
    const int digitsStart = i;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
        ++i;
    if (i == digitsStart)
        return false;
    while (i < n && isSpace(text.at(i)))
        ++i;
    return i == n;
}

QValidator::State OnlyIntegerValueFormatter::validate(QString& input, int&) const
{
    return isPartialStringValid(input) ? Acceptable : Invalid;
}

bool OnlyIntegerValueHaveMinusFormatter::isPartialStringValid(const QString& text) const
{
    if (text == QLatin1String("-"))
        return true;
    return OnlyIntegerValueFormatter::isPartialStringValid(text);
}
