/*
 * Fits a window's saved or planned rectangle to the screens by treating each direction as a
 * separate half-open span of pixels. Restoring first limits the size, then looks for a screen the
 * window overlaps, and moves it only when there is none. That move and the one that makes a window
 * whole on a given screen share the same clamping, which counts the frame's margins into the
 * length. Nothing is kept between calls.
 */
#include "windowplacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Saved values may be anything from INT_MIN to INT_MAX: every sum is taken in 64 bits.
struct Span
{
    qint64 begin;
    qint64 end; // one past the last pixel
};

Span horizontal(const QRect& r) { return { r.left(), qint64(r.left()) + r.width() }; }
Span vertical(const QRect& r) { return { r.top(), qint64(r.top()) + r.height() }; }

// Half-open ends mean that spans which merely touch do not overlap: 0 to 100 and 100 to 200 share
// no pixel.
bool overlaps(Span a, Span b) { return a.begin < b.end && b.begin < a.end; }

// How far apart two spans are; 0 when they overlap or touch.
qint64 gap(Span a, Span b) { return std::max<qint64>({ 0, b.begin - a.end, a.begin - b.end }); }

// The start of a span of this length moved inside the area, at its start if it is longer.
int clampInto(int start, qint64 length, Span area)
{
    // Never below area.begin, as std::clamp needs ordered bounds. In an area from 0 to 1920,
    // length 800 gives 1120, while length 2000 gives 0 rather than -80.
    const qint64 last = std::max(area.begin, area.end - length);
    return int(std::clamp<qint64>(start, area.begin, last));
}

} // namespace

WindowPlacement usableWindowPlacement(const WindowPlacement& saved, const QList<QRect>& screens, const QMargins& frame)
{
    if (screens.isEmpty())
        return saved;
    QRect desktop;
    for (const QRect& screen : screens)
        desktop = desktop.united(screen);

    WindowPlacement placed = saved;
    // The minimum is applied last, so it wins even over a smaller desktop.
    placed.width = std::max(minimumWindowWidth, std::min(saved.width, desktop.width()));
    placed.height = std::max(minimumWindowHeight, std::min(saved.height, desktop.height()));

    const Span across { placed.left, qint64(placed.left) + placed.width };
    const Span down { placed.top, qint64(placed.top) + placed.height };
    const QRect* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const QRect& screen : screens) {
        if (overlaps(across, horizontal(screen)) && overlaps(down, vertical(screen)))
            return placed;
        const double distance
            = std::hypot(double(gap(across, horizontal(screen))), double(gap(down, vertical(screen))));
        // Strictly less, so the earlier screen in the list wins a tie.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &screen;
        }
    }
    placed.left = clampInto(placed.left, qint64(placed.width) + frame.left() + frame.right(), horizontal(*nearest));
    placed.top = clampInto(placed.top, qint64(placed.height) + frame.top() + frame.bottom(), vertical(*nearest));
    return placed;
}

qsizetype screenHoldingMost(const QRect& rect, const QList<QRect>& screens)
{
    qsizetype best = -1;
    qint64 bestArea = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect shown = rect.intersected(screens[i]);
        const qint64 area = shown.isEmpty() ? 0 : qint64(shown.width()) * shown.height();
        // Starting from 0, this passes over screens that show nothing, and equal areas keep the
        // lower index.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

WindowPlacement wholeOnScreen(const WindowPlacement& placement, const QMargins& frame, const QRect& screen)
{
    WindowPlacement placed = placement;
    placed.left = clampInto(placement.left, qint64(placement.width) + frame.left() + frame.right(), horizontal(screen));
    placed.top = clampInto(placement.top, qint64(placement.height) + frame.top() + frame.bottom(), vertical(screen));
    return placed;
}
