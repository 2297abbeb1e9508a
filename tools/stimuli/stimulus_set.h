// The rules a set of the thirteen stimulus pictures must keep: what the programs
// load (file names, identifiers, the bitmap format) and what the experiment
// assumes (grey pictures, each role's grey range, four masks of one
// distribution, full-contrast faces alike in mean and spread, low-contrast
// faces that are their full-contrast faces compressed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stimulus_bitmaps.h"

namespace stimuli {

enum class Role { Blank, Noise, Mosaic, Text, FaceLow, FaceFull };

// One picture of the set and what its role allows.
struct PictureRule {
    std::uint32_t id;
    const char* fileName;
    const char* roleName;  // as the check and the contact sheet print it
    Role role;
    int lowest, highest;  // the grey levels allowed
    bool mayBeTinted;     // the neutral full-contrast face may keep a slight colour
};

// The thirteen in the order of StimulusFiles.
const std::vector<PictureRule>& PictureRules();

// How far apart the three full-contrast faces' figures may be (largest minus
// smallest of the three), in grey levels.
constexpr double kFaceMeanTolerance = 4.0;
constexpr double kFaceSdTolerance = 3.0;
// A low-contrast face's mean lies within this distance of 130.
constexpr double kLowMeanTolerance = 5.0;
// A tinted pixel's channels lie within this distance of their mean.
constexpr int kTintLimit = 12;
// The smallest correlation of a low-contrast face with its full-contrast face.
constexpr double kLowFullCorrelation = 0.95;

// One picture as read from its .bmp file: rows of blue, green, red, top row first.
struct Picture {
    std::uint8_t bgr[kStimulusHeight][kStimulusWidth][3];
};

// Reads a .bmp file that must be in the programs' format; an empty string, or
// what is wrong with it.
std::string ReadStimulusFile(const std::string& path, Picture& picture);

// A pixel's grey level: the mean of its channels (the grey itself in a grey picture).
double GreyAt(const Picture& p, int x, int y);

struct Figures {
    double mean = 0, sd = 0;
    int lowest = 255, highest = 0;  // over all channels
    int colouredPixels = 0;         // channels not all equal
    int worstTint = 0;              // largest distance of a channel from the pixel's grey
};

Figures FiguresOf(const Picture& p);

// What is wrong with one picture's figures for its role, or "".
std::string RoleProblem(const PictureRule& rule, const Figures& f);

// The verdict on one picture, or on the set as a whole.
struct CheckLine {
    std::string text;  // one line: the picture, its figures and the verdict
    bool passed;
    // For a failing rule that a set made from photographs can break: what to
    // try with the tool's options or other photographs; otherwise "".
    std::string whatToTry = "";
};

// Checks the set in `folder`: a line per picture, then the lines of the rules
// that concern several pictures. All passed means the programs can be built with it.
std::vector<CheckLine> CheckSet(const std::string& folder);

}  // namespace stimuli
