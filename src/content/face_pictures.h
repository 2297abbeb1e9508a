// The pictures a trial shows, by their index in FaceBitmaps (entry k is the
// bitmap resource 2000 + k): the face flashed in the noise and the prompt.
// The designs' trial lists, the event codes and the results tool read them
// from here.
#pragma once

#include <cstdint>

inline constexpr uint32_t kNoFace = 0;     // no face in the noise
inline constexpr uint32_t kPressNow = 1;   // the prompt "Trykk nå!"
inline constexpr uint32_t kHappyLow = 2;   // the happy face, low contrast (masked)
inline constexpr uint32_t kHappyFull = 3;  // the happy face as a prompt
inline constexpr uint32_t kAngryLow = 4;
inline constexpr uint32_t kAngryFull = 5;
inline constexpr uint32_t kNeutralLow = 6;

// The bitmap resource of a FaceBitmaps index.
inline constexpr uint32_t kFaceBitmapBase = 2000;
constexpr uint32_t FacePictureId(uint32_t index) {
    return kFaceBitmapBase + index;
}
