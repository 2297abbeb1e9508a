// Complete runs of every condition by a scripted participant on the simulated
// desktop: it answers every screen, presses right and wrong keys at reaction
// times of its own choosing and fills in the questionnaire. The results files
// are then compared byte for byte with a record built from what it did and
// saw: every answer, every screen time, every onset and reaction time.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/content.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "results/results_text.h"
#include "shell/entry.h"

namespace {

// Bitmap resources the participant tells apart on the screen.
constexpr int kPressNowPicture = 2001;
constexpr int kHappyPrompt = 2003;
constexpr int kAngryPrompt = 2005;
constexpr int kHappyMasked = 2002;
constexpr int kAngryMasked = 2004;
constexpr int kNeutralMasked = 2006;

constexpr uint32_t kKeyD = 0;
constexpr uint32_t kKeyK = 1;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RunBlockOf(const ResultsRecord& record) {
    std::vector<char> text(kRunBlockMaxBytes);
    const uint32_t length = formatResultsText(record, text.data(), kRunBlockMaxBytes);
    return std::string(text.data(), length);
}

std::string FirstDifference(const std::string& actual, const std::string& expected) {
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            return "first difference at byte " + std::to_string(i);
        }
    }
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

// What the participant saw and did in one trial, by its position in the block.
struct TrialSeen {
    uint32_t onset;       // tick at which the prompt appeared
    int prompt;           // the prompt picture
    int maskedFace;       // the face seen in the noise, 0 if none
    uint32_t firstKey;
    uint32_t firstRt;
    uint32_t correctedRt;  // 0 if the first key closed the trial
    uint32_t rightKey;     // the key the pictures asked for
};

class Participant {
public:
    Participant(sim::Driver& driver, ResultsRecord& expected)
        : driver_(driver), expected_(expected) {}

    // Waits until a visible control with this text is on the screen; returns
    // the tick of that moment.
    uint32_t waitForControl(const std::string& text, uint32_t limit = 10000) {
        const bool shown = driver_.waitUntil(
            [&] {
                HWND control = driver_.findControl(text);
                return control != nullptr && driver_.isVisible(control);
            },
            limit);
        EXPECT_TRUE(shown) << "\"" << text << "\" never showed";
        return driver_.tickCount();
    }

    uint32_t waitForScreenText(const std::string& prefix) {
        const bool shown = driver_.waitUntil(
            [&] {
                for (HWND control : driver_.controls()) {
                    if (driver_.isVisible(control) && driver_.textOf(control).rfind(prefix, 0) == 0) {
                        return true;
                    }
                }
                return false;
            },
            10000);
        EXPECT_TRUE(shown) << "no screen with \"" << prefix << "\"";
        return driver_.tickCount();
    }

    // A button screen: seen at its start, answered with a click after `think`
    // ms (and no sooner than its button shows). Returns the time on the screen.
    uint32_t clickWhenShown(uint32_t start, const std::string& button, uint32_t think) {
        waitForControl(button, 6000);
        driver_.wait(think);
        const uint32_t clicked = driver_.tickCount();
        driver_.clickControl(button);
        return clicked - start;
    }

