#include "face_set.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace stimuli {

namespace {

constexpr int W = kStimulusWidth;
constexpr int H = kStimulusHeight;

// Where the picture lies in the photograph: the photograph's point under the
// picture's top-left corner, the turn of the picture's rows against the
// photograph's, and the picture's pixels per pixel of the photograph.
struct Frame {
    double originX, originY;
    double angle;
    double scale;
};

// The photograph's point under the picture's point (u, v), counted in pixels of
// the photograph from the picture's top-left corner along its rows and columns.
void PhotoPoint(const Frame& f, double u, double v, double& x, double& y) {
    x = f.originX + std::cos(f.angle) * u - std::sin(f.angle) * v;
    y = f.originY + std::sin(f.angle) * u + std::cos(f.angle) * v;
}

std::string Coordinates(double x, double y) {
    char text[60];
    std::snprintf(text, sizeof text, "(%g, %g)", x, y);
    return text;
}

std::string FrameOf(const GreyPhoto& photo, const FacePhoto& source, Frame& frame) {
    if (!source.hasEyes) {
        // The largest rectangle of the picture's shape in the middle of the photograph.
        double width = std::min<double>(photo.width, photo.height * double(W) / H);
        frame = {(photo.width - width) / 2, (photo.height - width * H / W) / 2, 0, W / width};
        return "";
    }
    const EyePositions& e = source.eyes;
    for (auto [x, y] : {std::pair{e.leftX, e.leftY}, std::pair{e.rightX, e.rightY}}) {
        if (!(x >= 0 && y >= 0 && x <= photo.width && y <= photo.height))
            return "eye position " + Coordinates(x, y) + " lies outside the picture of " +
                   std::to_string(photo.width) + " x " + std::to_string(photo.height) + " pixels";
    }
    if (e.rightX <= e.leftX)
        return "the left eye " + Coordinates(e.leftX, e.leftY) +
               " must lie left of the right eye " + Coordinates(e.rightX, e.rightY) +
               " (left and right as seen in the picture)";
    const double distance = std::hypot(e.rightX - e.leftX, e.rightY - e.leftY);
    frame.angle = std::atan2(e.rightY - e.leftY, e.rightX - e.leftX);
    frame.scale = (kTargetRightEyeX - kTargetLeftEyeX) / distance;
    // The origin is the left eye's point less the target's offset, turned.
    frame.originX = e.leftX;
    frame.originY = e.leftY;
    double x, y;
    PhotoPoint(frame, -kTargetLeftEyeX / frame.scale, -kTargetEyeY / frame.scale, x, y);
    frame.originX = x;
    frame.originY = y;
    return "";
}

// The photograph's grey at the point (x, y), interpolated between the four
// nearest pixel centres; points beyond the edge take the edge's pixels.
float Bilinear(const GreyPhoto& photo, double x, double y) {
    double fx = std::clamp(x - 0.5, 0.0, photo.width - 1.0);
    double fy = std::clamp(y - 0.5, 0.0, photo.height - 1.0);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = std::min(x0 + 1, photo.width - 1), y1 = std::min(y0 + 1, photo.height - 1);
    double ax = fx - x0, ay = fy - y0;
    double top = photo.at(x0, y0) * (1 - ax) + photo.at(x1, y0) * ax;
    double bottom = photo.at(x0, y1) * (1 - ax) + photo.at(x1, y1) * ax;
    return static_cast<float>(top * (1 - ay) + bottom * ay);
}

}  // namespace

