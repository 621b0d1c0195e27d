#pragma once
// Formatters that refuse any edit leaving anything but a whole number in a field.
// Attach one with KFTextFieldBase::setFormatter(). Value limits are applied by the
// owners when editing ends, not here.

#include <QValidator>

class OnlyIntegerValueFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    // True accepts the text an edit would leave: empty, or one signed integer with
    // optional surrounding white space (any number of digits).
    virtual bool isPartialStringValid(const QString& text) const;
    State validate(QString& input, int& pos) const override;
};

class OnlyIntegerValueHaveMinusFormatter : public OnlyIntegerValueFormatter {
    Q_OBJECT
public:
    using OnlyIntegerValueFormatter::OnlyIntegerValueFormatter;
    // As the base, and a lone "-" is accepted too (so a negative can be typed).
    bool isPartialStringValid(const QString& text) const override;
};
