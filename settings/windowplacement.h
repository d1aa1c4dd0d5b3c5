#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

// A main window's saved place: its outer frame's top-left corner and its size inside
// the frame, as the settings file holds them.
struct WindowPlacement
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The smallest restored window: the menu and the beginnings of the fields still show.
constexpr int minimumWindowWidth = 240;
constexpr int minimumWindowHeight = 160;

// Where a window restored from saved values goes, given the screens' available areas.
// Usable values stay exactly as they are, a window partly off screen included. A size
// beyond what the screens show together is cut to that, one below the minimum raised to
// it; a window that no screen would show is moved onto the nearest screen, whole with
// its frame where it fits, its top-left corner (and so its title bar) on that screen in
// any case.
WindowPlacement usableWindowPlacement(
    const WindowPlacement& saved, const QList<QRect>& screens, const QMargins& frame = QMargins());

// The screen (its index) that shows the largest part of the rectangle; -1 when none shows any.
qsizetype screenHoldingMost(const QRect& rect, const QList<QRect>& screens);

// Where a window at the layout's place goes on the screen it opens on (its available
// area): moved just enough to be whole on it, frame included, in each direction where it
// fits, and to the screen's left or top edge where it does not. The size stays.
WindowPlacement wholeOnScreen(const WindowPlacement& placement, const QMargins& frame, const QRect& screen);
