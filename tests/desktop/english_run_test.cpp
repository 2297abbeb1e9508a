// The English programs: a whole run of each condition with the catalogue of
// texts/en.po, walked to its end by a participant who reads no word of it,
// each screen and box checked to fit as it shows, and the run saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "content/content.h"
#include "layout_check.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "screen_fit.h"
#include "screen_walk.h"
#include "scripted_participant.h"
#include "shell/entry.h"
#include "texts_tool.h"

namespace {

uint32_t WordAt(const ResultsRecord& record, ResultsSlot array, uint32_t i) {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + array + 4 * i, 4);
    return value;
}

class EnglishRun : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override {
        std::ifstream in(std::string(MASKFACE_SOURCE_DIR) + "/texts/en.po", std::ios::binary);
        const Translation english = TranslationOf(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        ASSERT_TRUE(english.problems.empty()) << english.problems[0];
        catalogue = english.catalogue;
        ASSERT_EQ(
            ReadTextCatalogue(catalogue.data(), catalogue.size(), pool, sizeof pool, texts.texts),
            CatalogueFault::none);
    }
    std::string catalogue;
    char pool[kTextCount * (kTextRoom + 1)];
    CatalogueTexts texts = {};
};

TEST_P(EnglishRun, EveryScreenFitsAndTheRunIsSaved) {
    const uint32_t condition = GetParam();
    for (const int dpi : kCheckedDpis) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const TempFolder folder("english");
        // One run per process, as the program's state lives for the run.
        const int ended = scripted::RunInChild(
            [&] {
                sim::Driver driver;
                driver.setCurrentDirectory(folder.path());
                driver.facts().resources[{10, kTextCatalogueId}] =
                    std::vector<uint8_t>(catalogue.begin(), catalogue.end());
                driver.facts().dpiX = dpi;
                driver.facts().dpiY = dpi;
                driver.facts().screenWidth = 1280 * dpi / 96;
                driver.facts().screenHeight = 1024 * dpi / 96;
                FitFindings findings;
                size_t screens = 0;
                screen_walk::Observer observer;
                observer.screen = [&](const screen_walk::ShownScreen& screen) {
                    ++screens;
                    CheckScreenFit(screen, Results.layoutBox, dpi, texts, findings);
                };
                observer.box = [&](const sim::MessageBoxRecord& box) {
                    CheckBoxFit(box, Results.layoutBox, dpi, texts, findings);
                };
                driver.start(ProgramEntry);
                EXPECT_EQ(screen_walk::WalkWholeRun(driver, condition, observer), "");
                EXPECT_EQ(findings.problems, std::vector<std::string>{});
                // Every text but the "press now" picture's words was on a screen.
                for (uint32_t i = 0; i < kTextCount; ++i) {
                    EXPECT_EQ(findings.entriesSeen.count(i),
                              i == static_cast<uint32_t>(TextId::pressNowText) ? 0u : 1u)
                        << TextKeys[i].key;
                }
                // The selector, the laboratory, 12 titles, 8 introductions, 12
                // blocks and the five screens of the questionnaire.
                EXPECT_EQ(screens, 39u);
                // The English words were on the screens the walk answered.
                size_t english = 0;
                for (const sim::MessageBoxRecord& box : driver.boxes()) {
                    english += box.caption == "Instructions" ? 1 : 0;
                }
                EXPECT_EQ(english, 12u);
            },
            0);
        EXPECT_EQ(ended, 0);

        // The run is saved, with what the walk answered, every trial answered
        // with its right key; the results keep their format.
        const std::string bin = scripted::ReadFile(folder / "results.bin");
        ResultsRecord saved = {};
        EXPECT_EQ(bin.size(), sizeof saved);
        std::memcpy(&saved, bin.data(), std::min(bin.size(), sizeof saved));
        EXPECT_EQ(saved.condition, condition);
        EXPECT_STREQ(saved.labNumber, "485");
        EXPECT_STREQ(saved.age, "34");
        EXPECT_EQ(saved.genderResult.answer, 1u);
        EXPECT_EQ(saved.handednessResult.answer, 1u);
        for (uint32_t block = 1; block <= 12; ++block) {
            const uint32_t area = DesignAreaAt(condition, block);
            const TrialBlockRecord& design = BlockDesigns[area - 1];
            for (uint32_t t = 0; t < BlockAreaTrialCount(area); ++t) {
                EXPECT_EQ(WordAt(saved, design.correct, t), 1u)
                    << "block " << block << " trial " << t;
            }
        }
        EXPECT_EQ(scripted::ReadFile(folder / "results.txt"), scripted::RunBlockOf(saved));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, EnglishRun, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                             return "Condition" + std::to_string(param.param);
                         });

}  // namespace
