#pragma once

class QKeyEvent;

// The keys of the log view, in one table: the view's key handler acts on what it says,
// and the same table tells the window's shortcuts which keys the view keeps.
namespace keys {

enum class Action {
    None,
    // Caret movement; with Shift (the platform's select keys) the selection grows.
    PreviousChar,
    NextChar,
    PreviousWord,
    NextWord,
    PreviousLine,
    NextLine,
    PreviousPage,
    NextPage,
    StartOfLine,
    EndOfLine,
    StartOfText,
    EndOfText,
    // The view scrolls, the caret stays.
    ScrollUp,
    ScrollDown,
    // Editing.
    SelectAll,
    Copy,
    Cut,
    Paste,
    PasteSelection,
    Undo,
    Redo,
    DeleteWordBefore,
    DeleteWordAfter,
    Backspace,
    Delete,
    NewLine,
};

struct Binding
{
    Action action = Action::None;
    // A movement that extends the selection.
    bool select = false;
};

// What the key does in the view; Action::None for keys that belong to the window.
Binding bindingOf(const QKeyEvent* event);

// A key that types its text: printable, or a format character such as the zero-width
// joiner and non-joiner, and not a command (Ctrl, Alt or Meta; Ctrl+Alt is AltGr on some
// desktops). The view keeps these keys from the window's shortcuts, so a command must
// not be one of them.
bool isTyping(const QKeyEvent* event);

} // namespace keys
