#pragma once

#include <QList>
#include <QString>

// The texts of persisted values: how a value is written, and how the text read is
// turned back into a value.

// Decimal digits, "-" in front of a negative number.
QString textOfWholeNumber(qint32 value);

// "1" for yes, "0" for no.
QString textOfYesNo(bool value);

// The text without its outer characters of codes 0 to 32 read as a whole number:
// optional blanks and tabs, an optional sign, an optional base prefix ("$", "x", "X",
// "0x", "0X" hex, "%" binary, "&" octal) and digits of that base, nothing more.
// Base 10 must fit the signed 32-bit range; the other bases take up to 32 bits and
// wrap to signed ("$FFFFFFFF" is -1), with a "-" applied before the wrap. Anything
// else, and a text longer than 255 characters, gives 0.
qint32 wholeNumberFromText(const QString& text);

// Yes when the lowest 8 bits of the whole number are not all zero.
bool yesNoFromText(const QString& text);

// One entry of a window's list of persistent properties, split into its names.
struct SessionItemName
{
    QString component;
    QString property;
};

// Splits "Edit1.Text;Height;..." at ";", skipping empty pieces; a piece without "."
// names a property of the window itself. Both names lose their outer characters of
// codes 0 to 32; an item left with an empty name is dropped.
QList<SessionItemName> sessionItemNames(const QString& list, const QString& windowName);
