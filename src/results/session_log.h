// The session log: "results-sessions.csv" beside the results files, one line
// per run with what the fixed record formats cannot hold: which program and
// version ran, which pictures it carried, and what the display was.
//
// The final save appends the run's line in the folder where "results.bin"
// took the run (the start folder, or the one chosen in the folder box); the
// recovery of an interrupted run at start-up appends one for that run in the
// start folder, with what its record holds and the rest left empty. A line
// is keyed by the run's start tick, local time and lab number, exactly as the
// record stores them, so that the results tool can join it to the run.
//
// The file is CSV (RFC 4180) in UTF-8 without a byte-order mark, CR LF line
// ends, one header line written when the file is new; the lab number is
// converted from Windows-1252. Each line is appended whole or not at all, and
// a line torn by a power cut is closed first, so that the next one starts on
// a line of its own. Writing it never shows anything and never stops the
// run: a log that cannot be written only lacks the line.
#pragma once

#include <cstdint>

#include "results/results_record.h"
#include "results/run_provenance.h"

inline constexpr char kSessionLogName[] = "results-sessions.csv";

// The header line, CR LF included.
extern const char kSessionLogHeader[];

// Room for one line; the longest possible one needs about 1200 bytes.
inline constexpr uint32_t kSessionLineMaxBytes = 2048;

// How the run reached the results files.
enum class SessionLineKind {
    saved,      // the final save of the run that wrote the line
    recovered,  // recovered at start-up from an interrupted run's checkpoint
    completed,  // saved at start-up from the checkpoint taken after the closing screen
};

// What the program that ran knows of itself. The strings are UTF-8.
struct ProgramFacts {
    const char* name;           // "maskface", "maskface-operator", "maskface-framelocked"
    const char* version;        // the full version, commit included
    const char* stimuliOrigin;  // the pictures' origin note, its maker's line
    const char* stimuliSha256;  // over the thirteen pictures' own SHA-256 sums
};

// Formats the run's line, CR LF included, into out; returns its length, 0 if
// it does not fit. Without program facts or provenance (a recovered run, whose
// program and display are not known) their cells stay empty.
uint32_t FormatSessionLine(const ResultsRecord& record, SessionLineKind kind,
                           const ProgramFacts* program, const RunProvenance* provenance, char* out,
                           uint32_t room);

// What must go before a new line, given the last bytes of the log (all of it
// when `wholeFile`): the header for a new or empty file, the rest of a header
// torn while it was written, or the end of a torn line (a torn UTF-8
// character completed, an open quote closed, CR LF). Writes at most
// kSessionLineMaxBytes bytes into out and returns their count.
uint32_t SessionLogLead(const char* tail, uint32_t tailLength, bool wholeFile, char* out);

// The same for any log of the programs, given its header line (CR LF
// included; shorter than kSessionLineMaxBytes).
uint32_t LogLead(const char* header, const char* tail, uint32_t tailLength, bool wholeFile,
                 char* out);

// Appends the line to the named log, with its lead. False when the file
// cannot be opened or written; the file is then as it was.
bool AppendSessionLine(const char* name, const char* line, uint32_t length);

// Appends the text (whole lines) to the named log with the given header, the
// same way, assembling lead and text in the buffer, which must have room for
// both (kSessionLineMaxBytes more than the text).
bool AppendLogText(const char* name, const char* header, const char* text, uint32_t length,
                   char* buffer, uint32_t room);

// The program's own facts, for the line of the run it saves.
ProgramFacts ThisProgram();

// The final save: once results.bin holds the run, notes the current
// directory, the folder that took it; once results.txt holds it too and the
// run's last code is sent, appends the run's line to the log in that folder.
// Last, so that the log never takes the room the results files need.
void NoteSavedRunFolder();
void LogSavedRun();
// The recovery: the line of a run it stored, or found stored, in the log of
// the current directory, unless the log holds a line of the run already (a
// save or a recovery cut short before its line leaves none). A run stands
// once in the log.
void LogRecoveredRun(const ResultsRecord& record, SessionLineKind kind);
