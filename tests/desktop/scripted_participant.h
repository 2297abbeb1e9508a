// A scripted participant for whole runs on the simulated desktop: it answers
// every screen, presses right and wrong keys at reaction times of its own
// choosing and fills in the questionnaire, and it builds the record that the
// program must save from what it did and saw: every answer, every screen
// time, every onset and reaction time.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "content/content.h"
#include "content/face_pictures.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "results/results_text.h"
#include "screen_walk.h"
#include "shell/sequencer.h"
#include "temp_folder.h"

namespace scripted {

// The pictures the participant tells apart and the keys, as the walk of the
// texts tool knows them.
using screen_walk::kAngryMasked;
using screen_walk::kAngryPrompt;
using screen_walk::kHappyMasked;
using screen_walk::kHappyPrompt;
using screen_walk::kKeyD;
using screen_walk::kKeyK;
using screen_walk::kNeutralMasked;
using screen_walk::kPressNowPicture;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A child process's exit code when an expectation failed in it.
inline constexpr int kChildFailed = 3;

// Runs the body in a child process, which starts the program with its static
// state at zero as a real start does; returns how the child ended: with
// kChildFailed after a failed expectation, otherwise with `ended` when the body
// returns (a body may also end the child itself, as a kill would).
inline int RunInChild(const std::function<void()>& body, int ended) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? kChildFailed : ended);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string RunBlockOf(const ResultsRecord& record) {
    std::vector<char> text(kRunBlockMaxBytes);
    const uint32_t length = formatResultsText(record, text.data(), kRunBlockMaxBytes);
    return std::string(text.data(), length);
}

inline std::string FirstDifference(const std::string& actual, const std::string& expected) {
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            return "first difference at byte " + std::to_string(i);
        }
    }
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

// What the participant saw and did in one trial, by its position in the block.
struct TrialSeen {
    uint32_t onset;  // tick at which the prompt appeared
    int prompt;      // the prompt picture
    int maskedFace;  // the face seen in the noise, 0 if none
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
                    if (driver_.isVisible(control) &&
                        driver_.textOf(control).rfind(prefix, 0) == 0) {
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
            uint64_t promptSet = 0;  // the millisecond the program set the prompt
            const bool next = driver_.waitUntil(
                [&] {
                    for (; logRead < sim::DrawingLog().size(); ++logRead) {
                        const sim::DrawingEvent& e = sim::DrawingLog()[logRead];
                        if (e.operation != "SetImage") {
                            continue;
                        }
                        if (screen_walk::IsMaskedFace(e.resourceId)) {
                            maskedFace = e.resourceId;
                        }
                        if (screen_walk::IsPrompt(e.resourceId)) {
                            prompt = e.resourceId;
                            promptSet = e.time;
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
            // The onset is the moment the program set the prompt: where
            // drawing takes time the participant may look a millisecond later,
            // and answers that much sooner, so that each reaction time is
            // still its own to the millisecond.
            TrialSeen seen = {};
            seen.onset = sim::TickAt(promptSet);
            const uint32_t lookedLate = driver_.tickCount() - seen.onset;
            seen.prompt = prompt;
            seen.maskedFace = maskedFace;
            maskedFace = 0;
            seen.rightKey = screen_walk::RightKeyFor(prompt, seen.maskedFace);
            // Every fifth trial starts with the wrong key.
            const bool mistake = p % 5 == 2;
            seen.firstKey = mistake ? 1 - seen.rightKey : seen.rightKey;
            seen.firstRt = 280 + (p * 53 + blockPosition * 17) % 400;
            driver_.wait(seen.firstRt - lookedLate);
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
            if (afterTrial) {
                afterTrial(blockPosition, p);
            }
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
                EXPECT_EQ(static_cast<int>(FacePictureId(listed.promptIndex)), seen.prompt) << p;
                EXPECT_EQ(
                    listed.faceIndex == 0 ? 0 : static_cast<int>(FacePictureId(listed.faceIndex)),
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

    // Called after each trial is answered, with the block's position in the
    // script (from 1) and the trial's position in the block (from 0).
    std::function<void(uint32_t block, uint32_t trial)> afterTrial;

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

// The start-of-run facts as the system gives them to the program.
inline void ExpectContext(const sim::SystemFacts& f, ResultsRecord& expected) {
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

// Goes through every screen of the condition, from the selector to the
// closing screen, filling the expected record's screen fields as it goes
// (the block areas come from Participant::expectBlocks). atBoundary runs
// after each screen has ended, in the pause before the next. lab is the
// laboratory number the experimenter types (digits).
inline void WalkRun(sim::Driver& driver, Participant& participant, ResultsRecord& expected,
                    uint32_t condition, const std::function<void()>& atBoundary,
                    const char* lab = "485") {
    // The condition, chosen by the experimenter.
    uint32_t start = participant.waitForScreenText("Experimental condition:");
    driver.wait(1234);
    expected.conditionTime = driver.tickCount() - start;
    driver.clickControl(std::to_string(condition));
    expected.condition = condition;
    atBoundary();

    // An entry screen: the text typed after a while, then confirmed; returns
    // the time on the screen.
    auto enter = [&](const char* question, uint32_t before, const char* text, char* field,
                     uint32_t think) {
        const uint32_t shown = participant.waitForScreenText(question);
        driver.wait(before);
        driver.type(text);
        std::strcpy(field, text);
        return participant.clickWhenShown(shown, "G\345 videre", think);
    };
    expected.labNumberTime = enter("Lab nr", 800, lab, expected.labNumber, 300);
    atBoundary();

    for (uint32_t block = 1; block <= 12; ++block) {
        start = participant.waitForScreenText("Blokk " + std::to_string(block) + " av 12");
        expected.titleResults[block - 1] = {
            0, participant.clickWhenShown(start, "Fortsett", 150 + block)};
        atBoundary();
        if (block <= 8) {
            start = participant.waitForScreenText("Du vil n\345 bli presentert");
            expected.introResults[block - 1] = {0,
                                                participant.clickWhenShown(start, "Fortsett", 700)};
            atBoundary();
        }
        const TrialBlockRecord& design = BlockDesigns[DesignAreaAt(condition, block) - 1];
        participant.answerBlock(design, block);
        atBoundary();
    }

    start = participant.waitForScreenText("DEMOGRAFI");
    expected.demographyIntroResult = {0, participant.clickWhenShown(start, "G\345 videre", 400)};
    atBoundary();
    start = participant.waitForControl("Kvinne");
    driver.wait(900);
    expected.genderResult = {1, driver.tickCount() - start};
    driver.clickControl("Kvinne");
    atBoundary();
    start = participant.waitForControl("H\370yrehendt");
    driver.wait(1100);
    expected.handednessResult = {2, driver.tickCount() - start};
    driver.clickControl("H\370yrehendt");
    atBoundary();
    expected.ageTime = enter("Din alder", 600, "34", expected.age, 250);
    atBoundary();
    start = participant.waitForScreenText("Da er du ferdig");
    expected.goodbyeResult = {0, participant.clickWhenShown(start, "Fullf\370r", 500)};
    atBoundary();
}

}  // namespace scripted
