/*
 * Decides what a key press means to the log view, by two independent functions that keep no state.
 * bindingOf() walks the table from the top, lets matches() compare the rows with the event, and
 * gives back the action and select flag of the first row that fits, or Action::None. isTyping()
 * does not look at the table: it judges the event's text and modifiers alone, so a key may get an
 * answer from both, and the caller decides which counts first.
 */
#include "keytable.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <iterator>

namespace keys {

namespace {

// A row names either a standard key and leaves the last three members at their defaults, or `none`
// followed by a key and its modifiers.
struct Entry
{
    Action action;
    bool select;
    // The platform's standard key, or else one key with exact modifiers (Shift and the
    // keypad ignored where `anyShift` says so).
    QKeySequence::StandardKey standard;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool anyShift = false;
};

constexpr auto none = QKeySequence::UnknownKey;

// First match wins: Ctrl+Shift+Insert is the X11 paste of the primary selection before
// it is any other paste.
const Entry table[] = {
    { Action::PasteSelection, false, none, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier },
    { Action::SelectAll, false, QKeySequence::SelectAll },
    { Action::Copy, false, QKeySequence::Copy },
    { Action::Cut, false, QKeySequence::Cut },
    { Action::Paste, false, QKeySequence::Paste },
    { Action::Redo, false, QKeySequence::Redo },
    { Action::Redo, false, none, Qt::Key_Y, Qt::ControlModifier },
    { Action::Undo, false, QKeySequence::Undo },
    { Action::DeleteWordBefore, false, QKeySequence::DeleteStartOfWord },
    { Action::DeleteWordAfter, false, QKeySequence::DeleteEndOfWord },
    { Action::Backspace, false, none, Qt::Key_Backspace, Qt::NoModifier, true },
    { Action::Delete, false, QKeySequence::Delete },
    { Action::NewLine, false, none, Qt::Key_Return, Qt::NoModifier, true },
    { Action::NewLine, false, none, Qt::Key_Enter, Qt::NoModifier, true },
    { Action::PreviousChar, false, QKeySequence::MoveToPreviousChar },
    { Action::PreviousChar, true, QKeySequence::SelectPreviousChar },
    { Action::NextChar, false, QKeySequence::MoveToNextChar },
    { Action::NextChar, true, QKeySequence::SelectNextChar },
    { Action::PreviousWord, false, QKeySequence::MoveToPreviousWord },
    { Action::PreviousWord, true, QKeySequence::SelectPreviousWord },
    { Action::NextWord, false, QKeySequence::MoveToNextWord },
    { Action::NextWord, true, QKeySequence::SelectNextWord },
    { Action::PreviousLine, false, QKeySequence::MoveToPreviousLine },
    { Action::PreviousLine, true, QKeySequence::SelectPreviousLine },
    { Action::NextLine, false, QKeySequence::MoveToNextLine },
    { Action::NextLine, true, QKeySequence::SelectNextLine },
    { Action::PreviousPage, false, QKeySequence::MoveToPreviousPage },
    { Action::PreviousPage, true, QKeySequence::SelectPreviousPage },
    { Action::NextPage, false, QKeySequence::MoveToNextPage },
    { Action::NextPage, true, QKeySequence::SelectNextPage },
    { Action::StartOfLine, false, QKeySequence::MoveToStartOfLine },
    { Action::StartOfLine, true, QKeySequence::SelectStartOfLine },
    { Action::EndOfLine, false, QKeySequence::MoveToEndOfLine },
    { Action::EndOfLine, true, QKeySequence::SelectEndOfLine },
    { Action::StartOfText, false, QKeySequence::MoveToStartOfDocument },
    { Action::StartOfText, true, QKeySequence::SelectStartOfDocument },
    { Action::EndOfText, false, QKeySequence::MoveToEndOfDocument },
    { Action::EndOfText, true, QKeySequence::SelectEndOfDocument },
    { Action::ScrollUp, false, none, Qt::Key_Up, Qt::ControlModifier },
    { Action::ScrollDown, false, none, Qt::Key_Down, Qt::ControlModifier },
};

// Rows with a standard key leave the comparison to Qt, which knows the platform's shortcuts for
// it. In the other rows the modifiers must be equal, not just included: Ctrl+Shift+Up does not fit
// the Ctrl+Up row.
bool matches(const Entry& entry, const QKeyEvent* event)
{
    if (entry.standard != none)
        return event->matches(entry.standard);
    // Enter on the keypad carries the keypad flag, which would spoil the exact comparison. With
    // Shift held, this mask leaves Shift, anyShift takes that away too, and the rest equals the
    // row's NoModifier.
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (entry.anyShift)
        modifiers &= ~Qt::ShiftModifier;
    return event->key() == entry.key && modifiers == entry.modifiers;
}

} // namespace

Binding bindingOf(const QKeyEvent* event)
{
    for (const Entry& entry : table) {
        if (matches(entry, event))
            return { entry.action, entry.select };
    }
    return {};
}

bool isTyping(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // The first code unit stands for the whole text.
    const QChar c = text.at(0);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::MetaModifier)
        return false;
    // Alt with a key is a command of the window (a menu's access key); Ctrl+Alt is AltGr.
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier))
        return false;
    // Zero-width joiners and marks of direction are typed with Ctrl+Shift on some systems.
    if (c.category() == QChar::Other_Format)
        return true;
    // Has to come after the test for format characters, or a joiner typed with Ctrl+Shift would be
    // refused here.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier))
        return false;
    // Enter and Tab bring control characters, which are not printable, so they do not count as
    // typing. An emoji begins with half of a surrogate pair, which isPrint() refuses, hence the
    // test of its own.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.isSurrogate();
}

} // namespace keys