std::string CropFace(const GreyPhoto& photo, const FacePhoto& source, GreyFace& face) {
    Frame frame{};
    std::string problem = FrameOf(photo, source, frame);
    if (!problem.empty())
        return problem;
    const double cropWidth = W / frame.scale, cropHeight = H / frame.scale;
    if (frame.scale > 1.0 + 1e-9) {
        char text[300];
        if (source.hasEyes) {
            const EyePositions& e = source.eyes;
            std::snprintf(text, sizeof text,
                          "is too small for these eye positions: the eyes lie %.3g px apart in "
                          "it, and at least %.0f px are needed for a face of 171 x 256 pixels; "
                          "check the eye positions, or use a photograph in which the face is "
                          "larger",
                          std::hypot(e.rightX - e.leftX, e.rightY - e.leftY),
                          kTargetRightEyeX - kTargetLeftEyeX);
        } else {
            std::snprintf(text, sizeof text,
                          "is too small: it is %d x %d pixels, and its middle must hold at least "
                          "171 x 256",
                          photo.width, photo.height);
        }
        return text;
    }
    for (auto [u, v] : {std::pair{0.0, 0.0}, std::pair{cropWidth, 0.0}, std::pair{0.0, cropHeight},
                        std::pair{cropWidth, cropHeight}}) {
        double x, y;
        PhotoPoint(frame, u, v, x, y);
        const double slack = 0.5;  // rounding of the eye positions
        if (x < -slack || y < -slack || x > photo.width + slack || y > photo.height + slack)
            return "the face's crop reaches beyond the picture's edge (to " +
                   Coordinates(std::round(x), std::round(y)) +
                   "): the photograph shows too little around the face";
    }

    // The crop, turned upright at the photograph's own resolution with a margin
    // for the filter, then brought down to 171 x 256 by stb_image_resize's
    // Mitchell filter. Turning before shrinking keeps the interpolation where
    // the pixels are small; the shrinking is where aliasing would come from.
    const int margin = static_cast<int>(std::ceil(2 / frame.scale)) + 2;
    const int width = static_cast<int>(std::ceil(cropWidth)) + 2 * margin;
    const int height = static_cast<int>(std::ceil(cropHeight)) + 2 * margin;
    std::vector<float> upright(static_cast<size_t>(width) * height);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            double x, y;
            PhotoPoint(frame, i + 0.5 - margin, j + 0.5 - margin, x, y);
            upright[static_cast<size_t>(j) * width + i] = Bilinear(photo, x, y);
        }
    }
    int ok = stbir_resize_region(
        upright.data(), width, height, width * static_cast<int>(sizeof(float)), face.grey, W, H,
        W * static_cast<int>(sizeof(float)), STBIR_TYPE_FLOAT, 1, STBIR_ALPHA_CHANNEL_NONE, 0,
        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL,
        STBIR_COLORSPACE_LINEAR, nullptr, static_cast<float>(margin / double(width)),
        static_cast<float>(margin / double(height)),
        static_cast<float>((margin + cropWidth) / width),
        static_cast<float>((margin + cropHeight) / height));
    if (!ok)
        return "could not be resampled (out of memory)";
    return "";
}

bool InsideMask(int x, int y) {
    double u = (x + 0.5 - kMaskCentreX) / kMaskHalfWidth;
    double v = (y + 0.5 - kMaskCentreY) / kMaskHalfHeight;
    return u * u + v * v <= 1;
}

namespace {

std::uint8_t ToByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// A grey picture from grey levels, top row first.
void SetGrey(Picture& p, int x, int y, std::uint8_t grey) {
    p.bgr[y][x][0] = p.bgr[y][x][1] = p.bgr[y][x][2] = grey;
}

// The pixels that count for the matching: the oval with the mask on, or all.
std::vector<int> RegionPixels(bool mask) {
    std::vector<int> pixels;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!mask || InsideMask(x, y))
                pixels.push_back(y * W + x);
        }
    }
    return pixels;
}

float& GreyOf(GreyFace& f, int pixel) {
    return f.grey[pixel / W][pixel % W];
}

// Mean and SD of each face equal to the mean of the three faces' means and SDs.
// Returns the common mean, which the background outside the region takes.
double MatchMeanAndSd(GreyFace* faces[3], const std::vector<int>& region) {
    double means[3], sds[3];
    for (int i = 0; i < 3; ++i) {
        double sum = 0, squares = 0;
        for (int p : region) {
            double g = GreyOf(*faces[i], p);
            sum += g;
            squares += g * g;
        }
        means[i] = sum / region.size();
        sds[i] = std::sqrt(std::max(0.0, squares / region.size() - means[i] * means[i]));
    }
    double mean = (means[0] + means[1] + means[2]) / 3, sd = (sds[0] + sds[1] + sds[2]) / 3;
    for (int i = 0; i < 3; ++i) {
        double gain = sds[i] > 0 ? sd / sds[i] : 0;
        for (int p : region) {
            float& g = GreyOf(*faces[i], p);
            g = static_cast<float>(mean + (g - means[i]) * gain);
        }
    }
    return mean;
}

// The same grey-level histogram in all three: each face's pixels ranked by
// grey, and the k-th of each given the mean of the three k-th grey levels, so
// that no face is favoured. Ties are ranked in pixel order. Returns the mean.
double MatchHistograms(GreyFace* faces[3], const std::vector<int>& region) {
    std::vector<std::vector<int>> ranked(3, region);
    for (int i = 0; i < 3; ++i) {
        std::stable_sort(ranked[i].begin(), ranked[i].end(),
                         [&](int a, int b) { return GreyOf(*faces[i], a) < GreyOf(*faces[i], b); });
    }
    std::vector<double> target(region.size());
    double sum = 0;
    for (size_t k = 0; k < region.size(); ++k) {
        double g = 0;
        for (int i = 0; i < 3; ++i) g += GreyOf(*faces[i], ranked[i][k]);
        // Rounded here, so that the pictures' grey levels are the same, not only close.
        target[k] = ToByte(g / 3);
        sum += target[k];
    }
    for (int i = 0; i < 3; ++i) {
        for (size_t k = 0; k < region.size(); ++k)
            GreyOf(*faces[i], ranked[i][k]) = static_cast<float>(target[k]);
    }
    return sum / region.size();
}

