// Event codes on the simulated serial port, for the tests of each program: a
// COM port on the command line, a block started at its place in a script,
// a participant who answers every trial (some wrong first), and the codes a
// whole block must send, worked out from the code table and what the
// participant did.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/face_pictures.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"
#include "trials/frame_schedule.h"

namespace triggers {

constexpr int kPort = 3;

// A trigger interface on COMn, fresh.
inline sim::SerialPort& GivePort(int number = kPort) {
    sim::SerialPort& port = sim::SerialPorts()[number];
    port = sim::SerialPort{};
    return port;
}

inline void SetArguments(sim::Driver& driver, const std::string& arguments) {
    driver.facts().commandLine = "\"C:\\Program Files\\maskface\\maskface.exe\" " + arguments;
}

inline std::vector<uint8_t> Values(const std::vector<sim::SentByte>& sent) {
    std::vector<uint8_t> values;
    for (const sim::SentByte& byte : sent) {
        values.push_back(byte.value);
    }
    return values;
}

// Where a design first runs in the scripts: its condition, its entry, and
// its number among the blocks of that script (from 1).
struct Placement {
    uint32_t condition = 0;
    uint32_t entry = 0;
    uint32_t block = 0;
};

inline Placement PlacementOf(const TrialBlockRecord* record) {
    for (uint32_t condition = 1; condition <= kConditionCount; ++condition) {
        uint32_t blocks = 0;
        const ScreenEntry* script = ConditionTable[condition];
        for (uint32_t i = 0; script[i].kind != EntryKind::end; ++i) {
            if (script[i].kind != EntryKind::trialBlock) {
                continue;
            }
            ++blocks;
            if (script[i].record == record) {
                return {condition, i, blocks};
            }
        }
    }
    return {};
}

// Starts the block as the sequencer starts it at its place, in place of the
// screen that runs now; returns with the instructions box up.
inline void StartBlockAtItsPlace(sim::Driver& driver, const TrialBlockRecord* record,
                                 const Placement& place) {
    driver.onProgramThread([record, place] {
        SendMessageA(MainWindow, WM_APP_SKIP, 0, 0);
        KillTimer(MainWindow, kSequencerTimerId);
        Results.condition = place.condition;
        ScreenIndex = place.entry + 1;
        CurrentRecord = record;
        StartTrialBlock();
    });
}

// The keys of one trial, as typed: 0 "d", 1 "k"; and the moment (ms of the
// virtual clock) of each.
struct TrialKeys {
    std::vector<uint32_t> keys;
    std::vector<uint64_t> at;
};

// Dismisses the instructions and answers every prompt 350 ms after it; at
// the positions where `wrongFirst` holds, the first key is the wrong one,
// and in a block with feedback the right one follows 300 ms later. Ends
// with the feedback box dismissed. The keys typed, by trial position.
template <typename WrongFirst>
std::vector<TrialKeys> AnswerBlock(sim::Driver& driver, const TrialBlockRecord& record,
                                   WrongFirst wrongFirst) {
    std::vector<TrialKeys> typed;
    EXPECT_NE(driver.openBox(), nullptr);
    driver.dismissBox();
    for (;;) {
        EXPECT_TRUE(driver.waitUntil(
            [&] { return responseOpen != 0 || driver.openBox() != nullptr; }, 10000));
        if (driver.openBox() != nullptr || responseOpen == 0) {
            break;
        }
        const uint32_t position = trialPos;
        const uint32_t right = BlockValue(record.correctKey, BlockValue(record.order, position));
        TrialKeys keys;
        driver.wait(350);
        auto press = [&](uint32_t key) {
            keys.keys.push_back(key);
            keys.at.push_back(driver.elapsed());
            driver.type(key == 0 ? "d" : "k");
        };
        if (wrongFirst(position)) {
            press(1 - right);
            if (record.feedback != 0) {
                driver.wait(300);
                press(right);
            }
        } else {
            press(right);
        }
        typed.push_back(keys);
    }
    if (driver.openBox() != nullptr && driver.openBox()->caption == "Feedback") {
        driver.dismissBox();
    }
    return typed;
}

// The prompt's code by its picture: 23 "Trykk nå!", 21 the happy face, 22 the
// angry face.
inline uint8_t PromptCodeOf(uint32_t promptIndex) {
    return promptIndex == kPressNow    ? 23
           : promptIndex == kHappyFull ? 21
           : promptIndex == kAngryFull ? 22
                                       : 0;
}

// The codes of one trial from the "+" to the prompt: the "+" 1, each of the
// eleven masks 2, each face frame that shows the face 3, the prompt 21 to 23.
inline std::vector<uint8_t> StreamCodes(const TrialBlockRecord& record, const TrialSpec& trial) {
    std::vector<uint8_t> codes = {1};
    for (uint32_t step = 2; step <= 22; ++step) {
        if (step % 2 == 0) {
            codes.push_back(2);
        } else if (trial.faceIndex != 0 && step + 1 > 2 * record.hiddenFaceFrames + 2) {
            codes.push_back(3);
        }
    }
    codes.push_back(PromptCodeOf(trial.promptIndex));
    return codes;
}

// The codes of a whole block: 100 + its number, then each trial's stream
// and its keys: the first 31 (D) or 32 (K), each later one 41 or 42, and
// the red "X" (5) after each wrong key in a block with feedback.
inline std::vector<uint8_t> BlockCodes(const TrialBlockRecord& record, uint32_t block,
                                       const std::vector<TrialKeys>& typed) {
    std::vector<uint8_t> codes = {static_cast<uint8_t>(100 + block)};
    for (uint32_t position = 0; position < typed.size(); ++position) {
        const uint32_t t = BlockValue(record.order, position);
        const std::vector<uint8_t> stream = StreamCodes(record, *record.trials[t]);
        codes.insert(codes.end(), stream.begin(), stream.end());
        const uint32_t right = BlockValue(record.correctKey, t);
        for (size_t k = 0; k < typed[position].keys.size(); ++k) {
            const uint32_t key = typed[position].keys[k];
            codes.push_back(static_cast<uint8_t>((k == 0 ? 31 : 41) + key));
            if (key != right && record.feedback != 0) {
                codes.push_back(5);
            }
        }
    }
    return codes;
}

}  // namespace triggers
