/*
 * Checks a folder of stimulus pictures against fixed rules and turns each finding into a line of
 * text marked OK or FAIL. CheckSet takes the rules from PictureRules, has ReadStimulusFile decode
 * each file, measures the pixels with FiguresOf and judges the figures with RoleProblem. It then
 * compares pictures with one another through Histogram, the measured means and SDs, and
 * Correlation. Problems travel as strings: an empty one means the check passed, another is the
 * phrase Verdict prints after FAIL.
 */
#include "stimulus_set.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

#include "file_names.h"

namespace stimuli {

// The order matters as much as the values: CheckSet picks pictures by their position here (1 to 4
// for the noise masks, 7 to 12 for the faces, each low one just before its full one). The list is
// built on the first call, and the reference stays valid afterwards.
const std::vector<PictureRule>& PictureRules() {
    // The masked faces and the mosaic are low-contrast pictures in fixed ranges;
    // the full-contrast faces, the masks and the text may use all grey levels.
    static const std::vector<PictureRule> rules = {
        {1000, StimulusFiles[0].fileName, "blank", Role::Blank, 255, 255, false},
        {1001, StimulusFiles[1].fileName, "noise mask", Role::Noise, 0, 255, false},
        {1002, StimulusFiles[2].fileName, "noise mask", Role::Noise, 0, 255, false},
        {1003, StimulusFiles[3].fileName, "noise mask", Role::Noise, 0, 255, false},
        {1004, StimulusFiles[4].fileName, "noise mask", Role::Noise, 0, 255, false},
        {2000, StimulusFiles[5].fileName, "mosaic", Role::Mosaic, 101, 149, false},
        {2001, StimulusFiles[6].fileName, "press-now text", Role::Text, 0, 255, false},
        {2002, StimulusFiles[7].fileName, "happy low", Role::FaceLow, 100, 150, false},
        {2003, StimulusFiles[8].fileName, "happy full", Role::FaceFull, 0, 255, false},
        {2004, StimulusFiles[9].fileName, "angry low", Role::FaceLow, 100, 150, false},
        {2005, StimulusFiles[10].fileName, "angry full", Role::FaceFull, 0, 255, false},
        {2006, StimulusFiles[11].fileName, "neutral low", Role::FaceLow, 100, 150, false},
        {2007, StimulusFiles[12].fileName, "neutral full", Role::FaceFull, 0, 255, true},
    };
    return rules;
}

namespace {

// Reads four bytes, lowest first, as BMP stores its numbers. The step through unsigned char keeps
// a byte of 0x80 or more from being sign-extended and filling the upper bits with ones. The caller
// must make sure that at + 3 lies inside the string.
std::uint32_t U32(const std::string& b, int at) {
    auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
}

// Reads four bytes although it keeps two, so it needs the same room after `at` as U32.
std::uint32_t U16(const std::string& b, int at) {
    return U32(b, at) & 0xFFFF;
}

// The format may use one or both numbers, since printf ignores arguments left over, but its
// conversions must be for doubles.
std::string Printed(const char* format, double a, double b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

// Returns a phrase that CheckSet puts after "the file ", or "" on success. The pixels are copied
// after the last check, so a rejected file leaves `picture` untouched.
std::string ReadStimulusFile(const std::string& path, Picture& picture) {
    std::FILE* in = OpenFile(path, "rb");
    if (!in)
        return "cannot be opened";
    // One byte more than a picture needs tells a file that is too long.
    std::string b(kStimulusFileBytes + 1, '\0');
    // Cuts the buffer to what was read, so b.size() is the file's length, up to 132151 for a file
    // longer than the expected 132150 bytes.
    b.resize(std::fread(b.data(), 1, b.size(), in));
    std::fclose(in);
    // Must come first: the header reads below reach as far as byte 49 and rely on these 54 bytes
    // being there.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return "is not a BMP file";
    if (U32(b, 14) != 40)
        return "has a " + std::to_string(U32(b, 14)) +
               "-byte header; a 40-byte BITMAPINFOHEADER is needed";
    if (U32(b, 18) != kStimulusWidth || U32(b, 22) != kStimulusHeight) {
        // A top-down BMP stores its height as a negative number, so the unsigned value is turned
        // back into a signed one: 0xFFFFFF00 becomes -256.
        int height = static_cast<int>(U32(b, 22));
        if (height == -kStimulusHeight && U32(b, 18) == kStimulusWidth)
            return "is stored top-down; it must be bottom-up";
        return "is " + std::to_string(static_cast<int>(U32(b, 18))) + " x " +
               std::to_string(height) + " pixels, not 171 x 256";
    }
    if (U16(b, 28) != 24 || U16(b, 26) != 1)
        return "has " + std::to_string(U16(b, 28)) + " bits per pixel, not 24";
    if (U32(b, 30) != 0)
        return "is compressed; it must be uncompressed (BI_RGB)";
    if (U32(b, 46) != 0)
        return "has a colour table; a 24-bit picture has none";
    if (U32(b, 10) != kStimulusHeaderBytes)
        return "has its pixels at offset " + std::to_string(U32(b, 10)) + ", not 54";
    if (b.size() != static_cast<size_t>(kStimulusFileBytes))
        return "is " + std::to_string(b.size()) + (b.size() > kStimulusFileBytes ? "+" : "") +
               " bytes long, not " + std::to_string(kStimulusFileBytes);
    for (int y = 0; y < kStimulusHeight; ++y) {
        // The file holds the bottom row first. Row y = 0 of the picture is therefore the last in
        // the file, at 54 + 255 * 516 = 131634. The three padding bytes that end each row are
        // never copied.
        const char* row = &b[kStimulusHeaderBytes + (kStimulusHeight - 1 - y) * kStimulusRowBytes];
        for (int x = 0; x < kStimulusWidth; ++x) {
            for (int c = 0; c < 3; ++c)
                picture.bgr[y][x][c] = static_cast<std::uint8_t>(row[x * 3 + c]);
        }
    }
    return "";
}

// The plain mean of the three channels, not weighted for brightness, so a pixel with equal
// channels gives exactly its own level.
double GreyAt(const Picture& p, int x, int y) {
    const std::uint8_t* px = p.bgr[y][x];
    return (px[0] + px[1] + px[2]) / 3.0;
}

// Gathers everything in one pass. The lowest, highest, tint and count go on from the values a new
// Figures starts with, as nothing here sets them first.
Figures FiguresOf(const Picture& p) {
    Figures f;
    double sum = 0, squares = 0;
    for (int y = 0; y < kStimulusHeight; ++y) {
        for (int x = 0; x < kStimulusWidth; ++x) {
            const std::uint8_t* px = p.bgr[y][x];
            double grey = GreyAt(p, x, y);
            sum += grey;
            squares += grey * grey;
            for (int c = 0; c < 3; ++c) {
                f.lowest = std::min<int>(f.lowest, px[c]);
                f.highest = std::max<int>(f.highest, px[c]);
                // Rounded up, so that even a slight tint counts as at least one level. For
                // channels 100, 100, 102 the grey is 100.67, the largest distance 1.33 and the
                // tint 2.
                f.worstTint =
                    std::max(f.worstTint, static_cast<int>(std::ceil(std::abs(px[c] - grey))));
            }
            f.colouredPixels += px[0] != px[1] || px[1] != px[2];
        }
    }
    const double n = kStimulusWidth * kStimulusHeight;
    f.mean = sum / n;
    // For a picture of a single level, rounding can leave the variance a hair below zero; without
    // the max the square root would then be NaN.
    f.sd = std::sqrt(std::max(0.0, squares / n - f.mean * f.mean));
    return f;
}

// Reports the first rule broken and stops there. The range is tested on single channels, not on
// the grey mean, so one channel of one pixel is enough to fail it.
std::string RoleProblem(const PictureRule& rule, const Figures& f) {
    if (f.colouredPixels > 0 && !rule.mayBeTinted)
        return "not grey (" + std::to_string(f.colouredPixels) + " coloured pixels)";
    // Matters for a picture that may be tinted; the others have been turned away above if they had
    // any coloured pixel.
    if (f.worstTint > kTintLimit)
        return "too coloured (a channel " + std::to_string(f.worstTint) +
               " levels from the grey; at most " + std::to_string(kTintLimit) + ")";
    if (f.lowest < rule.lowest || f.highest > rule.highest)
        return "grey levels " + std::to_string(f.lowest) + "-" + std::to_string(f.highest) +
               " outside " + std::to_string(rule.lowest) + "-" + std::to_string(rule.highest);
    if (rule.role == Role::FaceLow && std::abs(f.mean - 130) > kLowMeanTolerance)
        return Printed("mean %.1f, not within %.0f of 130", f.mean, kLowMeanTolerance);
    return "";
}

namespace {

std::string FigureText(const Figures& f) {
    char text[120];
    std::snprintf(text, sizeof text, "mean %5.1f  SD %4.1f  min %3d  max %3d", f.mean, f.sd,
                  f.lowest, f.highest);
    return text;
}

// Counts the green channel alone, which in a grey picture is the grey level itself.
std::vector<int> Histogram(const Picture& p) {
    std::vector<int> h(256);
    for (auto& row : p.bgr) {
        for (auto& px : row) ++h[px[1]];
    }
    return h;
}

// Pearson's correlation of the grey levels, pixel by pixel. It ignores a change of brightness or
// contrast, so a copy squeezed evenly from 0-255 into 100-150 still scores close to 1, while
// clipping lowers it. A picture of one level has no variance and gives 0 instead of a division by
// zero.
double Correlation(const Picture& a, const Picture& b) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int y = 0; y < kStimulusHeight; ++y) {
        for (int x = 0; x < kStimulusWidth; ++x) {
            double u = GreyAt(a, x, y), v = GreyAt(b, x, y);
            sa += u;
            sb += v;
            saa += u * u;
            sbb += v * v;
            sab += u * v;
        }
    }
    const double n = kStimulusWidth * kStimulusHeight;
    double cov = sab / n - sa / n * sb / n;
    double va = saa / n - sa / n * sa / n, vb = sbb / n - sb / n * sb / n;
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

// The advice is passed on only with a failure; a passed check carries an empty one.
CheckLine Verdict(std::string text, const std::string& problem, const char* whatToTry = "") {
    return {text + (problem.empty() ? "  OK" : "  FAIL: " + problem), problem.empty(),
            problem.empty() ? "" : whatToTry};
}

// What to try when a set the tool made from photographs fails a rule.
constexpr const char* kTryMask =
    "try --mask, which leaves the background out, or photographs with a plain, evenly lit "
    "background and no very bright or very dark patches (a white wall, a dark collar, shine on "
    "the skin)";
constexpr const char* kTryHistogram =
    "try --match histogram, which gives the three faces the same grey levels, or photographs "
    "taken in the same light";

}  // namespace

std::vector<CheckLine> CheckSet(const std::string& folder) {
    const std::vector<PictureRule>& rules = PictureRules();
    // Runs parallel to the rules and the figures. A null entry marks a picture that could not be
    // read, whose figures then mean nothing.
    std::vector<std::unique_ptr<Picture>> pictures(rules.size());
    std::vector<Figures> figures(rules.size());
    std::vector<CheckLine> lines;
    for (size_t i = 0; i < rules.size(); ++i) {
        const PictureRule& rule = rules[i];
        char name[80];
        std::snprintf(name, sizeof name, "%u %-30s %-14s  ", rule.id, rule.fileName, rule.roleName);
        auto picture = std::make_unique<Picture>();
        std::string problem = ReadStimulusFile(folder + "/" + rule.fileName, *picture);
        if (!problem.empty()) {
            lines.push_back(Verdict(name, "the file " + problem));
            continue;
        }
        figures[i] = FiguresOf(*picture);
        lines.push_back(Verdict(name + FigureText(figures[i]), RoleProblem(rule, figures[i]),
                                rule.role == Role::FaceLow ? kTryMask : ""));
        // Kept even when the picture broke its own rule, so the comparisons below still include
        // it.
        pictures[i] = std::move(picture);
    }

    // Rules over several pictures, told only when all of theirs could be read.
    auto all = [&](std::initializer_list<size_t> indexes) {
        for (size_t i : indexes) {
            if (!pictures[i])
                return false;
        }
        return true;
    };
    if (all({1, 2, 3, 4})) {
        std::string problem;
        // Compares each mask with 1001 and stops at the first that differs. Equal histograms mean
        // the same grey levels in the same numbers, wherever they lie in the picture.
        for (size_t i = 2; i <= 4 && problem.empty(); ++i) {
            if (Histogram(*pictures[i]) != Histogram(*pictures[1]))
                problem = std::to_string(rules[i].id) + " has other grey levels than 1001";
        }
        lines.push_back(
            Verdict("noise masks 1001-1004 share one grey-level distribution", problem));
    }
    if (all({8, 10, 12})) {
        // The lows start at 255 and the highs at 0, the ends of what a mean or SD of 8-bit levels
        // can reach, so the first face replaces them.
        double meanLow = 255, meanHigh = 0, sdLow = 255, sdHigh = 0;
        for (size_t i : {8, 10, 12}) {
            meanLow = std::min(meanLow, figures[i].mean);
            meanHigh = std::max(meanHigh, figures[i].mean);
            sdLow = std::min(sdLow, figures[i].sd);
            sdHigh = std::max(sdHigh, figures[i].sd);
        }
        char text[200];
        std::snprintf(text, sizeof text,
                      "full-contrast faces: means %.1f-%.1f (at most %.0f apart), "
                      "SDs %.1f-%.1f (at most %.0f apart)",
                      meanLow, meanHigh, kFaceMeanTolerance, sdLow, sdHigh, kFaceSdTolerance);
        std::string problem;
        // The spread is the largest minus the smallest: means of 120, 123 and 126 are 6 apart. The
        // SDs are named as the problem only when the means pass.
        if (meanHigh - meanLow > kFaceMeanTolerance)
            problem = Printed("the means are %.1f apart", meanHigh - meanLow);
        else if (sdHigh - sdLow > kFaceSdTolerance)
            problem = Printed("the SDs are %.1f apart", sdHigh - sdLow);
        lines.push_back(Verdict(text, problem, kTryHistogram));
    }
    // Pairs 2002 with 2003, 2004 with 2005 and 2006 with 2007. Each pair stands alone, so an
    // unreadable face drops only its own comparison.
    for (size_t low : {7, 9, 11}) {
        if (!all({low, low + 1}))
            continue;
        double r = Correlation(*pictures[low], *pictures[low + 1]);
        char text[120];
        std::snprintf(text, sizeof text, "%u is %u compressed: correlation %.3f (at least %.2f)",
                      rules[low].id, rules[low + 1].id, r, kLowFullCorrelation);
        const std::string problem =
            r < kLowFullCorrelation
                ? std::to_string(rules[low].id) + " is not a compressed copy of " +
                      std::to_string(rules[low + 1].id) +
                      " (the compression into 100-150 clipped too much of it, or it is "
                      "another picture)"
                : "";
        lines.push_back(Verdict(text, problem, kTryMask));
    }
    return lines;
}

}  // namespace stimuli
