// What the operator build's desktop tests share: a run of the real
// experiment with the popup opened by a right click on the background.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/driver.h"
#include "shell/entry.h"
#include "shell/sequencer.h"

namespace operator_test {

// The first tick is armed at 0 ms and runs at the system's minimum period.
inline constexpr uint32_t kFirstTick = USER_TIMER_MINIMUM;
// A point of the main window's background, outside the layout box.
inline constexpr POINT kBackground = {5, 5};
inline const std::string kGoto = "Goto ...";
inline const std::string kGoOn = "G\xe5 videre";

class OperatorRun : public ::testing::Test {
  protected:
    void start() {
        driver.facts().startTick = 5000;
        driver.start(ProgramEntry);
    }
    // The selector is up.
    void startToSelector() {
        start();
        driver.wait(kFirstTick);
    }
    // Condition chosen on the selector; its laboratory screen is up.
    void chooseCondition(int condition) {
        driver.clickControl(std::to_string(condition));
        driver.wait(kTickAfterScreen);
    }

    void openMenu() { driver.rightClickAt(kBackground); }
    // The popup's "Goto ..." submenu, opened.
    std::vector<sim::Driver::MenuItem> openGoto() {
        openMenu();
        driver.openSubmenu(kGoto);
        return driver.menuItems();
    }
    // The popup's own items, read and the popup cancelled.
    std::vector<sim::Driver::MenuItem> popupItems() {
        openMenu();
        auto items = driver.menuItems();
        driver.cancelMenu();
        return items;
    }
    sim::Driver::MenuItem popupItem(const std::string& text) {
        for (const auto& item : popupItems()) {
            if (item.text == text) {
                return item;
            }
        }
        ADD_FAILURE() << "no popup item \"" << text << "\"";
        return {};
    }
    void gotoScreen(const std::string& name) {
        openGoto();
        driver.chooseMenuItem(name);
    }
    void choose(const std::string& text) {
        openMenu();
        driver.chooseMenuItem(text);
    }
    bool showing(const std::string& text) {
        HWND control = driver.findControl(text);
        return control != nullptr && driver.isVisible(control);
    }
    // A run ended on purpose: neither results file was opened, and the run
    // left no checkpoint behind.
    void expectNothingSaved() {
        for (const std::string& path : sim::Files().opened) {
            const std::string name = std::filesystem::path(path).filename().string();
            EXPECT_TRUE(name != "results.bin" && name != "results.txt") << path << " was opened";
        }
        const std::string folder = driver.currentDirectory();
        EXPECT_FALSE(std::filesystem::exists(folder + "/results-checkpoint.bin"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/results-checkpoint.tmp"));
    }

    sim::Driver driver;
};

}  // namespace operator_test
