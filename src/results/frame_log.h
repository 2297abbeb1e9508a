// The frame log: "results-frames.csv" beside the results files, one row per
// trial with what the screen showed of its stream: for each of its 24 steps
// the refresh it was first shown on and how many refreshes it stayed, and
// whether every face and mask frame lasted its nominal refreshes.
//
// Each program appends a block's rows at the block's end, all of them or
// none, after the block's stream and its feedback box (nothing is written
// while a stream runs; a thread writes them while the next screens run, so
// that a slow disk delays no screen); the recovery of an interrupted run at start-up
// appends rows for the blocks its checkpoint holds that the log lacks, with
// what the record holds and the refreshes left empty. A row is keyed by the
// run's start tick, local time and lab number (as the session log's lines
// are), its block position and the trial's place in the order shown.
//
// The file is written as the session log is: CSV (RFC 4180) in UTF-8, CR LF,
// one header line when the file is new, a row torn by a power cut closed
// first. Writing it never shows anything and never stops the run: a log that
// cannot be written only lacks the block's rows.
#pragma once

#include <cstdint>

#include "results/results_record.h"

inline constexpr char kFrameLogName[] = "results-frames.csv";

// The header line, CR LF included.
extern const char kFrameLogHeader[];

// The steps of a trial's stream: the "+", the blank, eleven masks with ten
// face frames between them, and the prompt.
inline constexpr uint32_t kStreamSteps = 24;
// Trials of one block the log takes (the designs have 16 or 24).
inline constexpr uint32_t kFrameLogTrialRoom = 200;

// The refresh clock the refreshes were counted by.
enum class RefreshClock : uint32_t {
    none,             // no clock: the refreshes are not known
    compositorClock,  // the compositor's timing (DwmGetCompositionTimingInfo)
    kernelVblank,     // the kernel's vertical-blank wait (D3DKMTWaitForVerticalBlankEvent)
};

// One step as the screen showed it, counted in refreshes from the one the
// trial's "+" was first shown on. A step whose picture equals the one before
// (a face frame without a face) is counted from the refresh it was due to
// replace it on.
struct StepShown {
    uint32_t firstRefresh;
    uint32_t refreshes;  // the prompt's: until the picture after the response replaced it
};

enum class FramesExact : uint32_t {
    unknown,  // no refresh clock
    no,       // a face or mask frame missed its nominal refreshes, or the rate has none
    yes,      // every face and mask frame lasted its nominal whole refreshes
};

struct TrialFrames {
    uint32_t trial;        // place in the order shown, from 1
    uint32_t facePicture;  // the masked face's picture (2002 ...), 0 when the trial has none
    RefreshClock clock;
    uint32_t refreshMilliHz;  // the clock's rate, 0 unknown
    FramesExact exact;
    StepShown steps[kStreamSteps];
    // When each step's event code was handed to the serial port, in
    // microseconds of the performance counter (QueryPerformanceCounter, the
    // clock of the drawing moments); 0 without a port, for a step without a
    // code, and for a code that failed.
    int64_t codeSentMicros[kStreamSteps];
};

// A block's rows.
struct BlockFrames {
    uint32_t block;  // position in the run, 1 to 12
    uint32_t trialCount;
    TrialFrames trials[kFrameLogTrialRoom];
};

// How a row reached the log.
enum class FrameRowKind {
    blockEnd,   // written by the program at the block's end
    recovered,  // written at start-up from an interrupted run's checkpoint
};

// Formats the block's rows for the run into out; returns their length, 0 if
// they do not fit.
uint32_t FormatFrameRows(const ResultsRecord& record, FrameRowKind kind, const BlockFrames& block,
                         char* out, uint32_t room);

// Hands the block's rows to the log's writer thread, which appends them to
// the log in the current directory, whole or not at all, while the next
// screens run. False when they were given up (a block outside the script).
bool LogBlockFrames(const BlockFrames& block);

// Returns once the writer has written all it was given: before the final
// save and as the program ends, so that nothing is written after them.
void WaitForFrameLog();

// The recovery: rows for each block the interrupted run's record holds
// answers of and the log in the current directory has no rows of.
void LogRecoveredFrames(const ResultsRecord& record);