    void answerBlock(const TrialBlockRecord& design, uint32_t blockPosition) {
        ASSERT_TRUE(driver_.waitUntil([&] { return driver_.openBox() != nullptr; }, 10000));
        ASSERT_EQ(driver_.openBox()->caption, "Instruksjoner");
        driver_.wait(1200 + 10 * blockPosition);
        driver_.pressKey(VK_SPACE);

        std::vector<TrialSeen> trials;
        size_t logRead = sim::DrawingLog().size();
        int maskedFace = 0;
        uint64_t closingSum = 0;
        uint32_t firstCorrect = 0;
        for (uint32_t p = 0;; ++p) {
            int prompt = 0;
            const bool next = driver_.waitUntil(
                [&] {
                    for (; logRead < sim::DrawingLog().size(); ++logRead) {
                        const sim::DrawingEvent& e = sim::DrawingLog()[logRead];
                        if (e.operation != "SetImage") {
                            continue;
                        }
                        if (e.resourceId == kHappyMasked || e.resourceId == kAngryMasked ||
                            e.resourceId == kNeutralMasked) {
                            maskedFace = e.resourceId;
                        }
                        if (e.resourceId == kPressNowPicture || e.resourceId == kHappyPrompt ||
                            e.resourceId == kAngryPrompt) {
                            prompt = e.resourceId;
                            ++logRead;
                            return true;
                        }
                    }
                    return driver_.openBox() != nullptr;
                },
                20000);
            ASSERT_TRUE(next) << "block " << blockPosition << " stalled at trial " << p;
            if (prompt == 0) {
                break;  // the feedback box
            }
            TrialSeen seen = {};
            seen.onset = driver_.tickCount();
            seen.prompt = prompt;
            seen.maskedFace = maskedFace;
            maskedFace = 0;
            if (prompt == kPressNowPicture) {
                seen.rightKey = seen.maskedFace == kHappyMasked ? kKeyD : kKeyK;
            } else {
                seen.rightKey = prompt == kHappyPrompt ? kKeyD : kKeyK;
            }
            // Every fifth trial starts with the wrong key.
            const bool mistake = p % 5 == 2;
            seen.firstKey = mistake ? 1 - seen.rightKey : seen.rightKey;
            seen.firstRt = 280 + (p * 53 + blockPosition * 17) % 400;
            driver_.wait(seen.firstRt);
            driver_.type(seen.firstKey == kKeyD ? "d" : "k");
            if (mistake && design.feedback != 0) {
                // The "X" asks for a correction: first the wrong key once more
                // (in upper case), then the right one, at the same moment.
                const uint32_t correction = 350 + p * 3;
                driver_.wait(correction);
                driver_.type(seen.rightKey == kKeyD ? "K" : "D");
                driver_.type(seen.rightKey == kKeyD ? "D" : "K");
                seen.correctedRt = seen.firstRt + correction;
            }
            closingSum += seen.correctedRt != 0 ? seen.correctedRt : seen.firstRt;
            firstCorrect += mistake ? 0 : 1;
            trials.push_back(seen);
        }

        const uint32_t n = static_cast<uint32_t>(trials.size());
        char feedback[128];
        std::snprintf(feedback, sizeof feedback,
                      "Korrekt: %u%%\nGjennomsnittlig responstid: %u millisekunder",
                      firstCorrect * 100 / n, static_cast<uint32_t>(closingSum / n));
        EXPECT_EQ(driver_.openBox()->caption, "Feedback");
        EXPECT_EQ(driver_.openBox()->text, feedback);
        driver_.wait(800);
        driver_.pressKey(VK_SPACE);
        blocks_.push_back({&design, trials});
    }

    // Fills the expected block areas from what was seen, taking each trial's
    // index from the order the program saved after checking that the order
    // fits what was shown.
    void expectBlocks(const ResultsRecord& saved) {
        for (const auto& [design, trials] : blocks_) {
            const uint32_t n = static_cast<uint32_t>(trials.size());
            std::vector<bool> used(n, false);
            for (uint32_t p = 0; p <= n; ++p) {
                const uint32_t t = Read(saved, design->order, p);
                Write(expected_, design->order, p, t);
                if (p == n) {
                    EXPECT_EQ(t, n) << design->name << ": the end mark";
                    continue;
                }
                ASSERT_LT(t, n);
                EXPECT_FALSE(used[t]) << "trial " << t << " shown twice";
                used[t] = true;
                // Even positions take the first half of the list, odd ones the second.
                EXPECT_EQ(t < n / 2, p % 2 == 0) << "position " << p;
                const TrialSpec& listed = *design->trials[t];
                const TrialSeen& seen = trials[p];
                EXPECT_EQ(2000 + static_cast<int>(listed.promptIndex), seen.prompt) << p;
                EXPECT_EQ(listed.faceIndex == 0 ? 0 : 2000 + static_cast<int>(listed.faceIndex),
                          seen.maskedFace)
                    << p;
                Write(expected_, design->response, t, seen.firstKey);
                Write(expected_, design->onset, t, seen.onset);
                Write(expected_, design->firstRt, t, seen.firstRt);
                Write(expected_, design->correctedRt, t, seen.correctedRt);
                Write(expected_, design->correctKey, t, seen.rightKey);
                Write(expected_, design->correct, t, seen.firstKey == seen.rightKey ? 1 : 0);
            }
        }
    }

