// The frame schedule of one trial as a table of plain values: what each step
// of the multimedia timer shows, and how long until the next step.
#pragma once

#include <cstdint>

enum class FrameAction : uint32_t {
    fixationOn,   // blank with the black "+"
    fixationOff,  // blank
    mask,         // a noise mask
    face,         // the trial's face, unless hidden or the trial has none
    prompt,       // the prompt picture; the response window opens
};

struct FrameStep {
    FrameAction action;
    uint32_t delay;  // ms to the next step; 0: nothing more is armed
};

// Step c (0, 1, ...) of a trial whose face frames last faceDuration ms. The
// stream takes 400 + 100 + 10 x 100 + 100 = 1600 ms from the "+" to the prompt.
constexpr FrameStep FrameStepAt(uint32_t step, uint32_t faceDuration) {
    if (step == 0) {
        return {FrameAction::fixationOn, 400};
    }
    if (step == 1) {
        return {FrameAction::fixationOff, 100};
    }
    if (step < 22) {
        return step % 2 == 0 ? FrameStep{FrameAction::mask, 100 - faceDuration}
                             : FrameStep{FrameAction::face, faceDuration};
    }
    if (step == 22) {
        return {FrameAction::mask, 100};
    }
    return {FrameAction::prompt, 0};
}

// The MaskBitmaps entry a mask frame shows, from the step count including this
// step: 1004 and 1002 by turns with the four masks of the designs.
constexpr uint32_t MaskEntryAt(uint32_t stepsDone, uint32_t maskCount) {
    return 1 + stepsDone % maskCount;
}

// Whether a face frame (step count including it) shows the face: the first
// hiddenFaceFrames face frames of the ten do not.
constexpr bool FaceFrameShows(uint32_t stepsDone, uint32_t hiddenFaceFrames) {
    return stepsDone > 2 * hiddenFaceFrames + 2;
}

// Refreshes that a nominal duration lasts at a rate in thousandths of a hertz.
constexpr uint32_t RefreshesFor(uint32_t ms, uint32_t milliHz) {
    return static_cast<uint32_t>((static_cast<uint64_t>(ms) * milliHz + 500000) / 1000000);
}

// Whether the duration is a whole number of refreshes within 0.5 %.
constexpr bool FitsRefresh(uint32_t ms, uint32_t milliHz) {
    const uint64_t exact = static_cast<uint64_t>(ms) * milliHz;  // refreshes x 10^6
    const uint64_t whole = static_cast<uint64_t>(RefreshesFor(ms, milliHz)) * 1000000;
    const uint64_t off = exact > whole ? exact - whole : whole - exact;
    return whole > 0 && off * 1000 <= whole * 5;
}

// The refreshes a frame of the nominal duration is on the screen for at the
// rate when it is on its nominal refreshes: the whole number, where the
// duration is one within 0.5 % (the rule by which the frame-locked program
// takes a rate); 0 where it is no whole number, so that no frame is.
constexpr uint32_t NominalRefreshes(uint32_t ms, uint32_t milliHz) {
    return FitsRefresh(ms, milliHz) ? RefreshesFor(ms, milliHz) : 0;
}

// Off nominal: a frame shown for any other number of refreshes than its
// nominal one, and every frame at a rate where its duration is no whole
// number of refreshes (at 60 Hz every 40 ms face, 2.4 refreshes).
constexpr bool OffNominal(uint64_t shownRefreshes, uint32_t ms, uint32_t milliHz) {
    const uint32_t nominal = NominalRefreshes(ms, milliHz);
    return nominal == 0 || shownRefreshes != nominal;
}
