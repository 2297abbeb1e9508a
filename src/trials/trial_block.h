// Trial blocks: the block record, its set-up and teardown.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"
#include "results/results_record.h"
#include "shell/sequencer.h"

// One trial: the face flashed in the noise (index 0: none) and the prompt,
// both indexes into FaceBitmaps (content/face_pictures.h).
struct TrialSpec {
    uint32_t faceIndex;
    uint32_t promptIndex;
};

// The record of a trial block.
struct TrialBlockRecord : ScreenRecord {
    uint32_t faceDuration;      // milliseconds a face frame stays up
    uint32_t greyLevel;         // 0x00A0A0A0 in every design; not used by the presentation
    uint32_t hiddenFaceFrames;  // face frames, counted from the first, that show no face
    uint32_t feedback;          // non-zero: a wrong key shows the red "X" and must be corrected
    const char* texts;          // MultiString: left label, right label, " ", " "
    const TrialSpec* const* trials;  // N references, then null
    // The block's results arrays, N + 1 words each.
    ResultsSlot response;
    ResultsSlot onset;
    ResultsSlot firstRt;
    ResultsSlot correctedRt;
    ResultsSlot order;
    ResultsSlot correctKey;
    ResultsSlot correct;
};

// The handler of a trial block screen: the block of CurrentRecord.
void StartTrialBlock();
// The same for a record of the caller's (the timing check's block cut to a
// few trials).
void StartTrialBlockOf(const TrialBlockRecord& record);

// Ends the running block, once: by NextTrial after the last trial or on
// WM_APP_SKIP. Its last step is EndScreen.
void EndTrialBlock();

// Creates the block's four controls in ControlSlots 0 to 3.
void BuildTrialBlockControls();

// Loads the bitmaps of a zero-terminated identifier list into a handle table
// and ends the table with a zero; returns the count. DeleteBitmapList frees
// the table up to its first zero slot and clears it.
uint32_t LoadBitmapList(const uint32_t* ids, HBITMAP* table);
void DeleteBitmapList(HBITMAP* table);

inline constexpr uint32_t kBitmapTableSize = 100;
extern const uint32_t MaskIds[];
extern const uint32_t FaceIds[];
extern HBITMAP MaskBitmaps[kBitmapTableSize];  // 0 the blank, 1 to 4 the noise masks
extern HBITMAP FaceBitmaps[kBitmapTableSize];  // entry k is bitmap 2000 + k
extern uint32_t noiseMaskCount;