    size_t blocksAnswered() const { return blocks_.size(); }

private:
    static uint32_t Read(const ResultsRecord& r, ResultsSlot array, uint32_t i) {
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const char*>(&r) + array + 4 * i, 4);
        return v;
    }
    static void Write(ResultsRecord& r, ResultsSlot array, uint32_t i, uint32_t v) {
        std::memcpy(reinterpret_cast<char*>(&r) + array + 4 * i, &v, 4);
    }

    sim::Driver& driver_;
    ResultsRecord& expected_;
    std::vector<std::pair<const TrialBlockRecord*, std::vector<TrialSeen>>> blocks_;
};

class CompleteRun : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        char name[] = "/tmp/maskface-run-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        std::memset(&expected, 0, sizeof expected);
    }

    void TearDown() override {
        std::remove((folder + "/results.bin").c_str());
        std::remove((folder + "/results.txt").c_str());
        rmdir(folder.c_str());
    }

    // The start-of-run facts as the system gives them to the program.
    void expectContext() {
        const sim::SystemFacts& f = driver.facts();
        expected.startTick = f.startTick;
        expected.layoutBox = {128, 128, 1024, 768};
        expected.clientRect = {0, 0, 1280, 1024};
        expected.timeCaps = {f.timeCaps.wPeriodMin, f.timeCaps.wPeriodMax};
        std::memcpy(&expected.localTime, &f.localTime, sizeof expected.localTime);
        expected.systemInfo.wProcessorArchitecture = f.systemInfo.wProcessorArchitecture;
        expected.systemInfo.dwPageSize = f.systemInfo.dwPageSize;
        expected.systemInfo.lpMinimumApplicationAddress = 0x10000;
        expected.systemInfo.lpMaximumApplicationAddress = 0x7FFEFFFF;
        expected.systemInfo.dwActiveProcessorMask = 0x3;
        expected.systemInfo.dwNumberOfProcessors = f.systemInfo.dwNumberOfProcessors;
        expected.systemInfo.dwProcessorType = f.systemInfo.dwProcessorType;
        expected.systemInfo.dwAllocationGranularity = f.systemInfo.dwAllocationGranularity;
        expected.systemInfo.wProcessorLevel = f.systemInfo.wProcessorLevel;
        expected.systemInfo.wProcessorRevision = f.systemInfo.wProcessorRevision;
        std::memcpy(&expected.osVersion, &f.version, sizeof expected.osVersion);
        expected.osVersion.dwOSVersionInfoSize = 148;
    }

    sim::Driver driver;
    std::string folder;
    ResultsRecord expected;
};

