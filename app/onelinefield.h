#pragma once

#include <QValidator>

// Keeps a one-line field on one line: of a text pasted, dropped or set with line breaks
// (a line copied from a terminal or a file manager ends in one), the first line stays
// and the rest goes, as single-line entries elsewhere on the desktop do. A path ending in
// a line feed names no file, and a line break in a saved value would start a line of
// its own in the settings file.
class OneLineValidator final : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;
};
