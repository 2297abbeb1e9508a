// From the lab's three photographs of one person (happy, angry, neutral) to the
// thirteen pictures: each face aligned by its eyes (or cropped in the middle),
// resampled to 171 x 256, optionally cut out by an oval on a uniform grey, the
// three matched in their grey levels, and from them the low-contrast faces and
// the mosaic. The blank, the noise masks and the text come from the generator.
#pragma once

#include <string>

#include "photo.h"
#include "stimulus_set.h"

namespace stimuli {

// Where the eyes land in every face, in pixels of the 171 x 256 picture
// (continuous coordinates: the left edge of the picture is x = 0). These are
// the drawn faces' pupils, so that a lab's faces sit where they sat.
constexpr double kTargetLeftEyeX = 61;
constexpr double kTargetRightEyeX = 110;
constexpr double kTargetEyeY = 117;

// The oval that cuts out the face when the mask is on: centre and half axes.
constexpr double kMaskCentreX = 85.5;
constexpr double kMaskCentreY = 125;
constexpr double kMaskHalfWidth = 60;
constexpr double kMaskHalfHeight = 92;

// The low-contrast faces are the full-contrast ones mapped around this mean
// into this range.
constexpr int kLowMean = 130;
constexpr int kLowLowest = 100;
constexpr int kLowHighest = 150;

// Eye positions in a photograph as it is shown upright, in pixels from its
// top-left corner; the left eye is the one on the picture's left.
struct EyePositions {
    double leftX, leftY, rightX, rightY;
};

struct FacePhoto {
    std::string path;
    bool hasEyes = false;
    EyePositions eyes{};
};

enum class Matching { MeanAndSd, Histogram };

struct MakeOptions {
    FacePhoto happy, angry, neutral;
    bool mask = false;
    Matching matching = Matching::MeanAndSd;
};

// A face in grey levels 0 to 255, top row first.
struct GreyFace {
    float grey[kStimulusHeight][kStimulusWidth];
};

// Aligns and resamples one photograph into `face`; "" or what is wrong.
std::string CropFace(const GreyPhoto& photo, const FacePhoto& source, GreyFace& face);

// Whether a pixel lies inside the oval of the mask.
bool InsideMask(int x, int y);

// The thirteen pictures, in the order of StimulusFiles.
struct MadeSet {
    Picture pictures[kStimulusCount];
};

// Makes the set from the three faces; on failure the problem, naming the file.
std::string MakeSet(const MakeOptions& options, MadeSet& set);

}  // namespace stimuli
