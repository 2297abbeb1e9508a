// What a trial block looked like on the simulated display: the costs of
// drawing and the timer's lateness as the bench measured them under Wine,
// the trials' pictures as drawn, the refreshes each was shown for, and what
// the schedule asks of each at a rate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "content/face_pictures.h"
#include "platform/sim/sim_internal.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"
#include "trials/frame_schedule.h"

namespace display {

// Under Wine each step ended about 1.1 ms late: 0.2 ms the timer, 0.3 ms the
// message, 0.6 ms the drawing. Here the timer's event with its message comes
// 0.2 to 0.9 ms late, a picture takes 0.35 to 0.65 ms to paint, text 0.15 ms,
// a fill 0.05 ms, and a thread waiting for the vertical blank wakes 0.02 to
// 0.22 ms after it; drawn from a seeded generator, so each run is the same.
inline void TimeLikeWine(uint32_t seed) {
    static std::minstd_rand random;
    random.seed(seed);
    sim::Timing().timerLatencyMicros = [] { return uint64_t{200} + random() % 700; };
    sim::Timing().drawingCostMicros = [](const sim::DrawingEvent& drawing) -> uint64_t {
        if (drawing.operation == "PaintImage") {
            return 350 + random() % 300;
        }
        if (drawing.operation == "DrawText") {
            return 150;
        }
        if (drawing.operation == "FillRect") {
            return 50;
        }
        return 0;
    };
    sim::Timing().vblankWakeMicros = [] { return uint64_t{20} + random() % 200; };
}

inline bool IsFace(int id) {
    return id == FacePictureId(kHappyLow) || id == FacePictureId(kAngryLow) ||
           id == FacePictureId(kNeutralLow);
}
inline bool IsMask(int id) {
    return id >= 1001 && id <= 1004;
}

// One new picture of a trial: the moment its drawing was complete, what it
// showed, and the milliseconds the schedule gives it until the next new one.
struct Picture {
    uint64_t completeMicros = 0;
    sim::ScreenContent content;
    uint32_t nominalMs = 0;  // 0 for the prompt, which stays until the key
    uint64_t setMicros = 0;  // when the program set the picture (0 for the "+")
};

// The pictures the schedule draws in one trial, in order, from the "+" to the
// prompt: a face frame that shows no face draws nothing new, and the picture
// before it stays for its time too.
inline std::vector<Picture> ScheduledPictures(const TrialBlockRecord& block, uint32_t faceIndex,
                                              uint32_t promptIndex) {
    std::vector<Picture> pictures;
    for (uint32_t step = 0;; ++step) {
        const FrameStep frame = FrameStepAt(step, block.faceDuration);
        const uint32_t tick = step + 1;
        sim::ScreenContent content;
        bool drawsNew = true;
        switch (frame.action) {
            case FrameAction::fixationOn:
                content = {1000, true, false};
                break;
            case FrameAction::fixationOff:
                content = {1000, false, false};
                break;
            case FrameAction::mask:
                content = {static_cast<int>(1000 + MaskEntryAt(tick, 4)), false, false};
                break;
            case FrameAction::face:
                drawsNew = faceIndex != 0 && FaceFrameShows(tick, block.hiddenFaceFrames);
                content = {static_cast<int>(FacePictureId(faceIndex)), false, false};
                break;
            case FrameAction::prompt:
                content = {static_cast<int>(FacePictureId(promptIndex)), false, false};
                break;
        }
        if (drawsNew) {
            pictures.push_back(Picture{0, content, frame.delay});
        } else {
            pictures.back().nominalMs += frame.delay;
        }
        if (frame.delay == 0) {
            return pictures;
        }
    }
}

// The trials of a block as drawn, by position: each picture with the moment
// its drawing was complete on the image control (the "+" drawn over it, then
// each painting of a picture up to the prompt). Reads the drawing log from
// `from` on, and leaves `from` after the block's last trial.
inline std::vector<std::vector<Picture>> DrawnTrials(const TrialBlockRecord& block, size_t& from) {
    std::vector<std::vector<Picture>> trials;
    const auto& log = sim::DrawingLog();
    for (uint32_t position = 0;; ++position) {
        const uint32_t t = BlockValue(block.order, position);
        const TrialSpec* trial = t < kTrialListRoom ? block.trials[t] : nullptr;
        if (trial == nullptr) {
            return trials;
        }
        std::vector<Picture> pictures =
            ScheduledPictures(block, trial->faceIndex, trial->promptIndex);
        size_t i = from;
        while (i < log.size() && !(log[i].operation == "DrawText" && log[i].text == "+")) {
            ++i;
        }
        if (i == log.size()) {
            return trials;
        }
        HWND image = log[i].window;
        size_t drawn = 0;
        uint64_t lastSet = 0;
        for (; i < log.size() && drawn < pictures.size(); ++i) {
            const bool cross = log[i].operation == "DrawText" && log[i].window == image;
            const bool paint = log[i].operation == "PaintImage" && log[i].window == image;
            if (log[i].operation == "SetImage" && log[i].window == image) {
                lastSet = log[i].micros;
            }
            if ((cross && drawn == 0) || (paint && drawn > 0)) {
                pictures[drawn].setMicros = drawn > 0 ? lastSet : 0;
                pictures[drawn++].completeMicros = log[i].micros;
            }
        }
        if (drawn < pictures.size()) {
            return trials;  // the block ended inside the trial
        }
        from = i;
        trials.push_back(pictures);
    }
}

// The first refresh that shows a drawing complete at the moment: the one
// after the first composition that takes it (the compositor takes the content
// its delay after each vertical blank), or the one after that where the
// composition missed its deadline.
inline uint64_t FirstRefreshShowing(uint64_t completeMicros) {
    uint64_t k = sim::VblankIndexAfter(completeMicros);
    if (k > 0) {
        --k;  // the blank before the drawing: its take may come after it
    }
    while (sim::VblankMicros(k) + sim::CompositionDelayMicros(k) <= completeMicros) {
        ++k;
    }
    const bool inTime = sim::CompositionDelayMicros(k) <= sim::Display().compositionDeadlineMicros;
    return k + (inTime ? 1 : 2);
}

// The display's log, refresh by refresh, from the first refresh on for the
// given count.
inline std::vector<sim::ScreenContent> ShownFrom(uint64_t first, uint64_t count) {
    std::vector<sim::ScreenContent> shown;
    for (const sim::ShownRun& run : sim::ScreenLog()) {
        for (uint64_t r = run.firstRefresh; r < run.firstRefresh + run.refreshes; ++r) {
            if (r >= first && r < first + count) {
                shown.push_back(run.content);
            }
        }
    }
    return shown;
}

// Refreshes shown per kind of frame ("face 40 ms", "mask 60 ms"), by count of
// refreshes, over trials; and how many frames were off nominal (OffNominal:
// another count than the whole number of refreshes, or a duration that is no
// whole number of them at the rate).
struct FrameCounts {
    std::map<std::string, std::map<uint64_t, uint32_t>> byKind;
    uint32_t frames = 0;
    uint32_t offNominal = 0;
    std::map<uint64_t, uint32_t> streamRefreshes;  // "+" to prompt
    // From the moment the program set the prompt (its reaction times count
    // from there) to the start of the first refresh that showed it.
    uint64_t promptOffsetMinMicros = UINT64_MAX;
    uint64_t promptOffsetMaxMicros = 0;
    uint64_t promptOffsetSumMicros = 0;
    uint32_t prompts = 0;
};

inline void CountFrames(const std::vector<std::vector<Picture>>& trials, uint32_t milliHz,
                        FrameCounts& counts) {
    for (const std::vector<Picture>& pictures : trials) {
        for (size_t k = 0; k + 1 < pictures.size(); ++k) {
            const int id = pictures[k].content.imageId;
            if (!IsFace(id) && !IsMask(id)) {
                continue;
            }
            const uint64_t shown = FirstRefreshShowing(pictures[k + 1].completeMicros) -
                                   FirstRefreshShowing(pictures[k].completeMicros);
            const std::string kind = std::string(IsFace(id) ? "face " : "mask ") +
                                     std::to_string(pictures[k].nominalMs) + " ms";
            ++counts.byKind[kind][shown];
            ++counts.frames;
            if (OffNominal(shown, pictures[k].nominalMs, milliHz)) {
                ++counts.offNominal;
            }
        }
        ++counts.streamRefreshes[FirstRefreshShowing(pictures.back().completeMicros) -
                                 FirstRefreshShowing(pictures.front().completeMicros)];
        const Picture& prompt = pictures.back();
        const uint64_t offset =
            sim::VblankMicros(FirstRefreshShowing(prompt.completeMicros)) - prompt.setMicros;
        counts.promptOffsetMinMicros = std::min(counts.promptOffsetMinMicros, offset);
        counts.promptOffsetMaxMicros = std::max(counts.promptOffsetMaxMicros, offset);
        counts.promptOffsetSumMicros += offset;
        ++counts.prompts;
    }
}

}  // namespace display

namespace display {

// The figures as text: per kind, the share of frames by refreshes shown.
inline std::string DescribeCounts(const FrameCounts& counts) {
    std::string text;
    char line[160];
    for (const auto& [kind, byShown] : counts.byKind) {
        uint32_t total = 0;
        for (const auto& entry : byShown) {
            total += entry.second;
        }
        text += "  " + kind + ":";
        for (const auto& [shown, n] : byShown) {
            std::snprintf(line, sizeof line, " %llu refreshes %.1f %%",
                          static_cast<unsigned long long>(shown), 100.0 * n / total);
            text += line;
        }
        text += "\n";
    }
    std::snprintf(line, sizeof line,
                  "  face and mask frames off their nominal refreshes: %u of %u (%.2f %%)\n",
                  counts.offNominal, counts.frames,
                  counts.frames != 0 ? 100.0 * counts.offNominal / counts.frames : 0.0);
    text += line;
    text += "  stream from \"+\" to prompt:";
    for (const auto& [refreshes, n] : counts.streamRefreshes) {
        std::snprintf(line, sizeof line, " %llu refreshes x %u",
                      static_cast<unsigned long long>(refreshes), n);
        text += line;
    }
    return text + "\n";
}

}  // namespace display