TEST_P(CompleteRun, ResultsFilesHoldExactlyWhatTheParticipantDid) {
    const uint32_t condition = GetParam();
    driver.facts().startTick = 0xFFF00000u;  // the tick count wraps during the run
    driver.facts().localTime = {2026, 12, 5, 18, 9, 30, 15, 250};
    driver.setCurrentDirectory(folder);

    // An earlier participant's run is already in the files.
    ResultsRecord earlier = {};
    earlier.condition = 5;
    std::strcpy(earlier.labNumber, "486");
    const std::string earlierBin(reinterpret_cast<const char*>(&earlier), sizeof earlier);
    const std::string earlierTxt = RunBlockOf(earlier);
    WriteFile(folder + "/results.bin", earlierBin);
    WriteFile(folder + "/results.txt", earlierTxt);

    expectContext();
    Participant participant(driver, expected);
    driver.start(ProgramEntry);

    // The condition, chosen by the experimenter.
    uint32_t start = participant.waitForScreenText("Experimental condition:");
    driver.wait(1234);
    expected.conditionTime = driver.tickCount() - start;
    driver.clickControl(std::to_string(condition));
    expected.condition = condition;

    start = participant.waitForScreenText("Lab nr");
    driver.wait(800);
    driver.type("485");
    std::strcpy(expected.labNumber, "485");
    expected.labNumberTime = participant.clickWhenShown(start, "G\345 videre", 300);

    for (uint32_t block = 1; block <= 12; ++block) {
        start = participant.waitForScreenText("Blokk " + std::to_string(block) + " av 12");
        expected.titleResults[block - 1] = {0, participant.clickWhenShown(start, "Fortsett", 150 + block)};
        if (block <= 8) {
            start = participant.waitForScreenText("Du vil n\345 bli presentert");
            expected.introResults[block - 1] = {0, participant.clickWhenShown(start, "Fortsett", 700)};
        }
        const TrialBlockRecord& design = BlockDesigns[DesignAreaAt(condition, block) - 1];
        participant.answerBlock(design, block);
    }

    start = participant.waitForScreenText("DEMOGRAFI");
    expected.demographyIntroResult = {0, participant.clickWhenShown(start, "G\345 videre", 400)};
    start = participant.waitForControl("Kvinne");
    driver.wait(900);
    expected.genderResult = {1, driver.tickCount() - start};
    driver.clickControl("Kvinne");
    start = participant.waitForControl("H\370yrehendt");
    driver.wait(1100);
    expected.handednessResult = {2, driver.tickCount() - start};
    driver.clickControl("H\370yrehendt");
    start = participant.waitForScreenText("Din alder");
    driver.wait(600);
    driver.type("34");
    std::strcpy(expected.age, "34");
    expected.ageTime = participant.clickWhenShown(start, "G\345 videre", 250);
    start = participant.waitForScreenText("Da er du ferdig");
    expected.goodbyeResult = {0, participant.clickWhenShown(start, "Fullf\370r", 500)};
    // The save step runs at the next tick, half a second later; the window
    // closes at once after it.
    expected.endTick = driver.tickCount() + kTickAfterScreen;

    EXPECT_EQ(driver.runUntilExit(60000), 0u);
    EXPECT_EQ(participant.blocksAnswered(), 12u);

    const std::string bin = ReadFile(folder + "/results.bin");
    const std::string txt = ReadFile(folder + "/results.txt");
    ASSERT_EQ(bin.size(), 36060u);
    EXPECT_EQ(bin.substr(0, sizeof earlier), earlierBin) << "the earlier run is kept";
    ResultsRecord saved;
    std::memcpy(&saved, bin.data() + sizeof earlier, sizeof saved);
    participant.expectBlocks(saved);

    const std::string expectedBin(reinterpret_cast<const char*>(&expected), sizeof expected);
    EXPECT_TRUE(bin.substr(sizeof earlier) == expectedBin)
        << FirstDifference(bin.substr(sizeof earlier), expectedBin);
    EXPECT_TRUE(txt == earlierTxt + RunBlockOf(expected))
        << FirstDifference(txt, earlierTxt + RunBlockOf(expected));

    // The areas of this condition's twelve designs are written, the other
    // fourteen stay zero.
    for (uint32_t area = 1; area <= kDesignCount; ++area) {
        bool used = false;
        for (uint32_t position = 1; position <= 12; ++position) {
            used = used || DesignAreaAt(condition, position) == area;
        }
        const uint32_t size = 7 * 4 * (BlockAreaTrialCount(area) + 1);
        const std::string areaBytes = bin.substr(sizeof earlier + BlockAreaOffset(area), size);
        EXPECT_EQ(areaBytes == std::string(size, '\0'), !used) << "area " << area;
    }

    // Two runs: 300 lines, the 150th and the 300th empty.
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = txt.find("\r\n", from)) != std::string::npos; from = end + 2) {
        lines.push_back(txt.substr(from, end - from));
    }
    EXPECT_EQ(from, txt.size()) << "every line ends with CR LF";
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[149], "");
    EXPECT_EQ(lines[299], "");
    EXPECT_EQ(lines[150], "  " + std::to_string(condition));
    EXPECT_EQ(lines[151], "485");
    EXPECT_EQ(lines[297], "34");
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, CompleteRun, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Condition" + std::to_string(info.param);
                         });

}  // namespace
