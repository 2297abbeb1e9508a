// What a program's .exe says of itself in resources that may be rewritten
// after the build: "maskface-stimuli programs" puts a lab's stimulus set into
// copies of the released programs without a compiler, and with it marks their
// version resource and adds a note of the set. The program reads both at run
// time, so that its session log names the pictures it really carries.
#pragma once

#include <cstdint>

struct ProgramFacts;

// RCDATA resource 3000: the note of a lab's set put in after the build, as
// UTF-8 text of two lines, each ending in "\n":
//     the set's origin (its maker's line and the set's folder)
//     the set's SHA-256, 64 lower-case hex digits
// A build from source carries none: its set's facts are compiled in.
inline constexpr uint16_t kStimulusSetNoteId = 3000;
// How long the note's lines may be (the origin is cut to fit).
inline constexpr uint32_t kStimulusSetOriginRoom = 256;
inline constexpr uint32_t kSha256HexLength = 64;

// The text of the string `key` ("ProductVersion") in a version resource
// (VS_VERSIONINFO), converted to UTF-8 into out, NUL-terminated; its length,
// or 0 when the resource has no such string or it does not fit in `room`.
uint32_t VersionInfoText(const uint8_t* info, uint32_t size, const char* key, char* out,
                         uint32_t room);

// Reads a set note (kStimulusSetNoteId) into origin and sha256 (room for
// kStimulusSetOriginRoom and kSha256HexLength + 1 bytes); false if the note is
// not of that form.
bool ReadStimulusSetNote(const char* note, uint32_t size, char* origin, char* sha256);

// Overrides the compiled-in version and set facts with those of the
// program's own resources where it has them: the version resource's
// ProductVersion, and a set note.
void ReadOwnResources(ProgramFacts& facts);
