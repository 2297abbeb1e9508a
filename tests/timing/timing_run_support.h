// What the timing tests share: a timing run on the simulated desktop with no
// one at it, every message box dismissed as it shows.
#pragma once

#include <gtest/gtest.h>

#include "platform/sim/driver.h"

// Starts the program's entry (with the test's own steps) and waits until it
// has exited, dismissing each box; a run that waits for nothing fails.
inline void RunToTheEndDismissingBoxes(sim::Driver& driver, void (*entry)()) {
    driver.start(entry);
    while (!driver.exited()) {
        if (driver.openBox() != nullptr) {
            driver.dismissBox();
        } else {
            ASSERT_TRUE(driver.waitUntil(
                [&driver] { return driver.openBox() != nullptr || driver.exited(); }, 600000))
                << "the run stopped";
        }
    }
}
