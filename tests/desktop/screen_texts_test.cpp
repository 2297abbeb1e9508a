// The screens' texts come from the program's catalogue resource: a
// translation put in its place is what the participant reads, and a program
// whose catalogue is damaged ends before a run begins.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/sim/driver.h"
#include "screens/text_catalogue.h"
#include "shell/entry.h"
#include "shell/sequencer.h"

namespace {

constexpr uint32_t kFirstTick = USER_TIMER_MINIMUM;
// The space ends the hex escape; a letter from a to f directly after it would be read as part of
// the number.
const std::string kGoOn = "G\xe5 videre";

// Read in binary mode, so that line ends and bytes above 127 reach the program unchanged.
std::string Committed() {
    std::ifstream in(std::string(MASKFACE_SOURCE_DIR) + "/res/texts.cat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Swaps the whole line of a key, or removes it when the new line is empty. The search includes the
// line break before the key, so the key must stand in the file below its first line. In
// "a=1\nb=2\nc=3\n" with key b, the break is at 3 and the line's end at 7, so four bytes from 4 on
// are replaced.
std::string Replaced(std::string bytes, const std::string& key, const std::string& line) {
    const size_t at = bytes.find("\n" + key + "=");
    const size_t end = bytes.find('\n', at + 1);
    return bytes.replace(at + 1, end - at, line.empty() ? "" : line + "\n");
}

class ScreenTexts : public ::testing::Test {
  protected:
    // Call this before the program starts, since the catalogue is checked before the selector
    // comes up.
    void giveCatalogue(const std::string& bytes) {
        driver.facts().resources[{10, kTextCatalogueId}] =
            std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Passes the selector and the laboratory number, waiting after each for the next screen. It
    // finds the button by its Norwegian text, so a test that translates that button cannot use it.
    void reachFirstTitle() {
        driver.start(ProgramEntry);
        driver.wait(kFirstTick);
        driver.clickControl("1");
        driver.wait(kTickAfterScreen);
        driver.type("485");
        driver.clickControl(kGoOn);
        driver.wait(kTickAfterScreen);
    }

    sim::Driver driver;
};

TEST_F(ScreenTexts, TranslatedCatalogueIsWhatTheScreensShow) {
    std::string bytes = Replaced(Committed(), "title.button", "title.button=Continue");
    bytes = Replaced(bytes, "title.text", "title.text=Block %u of %u");
    giveCatalogue(bytes);
    reachFirstTitle();
    EXPECT_NE(driver.findControl("Continue"), nullptr);
    EXPECT_NE(driver.findControl("Block 1 of 12"), nullptr);
    // The old texts must be gone too, which a lookup of the new ones alone would not show.
    EXPECT_EQ(driver.findControl("Fortsett"), nullptr);
    EXPECT_EQ(driver.findControl("Blokk 1 av 12"), nullptr);
}

TEST_F(ScreenTexts, TheBuiltCatalogueShowsTheNorwegianTexts) {
    reachFirstTitle();
    EXPECT_NE(driver.findControl("Fortsett"), nullptr);
    EXPECT_NE(driver.findControl("Blokk 1 av 12"), nullptr);
}

// A key left out, a text that lost a placeholder, no catalogue at all.
class DamagedCatalogue : public ScreenTexts, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedCatalogue, EndsTheProgramWithABoxBeforeTheSelector) {
    const std::string catalogues[] = {
        Replaced(Committed(), "gender.male", ""),
        Replaced(Committed(), "feedback.text", "feedback.text=%s %lu%% %lu"),
        "",
    };
    giveCatalogue(catalogues[GetParam()]);
    driver.start(ProgramEntry);
    // No wait comes first: the box must be open as soon as the start returns. The assertion also
    // guards the pointer used next.
    ASSERT_NE(driver.openBox(), nullptr);
    EXPECT_NE(driver.openBox()->text.find("resource 3100"), std::string::npos);
    driver.dismissBox();
    // Exit code 1 tells this end apart from a normal one, which gives 0.
    EXPECT_EQ(driver.runUntilExit(1000), 1u);
    EXPECT_EQ(driver.findControl("1"), nullptr);
    EXPECT_EQ(driver.boxes().size(), 1u);
}

// These are indexes into the array in the test, so a new damaged catalogue needs its index added
// here.
INSTANTIATE_TEST_SUITE_P(Catalogues, DamagedCatalogue, ::testing::Values(0, 1, 2));

}  // namespace
