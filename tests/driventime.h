#pragma once

#include "settings/settingsfile.h"

#include <chrono>
#include <optional>

// Time for the settings saves that the test moves by hand: a clock that stands still
// until advanced, and the wake-up the file last asked for.
struct DrivenTime
{
    std::chrono::steady_clock::time_point now {};
    std::optional<std::chrono::steady_clock::time_point> wake;

    SettingsFile::Timing timing()
    {
        return { [this] { return now; }, [this](std::chrono::milliseconds delay) { wake = now + delay; } };
    }

    // Moves the clock on, waking the file at each wake-up it passes, as a timer would.
    void advance(SettingsFile& file, std::chrono::milliseconds by)
    {
        const auto end = now + by;
        while (wake && *wake <= end) {
            now = *wake;
            wake.reset();
            file.saveIfDue();
        }
        now = end;
    }
};
