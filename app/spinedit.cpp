#include "spinedit.h"

#include <cmath>

int spinValueFromText(const QString& text, int minimum, int maximum, int previous)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(number))
        return previous;
    if (number <= minimum)
        return minimum;
    if (number >= maximum)
        return maximum;
    return int(std::lround(number));
}

SpinEdit::SpinEdit(QWidget* parent)
    : QSpinBox(parent)
{ }

QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

int SpinEdit::valueFromText(const QString& text) const
{
    return spinValueFromText(text, minimum(), maximum(), value());
}

void SpinEdit::fixup(QString& input) const { input = textFromValue(value()); }
