// The thirteen stimulus bitmaps of the experiment, drawn by program so that the
// pictures in res/ can be rebuilt byte for byte on any host.
#pragma once

#include <cstdint>

constexpr int STIMULUS_WIDTH = 171;
constexpr int STIMULUS_HEIGHT = 256;
// 171 pixels of 3 bytes, padded to a multiple of 4 as BMP rows must be.
constexpr int STIMULUS_ROW_BYTES = 516;
constexpr int STIMULUS_HEADER_BYTES = 14 + 40;
constexpr int STIMULUS_FILE_BYTES = STIMULUS_HEADER_BYTES + STIMULUS_ROW_BYTES * STIMULUS_HEIGHT;
constexpr int STIMULUS_COUNT = 13;

// One bitmap resource: its identifier and its file name in res/.
struct StimulusFile {
    std::uint32_t id;
    const char* fileName;
};

extern const StimulusFile StimulusFiles[STIMULUS_COUNT];

// The complete .bmp file of picture `index` (0 to 12, in the order of StimulusFiles).
void MakeStimulusFile(int index, std::uint8_t (&file)[STIMULUS_FILE_BYTES]);

// Writes all thirteen files into `dir`; false if one of them could not be written.
bool WriteStimuli(const char* dir);
