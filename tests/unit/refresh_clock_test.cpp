// The frame-locked pacing's refresh clock, fitted to the waits' wake times:
// it finds each wake's vertical blank however late the wake (within the
// refresh), and places the blanks near the true ones even where the measured
// interval is a little off and the wakes come at varying lateness.
#include "trials/refresh_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct ClockCase {
    const char* name;
    double periodCounts;     // the display's true interval, 10 MHz counts
    double measuredCounts;   // the interval the pacing measured
    uint32_t lateMaxCounts;  // wakes come 0.02 ms to this late
    double withinCounts;     // the clock's blanks lie this near the true ones
};

TEST(RefreshClock, PlacesTheBlanksNearTheTrueOnesAndFindsEachWakesBlank) {
    const std::vector<ClockCase> cases = {
        {"100 Hz, measured exact", 100000.0, 100000.0, 2200, 500},
        {"100 Hz, measured 100.009 Hz", 100000.0, 99991.0, 2200, 500},
        {"99.98 Hz, measured 0.02 % short", 100020.0, 100000.0, 2200, 500},
        {"200 Hz, wakes up to 0.5 ms late", 50000.0, 50010.0, 5000, 800},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::minstd_rand random(3);
        RefreshClock clock;
        StartRefreshClock(clock, c.measuredCounts);
        const int64_t first = 123456789;
        int64_t index = 0;
        double worstAfterSettling = 0;
        for (int wake = 0; wake < 3000; ++wake) {
            // A step waits 2 to 40 refreshes on; now and then a wake comes
            // late by 2 ms (a fifth of the 100 Hz refresh, two fifths at 200 Hz).
            index += 2 + static_cast<int64_t>(random() % 39);
            const auto blank =
                first + static_cast<int64_t>(static_cast<double>(index) * c.periodCounts);
            const int64_t late =
                wake % 97 == 50 ? 20000 : 200 + static_cast<int64_t>(random() % c.lateMaxCounts);
            const int64_t placed = ClockTakeWake(clock, blank + late, true);
            // The wake's own blank, never the one before or after.
            ASSERT_LT(std::llabs(placed - blank), static_cast<int64_t>(c.periodCounts / 4))
                << "wake " << wake;
            if (wake >= 200) {
                worstAfterSettling =
                    std::max(worstAfterSettling, std::fabs(static_cast<double>(placed - blank)));
            }
        }
        // Within the wakes' least lateness and a little: 0.05 ms (0.08 ms
        // where their lateness spreads over 0.5 ms).
        EXPECT_LT(worstAfterSettling, c.withinCounts);
        // A blank predicted (nothing confirmed it) is placed on the clock but
        // does not move it.
        const RefreshClock before = clock;
        const auto next =
            first + static_cast<int64_t>(static_cast<double>(index + 10) * c.periodCounts);
        ClockTakeWake(clock, next + 30000, false);
        EXPECT_EQ(clock.points, before.points);
    }
}

}  // namespace
