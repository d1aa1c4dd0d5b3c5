#pragma once

#include <QSpinBox>

// Reads the interval as a number from whatever text is typed: below the minimum gives
// the minimum, above the maximum gives the maximum, text that is not a number keeps
// the previous value. A plain QSpinBox refuses such text instead.
class SpinEdit final : public QSpinBox
{
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
};

// The value typed text gives: the number rounded to the nearest whole number and
// limited to minimum..maximum, or previous when the text is not a number.
int spinValueFromText(const QString& text, int minimum, int maximum, int previous);
