// The thirteen stimulus bitmaps of the experiment, drawn by program so that the
// pictures in res/ can be rebuilt byte for byte on any host.
#pragma once

#include <cstdint>
#include <string>

constexpr int kStimulusWidth = 171;
constexpr int kStimulusHeight = 256;
// 171 pixels of 3 bytes, padded to a multiple of 4 as BMP rows must be.
constexpr int kStimulusRowBytes = 516;
constexpr int kStimulusHeaderBytes = 14 + 40;
constexpr int kStimulusFileBytes = kStimulusHeaderBytes + kStimulusRowBytes * kStimulusHeight;
constexpr int kStimulusCount = 13;

// One bitmap resource: its identifier and its file name in res/.
struct StimulusFile {
    std::uint32_t id;
    const char* fileName;
};

extern const StimulusFile StimulusFiles[kStimulusCount];

// The complete .bmp file of picture `index` (0 to 12, in the order of StimulusFiles).
void MakeStimulusFile(int index, std::uint8_t (&file)[kStimulusFileBytes]);

// The same for a set the stimuli tool makes for a lab: the drawn pictures, but
// the "\xe5" of 2001's "Trykk n\xe5!" has a round ring above the a instead of
// the font's square one. (The set in res/ keeps its square ring, byte for byte.)
void MakeLabStimulusFile(int index, std::uint8_t (&file)[kStimulusFileBytes]);

// The "Trykk n\xe5!" picture (2001) with other words, Windows-1252 bytes, drawn as
// for a lab's set: black on white, on one centred line at the font's full
// size where they fit, else on two centred lines (at the translator's line
// break, or at the space that makes the wider line narrowest), else the same
// at two thirds of the size. "" with the picture in `file`, or why the
// picture cannot hold the words (a character the font lacks, too wide even
// so, more than two lines); the drawing of "Trykk n\xe5!" is MakeLabStimulusFile's.
std::string MakePressNowFile(const std::string& words, std::uint8_t (&file)[kStimulusFileBytes]);

// The complete .bmp file of a picture given as rows of blue, green, red, top row first.
void EncodeStimulusFile(const std::uint8_t (&bgr)[kStimulusHeight][kStimulusWidth][3],
                        std::uint8_t (&file)[kStimulusFileBytes]);

// Writes all thirteen files and the origin note into `dir`; false if one of them
// could not be written.
bool WriteStimuli(const char* dir);

// A set's origin note: a small text file beside the pictures that says what made
// them. Its first line is kStimulusOriginHeader followed by the maker; the
// generator's byte-for-byte test runs only on a set the generator made.
constexpr const char* kStimulusOriginFile = "stimuli-origin.txt";
constexpr const char* kStimulusOriginHeader = "Made by: ";

// Writes the note, its first line "Made by: " + madeBy (which ends in a newline
// and may go on with more lines); false, told on stderr, if it could not be written.
bool WriteOriginNote(const char* dir, const std::string& madeBy);

// Whether a note's text says the set is the generator's own.
bool IsDrawnSet(const std::string& originNote);
