// Every text a whole run of each condition shows, in its controls and its
// boxes, comes from the catalogue: none is left compiled into the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/sim/driver.h"
#include "platform/sim/sim_internal.h"
#include "screens/screen_texts.h"
#include "scripted_participant.h"
#include "shell/entry.h"

namespace {

using namespace scripted;

class ShownTexts : public ::testing::TestWithParam<uint32_t> {};

// The texts the catalogue gives, with the titles' numbers filled in; the
// feedback box's figures differ per block and are matched by its start.
std::set<std::string> CatalogueTexts() {
    std::set<std::string> texts;
    for (uint32_t i = 0; i < kTextCount; ++i) {
        texts.insert(ScreenText(static_cast<TextId>(i)));
    }
    for (unsigned block = 1; block <= 12; ++block) {
        char title[64];
        std::snprintf(title, sizeof title, ScreenText(TextId::titleText), block, 12u);
        texts.insert(title);
    }
    return texts;
}

TEST_P(ShownTexts, EveryTextOfARunIsTheCatalogues) {
    const TempFolder folder("texts");
    sim::Driver driver;
    driver.setCurrentDirectory(folder.path());
    ResultsRecord expected = {};
    Participant participant(driver, expected);
    driver.start(ProgramEntry);
    WalkRun(driver, participant, expected, GetParam(), [] {});
    EXPECT_EQ(driver.runUntilExit(60000), 0u);
    const std::set<std::string> catalogue = CatalogueTexts();
    // The selector's condition numbers, the blank image and mark labels, and
    // the typed answers are not texts of the catalogue.
    const std::set<std::string> notTexts = {"", " ", "1", "2", "3", "4", "5", "6", "485", "34"};
    size_t checked = 0;
    for (const sim::Window* window : sim::EveryWindowMade()) {
        if (window->parent == nullptr || notTexts.count(window->text) != 0) {
            continue;
        }
        ++checked;
        EXPECT_EQ(catalogue.count(window->text), 1u) << "\"" << window->text << "\"";
    }
    EXPECT_GT(checked, 40u);
    const std::string feedback = ScreenText(TextId::feedbackText);
    const std::string feedbackStart = feedback.substr(0, feedback.find('%'));
    for (const sim::MessageBoxRecord& box : driver.boxes()) {
        EXPECT_EQ(catalogue.count(box.caption), 1u) << "\"" << box.caption << "\"";
        EXPECT_TRUE(catalogue.count(box.text) == 1 || box.text.rfind(feedbackStart, 0) == 0)
            << "\"" << box.text << "\"";
    }
    EXPECT_FALSE(driver.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, ShownTexts, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