// Blocks of 19 x 16 pixels averaged, mapped onto 101 to 149.
void MakeMosaic(const Picture& neutral, Picture& mosaic) {
    constexpr int kBw = 19, BH = 16;
    static_assert(W % kBw == 0 && H % BH == 0);
    static double blocks[H / BH][W / kBw];
    double lowest = 255, highest = 0;
    for (int by = 0; by < H / BH; ++by) {
        for (int bx = 0; bx < W / kBw; ++bx) {
            double sum = 0;
            for (int y = by * BH; y < (by + 1) * BH; ++y) {
                for (int x = bx * kBw; x < (bx + 1) * kBw; ++x) sum += neutral.bgr[y][x][1];
            }
            blocks[by][bx] = sum / (kBw * BH);
            lowest = std::min(lowest, blocks[by][bx]);
            highest = std::max(highest, blocks[by][bx]);
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double b = blocks[y / BH][x / kBw];
            double level = highest > lowest ? 101 + (b - lowest) / (highest - lowest) * 48 : 125;
            SetGrey(mosaic, x, y, ToByte(level));
        }
    }
}

// Index in StimulusFiles of the picture with identifier `id`.
int IndexOf(std::uint32_t id) {
    for (int i = 0; i < kStimulusCount; ++i) {
        if (StimulusFiles[i].id == id)
            return i;
    }
    return -1;
}

void DrawnPicture(std::uint32_t id, Picture& picture) {
    static std::uint8_t file[kStimulusFileBytes];
    MakeLabStimulusFile(IndexOf(id), file);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = file + kStimulusHeaderBytes + (H - 1 - y) * kStimulusRowBytes;
        std::copy(row, row + W * 3, &picture.bgr[y][0][0]);
    }
}

}  // namespace

std::string MakeSet(const MakeOptions& options, MadeSet& set) {
    const FacePhoto* sources[3] = {&options.happy, &options.angry, &options.neutral};
    if (options.happy.hasEyes != options.angry.hasEyes ||
        options.happy.hasEyes != options.neutral.hasEyes)
        return "eye positions are needed for all three photographs or for none";
    auto faces = std::make_unique<GreyFace[]>(3);
    GreyFace* face[3] = {&faces[0], &faces[1], &faces[2]};
    for (int i = 0; i < 3; ++i) {
        GreyPhoto photo;
        std::string problem = LoadPhoto(sources[i]->path, photo);
        if (problem.empty())
            problem = CropFace(photo, *sources[i], *face[i]);
        if (!problem.empty())
            return sources[i]->path + ": " + problem;
    }

    const std::vector<int> region = RegionPixels(options.mask);
    const double mean = options.matching == Matching::Histogram ? MatchHistograms(face, region)
                                                                : MatchMeanAndSd(face, region);
    // The full-contrast faces: happy 2003, angry 2005, neutral 2007.
    const int fullIndex[3] = {IndexOf(2003), IndexOf(2005), IndexOf(2007)};
    const int lowIndex[3] = {IndexOf(2002), IndexOf(2004), IndexOf(2006)};
    std::vector<bool> inRegion(W * H, false);
    for (int p : region) inRegion[p] = true;
    std::vector<int> pooled(256);  // the grey levels of the three faces' regions
    for (int i = 0; i < 3; ++i) {
        Picture& full = set.pictures[fullIndex[i]];
        for (int p = 0; p < W * H; ++p) {
            std::uint8_t g = ToByte(inRegion[p] ? GreyOf(*face[i], p) : mean);
            SetGrey(full, p % W, p / W, g);
            if (inRegion[p])
                ++pooled[g];
        }
    }

    // One compression for all three, so that the low-contrast faces stay matched:
    // the common mean goes to 130, and all but the darkest and the brightest
    // half percent of the three faces' pixels stay within 100 to 150 (those few
    // are clipped to it, as a photograph's highlights would be); a single
    // highlight would otherwise leave most of the range unused.
    const int total = static_cast<int>(region.size()) * 3;
    int dark = 0, bright = 255;
    for (int count = 0; count + pooled[dark] <= total / 200 && dark < 255; ++dark)
        count += pooled[dark];
    for (int count = 0; count + pooled[bright] <= total / 200 && bright > 0; --bright)
        count += pooled[bright];
    double gain = 1;
    if (mean > dark)
        gain = std::min(gain, (kLowMean - kLowLowest) / (mean - dark));
    if (bright > mean)
        gain = std::min(gain, (kLowHighest - kLowMean) / (bright - mean));
    for (int i = 0; i < 3; ++i) {
        const Picture& full = set.pictures[fullIndex[i]];
        Picture& low = set.pictures[lowIndex[i]];
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                double level = kLowMean + (full.bgr[y][x][1] - mean) * gain;
                SetGrey(low, x, y, ToByte(std::clamp<double>(level, kLowLowest, kLowHighest)));
            }
        }
    }
    MakeMosaic(set.pictures[fullIndex[2]], set.pictures[IndexOf(2000)]);
    for (std::uint32_t id : {1000u, 1001u, 1002u, 1003u, 1004u, 2001u})
        DrawnPicture(id, set.pictures[IndexOf(id)]);
    return "";
}

}  // namespace stimuli
