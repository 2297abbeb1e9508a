// The frame log as a lab reads it, and its rows checked against the
// simulated display's log of each refresh, the ground truth of what the
// participant saw.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/sim_internal.h"
#include "results/frame_log.h"
#include "trials/frame_schedule.h"
#include "trials/trial_block.h"

namespace framelog {

// The cells of one CSV line as R and pandas read them (RFC 4180).
inline std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// One row by its header's names.
using Row = std::map<std::string, std::string>;

// The rows of a log whose first line is the header; empty when it is not.
inline std::vector<Row> Rows(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    std::vector<Row> rows;
    if (lines.empty() || lines[0] + "\r\n" != kFrameLogHeader) {
        return rows;
    }
    const std::vector<std::string> names = Cells(lines[0]);
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> cells = Cells(lines[k]);
        Row row;
        for (size_t c = 0; c < names.size(); ++c) {
            row[names[c]] = c < cells.size() ? cells[c] : "<missing>";
        }
        row["<cells>"] = std::to_string(cells.size());
        rows.push_back(row);
    }
    return rows;
}

// The 24 steps' column names, from the "+" to the prompt.
inline std::vector<std::string> StepNames() {
    std::vector<std::string> names = {"fixation", "blank"};
    for (int k = 1; k <= 10; ++k) {
        names.push_back("mask_" + std::to_string(k));
        names.push_back("face_" + std::to_string(k));
    }
    names.push_back("mask_11");
    names.push_back("prompt");
    return names;
}

// What a refresh showed of the image area, the red "X" aside.
struct Visible {
    int imageId;
    bool cross;
    bool operator==(const Visible&) const = default;
};

inline Visible VisibleAt(uint64_t refresh) {
    const std::vector<sim::ShownRun>& log = sim::ScreenLog();
    auto it =
        std::upper_bound(log.begin(), log.end(), refresh,
                         [](uint64_t r, const sim::ShownRun& run) { return r < run.firstRefresh; });
    const sim::ScreenContent& c = std::prev(it)->content;
    return {c.imageId, c.cross};
}

// The refreshes on which a "+" appeared, from the given refresh on.
inline std::vector<uint64_t> CrossOnsets(uint64_t from) {
    std::vector<uint64_t> onsets;
    const std::vector<sim::ShownRun>& log = sim::ScreenLog();
    for (size_t k = 1; k < log.size(); ++k) {
        if (log[k].firstRefresh >= from && log[k].content.cross && !log[k - 1].content.cross) {
            onsets.push_back(log[k].firstRefresh);
        }
    }
    return onsets;
}

// Compares each row of the block with the screen: the n-th row's "+" is the
// n-th "+" shown from `fromRefresh` on; every step shows from its first
// refresh what the schedule draws for it (a face frame without a face keeps
// the mask before it), the screen does not change within a step, and the
// prompt gives way to the blank after its refreshes (the last one, to the
// screen after the block). Also checks that
// frames_exact says whether every face and mask frame had its nominal
// refreshes at the rate. Returns the faults found, each described.
inline std::vector<std::string> CompareWithScreen(const std::vector<Row>& rows,
                                                  const TrialBlockRecord& block,
                                                  uint64_t fromRefresh, uint32_t milliHz) {
    std::vector<std::string> faults;
    const std::vector<uint64_t> onsets = CrossOnsets(fromRefresh);
    const std::vector<std::string> steps = StepNames();
    if (onsets.size() < rows.size()) {
        faults.push_back("the screen shows " + std::to_string(onsets.size()) + " streams for " +
                         std::to_string(rows.size()) + " rows");
        return faults;
    }
    for (size_t n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        const std::string where = "trial " + row.at("trial") + ": ";
        const int face = std::stoi(row.at("face_picture"));
        bool exact = true;
        int previousImage = 0;
        for (uint32_t s = 0; s < kStreamSteps; ++s) {
            const uint64_t first = onsets[n] + std::stoull(row.at(steps[s] + "_first_refresh"));
            const uint64_t shown = std::stoull(row.at(steps[s] + "_refreshes"));
            if (s + 1 < kStreamSteps &&
                std::stoull(row.at(steps[s + 1] + "_first_refresh")) != first - onsets[n] + shown) {
                faults.push_back(where + steps[s] + " does not end where the next step begins");
            }
            const FrameStep frame = FrameStepAt(s, block.faceDuration);
            Visible expected{previousImage, false};
            switch (frame.action) {
                case FrameAction::fixationOn:
                    expected = {1000, true};
                    break;
                case FrameAction::fixationOff:
                    expected = {1000, false};
                    break;
                case FrameAction::mask:
                    expected = {static_cast<int>(1000 + MaskEntryAt(s + 1, 4)), false};
                    break;
                case FrameAction::face:
                    if (face != 0 && FaceFrameShows(s + 1, block.hiddenFaceFrames)) {
                        expected = {face, false};
                    }
                    break;
                case FrameAction::prompt:
                    expected = {VisibleAt(first).imageId, false};
                    if (expected.imageId < 2000 || expected.imageId == previousImage) {
                        faults.push_back(where + "no prompt on its first refresh");
                    }
                    break;
            }
            previousImage = expected.imageId;
            if (shown == 0) {
                faults.push_back(where + steps[s] + " shown for no refresh");
                continue;
            }
            for (uint64_t r = first; r < first + shown; ++r) {
                if (!(VisibleAt(r) == expected)) {
                    faults.push_back(where + steps[s] + " from refresh " +
                                     std::to_string(first - onsets[n]) + " for " +
                                     std::to_string(shown) + ": the screen shows picture " +
                                     std::to_string(VisibleAt(r).imageId) + " at " +
                                     std::to_string(r - onsets[n]) + ", not " +
                                     std::to_string(expected.imageId));
                    break;
                }
            }
            // After the last trial the controls go with the block.
            const Visible after = VisibleAt(first + shown);
            if (s == kStreamSteps - 1 &&
                !(after == Visible{1000, false} || (n + 1 == rows.size() && after.imageId == 0))) {
                faults.push_back(where + "the prompt is not replaced after its refreshes");
            }
            if (frame.action == FrameAction::mask || frame.action == FrameAction::face) {
                exact = exact && FitsRefresh(frame.delay, milliHz) &&
                        shown == RefreshesFor(frame.delay, milliHz);
            }
        }
        if (row.at("frames_exact") != (exact ? "1" : "0")) {
            faults.push_back(where + "frames_exact " + row.at("frames_exact"));
        }
    }
    return faults;
}

}  // namespace framelog
