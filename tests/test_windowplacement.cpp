/*
 * Checks the window placement functions against tables of plain rectangles, so no window or real
 * display is involved. A saved placement is run through usableWindowPlacement with and without
 * frame margins, a window is matched to the screen holding most of it, and the layout's default
 * place is fitted onto one screen. Each test loops over its own cases and adds the case name to a
 * failure.
 */
#include "settings/windowplacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stays outside the unnamed namespace
// below; a failure then reads like "691,142 535x458".
void PrintTo(const WindowPlacement& p, std::ostream* out)
{
    *out << p.left << ',' << p.top << ' ' << p.width << 'x' << p.height;
}

namespace {

// A placement still partly visible keeps its position, and only its size is limited. One that no
// screen shows is moved just far enough to be whole: at 5000,5000 a 535x458 window lands at 1600 -
// 535 = 1065 and 1000 - 458 = 542. With no screens known, even a zero size comes back unchanged.
TEST(WindowPlacement, UsableValuesStayOthersAreBroughtBack)
{
    const QList<QRect> one { QRect(0, 0, 1600, 1000) };
    // Side by side, the right one shorter: below it lies a hole no screen shows.
    const QList<QRect> two { QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 400) };
    struct Case
    {
        const char* name;
        QList<QRect> screens;
        WindowPlacement saved, placed;
    };
    // clang-format off
    const Case cases[] = {
        { "Layout", one, { 691, 142, 535, 458 }, { 691, 142, 535, 458 } },
        { "PartlyOffLeft", one, { -200, 30, 535, 458 }, { -200, 30, 535, 458 } },
        { "PartlyOffBottomRight", one, { 1500, 950, 535, 458 }, { 1500, 950, 535, 458 } },
        { "AcrossTwoScreens", two, { 900, 100, 400, 300 }, { 900, 100, 400, 300 } },
        { "WiderThanOneScreen", two, { 0, 0, 1900, 350 }, { 0, 0, 1900, 350 } },
        { "Huge", one, { 691, 142, INT_MAX, INT_MAX }, { 691, 142, 1600, 1000 } },
        { "Zero", one, { 691, 142, 0, 0 }, { 691, 142, minimumWindowWidth, minimumWindowHeight } },
        { "Negative", one, { 10, 10, -5, INT_MIN }, { 10, 10, minimumWindowWidth, minimumWindowHeight } },
        { "WhollyLeft", one, { -900, 16, 300, 200 }, { 0, 16, 300, 200 } },
        { "WhollyBelowRight", one, { 5000, 5000, 535, 458 }, { 1065, 542, 535, 458 } },
        { "ExtremeCorner", one, { INT_MAX, INT_MIN, 535, 458 }, { 1065, 0, 535, 458 } },
        { "InTheHoleBetweenScreens", two, { 1200, 500, 300, 200 }, { 1200, 200, 300, 200 } },
        { "HugeAndFarAway", one, { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, { 0, 0, 1600, 1000 } },
        { "NoScreenKnown", {}, { 1, 2, 0, 0 }, { 1, 2, 0, 0 } },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(usableWindowPlacement(c.saved, c.screens), c.placed) << c.name;
}

// A window brought back onto a screen is whole there with its frame, as the layout's place is.
TEST(WindowPlacement, BroughtBackWholeWithItsFrame)
{
    const QList<QRect> one { QRect(0, 0, 1600, 1000) };
    const QList<QRect> two { QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 400) };
    // Left, top, right, bottom. The position is that of the frame's corner while the size excludes
    // the frame, so 535x458 takes up 551x506 on the screen, and 200 of height takes up 248.
    const QMargins frame(8, 40, 8, 8);
    struct Case
    {
        const char* name;
        QList<QRect> screens;
        WindowPlacement saved, placed;
    };
    // clang-format off
    const Case cases[] = {
        { "PartlyOffStays", one, { 1500, 950, 535, 458 }, { 1500, 950, 535, 458 } },
        { "WhollyBelowRight", one, { 5000, 5000, 535, 458 }, { 1600 - 551, 1000 - 506, 535, 458 } },
        { "WhollyLeft", one, { -900, 16, 300, 200 }, { 0, 16, 300, 200 } },
        { "ExtremeCorner", one, { INT_MAX, INT_MIN, 535, 458 }, { 1600 - 551, 0, 535, 458 } },
        { "InTheHoleBetweenScreens", two, { 1200, 500, 300, 200 }, { 1200, 400 - 248, 300, 200 } },
        // Too large with its frame: the title bar's corner on the screen.
        { "HugeAndFarAway", one, { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, { 0, 0, 1600, 1000 } },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(usableWindowPlacement(c.saved, c.screens, frame), c.placed) << c.name;
}

TEST(WindowPlacement, TheScreenHoldingMostOfAWindow)
{
    const QList<QRect> two { QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 400) };
    struct Case
    {
        const char* name;
        QRect window;
        qsizetype screen;
    };
    // The shared area decides, not the corner: 900,100 400x200 covers 100x200 of the first screen
    // and 300x200 of the second, giving index 1. A window touching no screen gives -1.
    const Case cases[] = {
        { "OnTheFirst", QRect(100, 100, 300, 200), 0 },
        { "MostlyOnTheSecond", QRect(900, 100, 400, 200), 1 },
        // Its corner lies on no screen, below the shorter one.
        { "CornerInTheHole", QRect(1100, 300, 400, 300), 1 },
        { "CornerOffMostOnTheFirst", QRect(-200, 500, 900, 400), 0 },
        { "OnNone", QRect(3000, 3000, 100, 100), -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenHoldingMost(c.window, two), c.screen) << c.name;
}

TEST(WindowPlacement, TheLayoutsPlaceIsMovedWholeOntoTheScreen)
{
    // With the frame below, its far edges are at 691 + 551 = 1242 and 142 + 506 = 648. Each axis
    // moves on its own: a 1024x768 screen changes only the left, to 473. Where the window cannot
    // fit, the top left corner wins and the size is kept.
    const WindowPlacement layout { 691, 142, 535, 458 };
    const QMargins frame(8, 40, 8, 8);
    struct Case
    {
        const char* name;
        QRect screen;
        WindowPlacement placed;
    };
    // clang-format off
    const Case cases[] = {
        { "RoomEnough", QRect(0, 0, 1600, 1000), layout },
        { "SmallScreen", QRect(0, 0, 1024, 768), { 1024 - 551, 142, 535, 458 } },
        // 1920 x 1080 at 200 %.
        { "Scaled", QRect(0, 0, 960, 540), { 960 - 551, 540 - 506, 535, 458 } },
        { "PanelOnTop", QRect(0, 200, 1280, 800), { 691, 200, 535, 458 } },
        { "SecondScreenLeft", QRect(-1024, 0, 1024, 768), { -551, 142, 535, 458 } },
        { "TooSmallForIt", QRect(0, 0, 500, 400), { 0, 0, 535, 458 } },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(wholeOnScreen(layout, frame, c.screen), c.placed) << c.name;
}

} // namespace
