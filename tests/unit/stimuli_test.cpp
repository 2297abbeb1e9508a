// The thirteen stimulus bitmaps the build compiles in (res/, or the lab's folder
// the build was given): their file format and the rules of their roles hold for
// any set; their exact grey levels, their drawing and that the generator still
// draws them byte for byte hold while the folder holds the generator's set, as
// its origin note says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "stimulus_bitmaps.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Role { Blank, Noise, Mosaic, Text, FaceLow, FaceFull };

struct Picture {
    std::uint32_t id;
    Role role;
    int lo, hi;  // grey range
    bool grey;   // red = green = blue everywhere
};

const Picture Pictures[] = {
    {1000, Role::Blank, 255, 255, true},   {1001, Role::Noise, 0, 255, true},
    {1002, Role::Noise, 0, 255, true},     {1003, Role::Noise, 0, 255, true},
    {1004, Role::Noise, 0, 255, true},     {2000, Role::Mosaic, 101, 149, true},
    {2001, Role::Text, 0, 255, true},      {2002, Role::FaceLow, 100, 150, true},
    {2003, Role::FaceFull, 4, 234, true},  {2004, Role::FaceLow, 100, 150, true},
    {2005, Role::FaceFull, 1, 232, true},  {2006, Role::FaceLow, 101, 149, true},
    {2007, Role::FaceFull, 8, 231, false},
};

std::string ResPath(const std::string& name) {
    return std::string(MASKFACE_SOURCE_DIR) + "/res/" + name;
}

std::string SetPath(const std::string& name) {
    return std::string(MASKFACE_STIMULI_DIR) + "/" + name;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the set is the generator's own drawing.
bool DrawnSet() {
    Bytes note = ReadBytes(SetPath(kStimulusOriginFile));
    return IsDrawnSet(std::string(note.begin(), note.end()));
}

#define SKIP_UNLESS_DRAWN_SET()                                               \
    if (!DrawnSet())                                                          \
    GTEST_SKIP() << MASKFACE_STIMULI_DIR << " holds a set of the lab's own; " \
                 << "these figures are those of the drawn set"

// Index of the picture in the generator's table, or -1.
int IndexOf(std::uint32_t id) {
    for (int i = 0; i < kStimulusCount; ++i) {
        if (StimulusFiles[i].id == id)
            return i;
    }
    return -1;
}

const Picture& PictureOf(std::uint32_t id) {
    for (const Picture& p : Pictures) {
        if (p.id == id)
            return p;
    }
    return Pictures[0];
}

Bytes Committed(std::uint32_t id) {
    int i = IndexOf(id);
    return i < 0 ? Bytes() : ReadBytes(SetPath(StimulusFiles[i].fileName));
}

std::uint32_t U32(const Bytes& b, int at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t U16(const Bytes& b, int at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Blue, green, red of the pixel in column x of row y, row 0 at the top.
const std::uint8_t* PixelAt(const Bytes& b, int x, int y) {
    return &b[kStimulusHeaderBytes + (kStimulusHeight - 1 - y) * kStimulusRowBytes + x * 3];
}

// Grey value of each pixel, top row first (the green channel, which is the grey
// of a grey picture).
std::vector<int> Greys(const Bytes& b) {
    std::vector<int> g;
    for (int y = 0; y < kStimulusHeight; ++y) {
        for (int x = 0; x < kStimulusWidth; ++x) g.push_back(PixelAt(b, x, y)[1]);
    }
    return g;
}

std::vector<int> Histogram(const Bytes& b) {
    std::vector<int> h(256);
    for (int g : Greys(b)) ++h[g];
    return h;
}

double Mean(const Bytes& b) {
    double sum = 0;
    for (int g : Greys(b)) sum += g;
    return sum / (kStimulusWidth * kStimulusHeight);
}

// Names the case by its identifier in failure messages.
void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.id;
}

class StimulusTest : public testing::TestWithParam<Picture> {};

std::string CaseName(const testing::TestParamInfo<Picture>& info) {
    return std::to_string(info.param.id);
}

INSTANTIATE_TEST_SUITE_P(Pictures, StimulusTest, testing::ValuesIn(Pictures), CaseName);

// What LoadBitmapA and the image control rely on: a plain bottom-up 24-bit DIB.
TEST_P(StimulusTest, IsAnUncompressedBottomUp24BitBmp) {
    Bytes b = Committed(GetParam().id);
    ASSERT_EQ(b.size(), 132150u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), 132150u);  // bfSize
    EXPECT_EQ(U32(b, 6), 0u);       // reserved
    EXPECT_EQ(U32(b, 10), 54u);     // bfOffBits
    EXPECT_EQ(U32(b, 14), 40u);     // biSize: BITMAPINFOHEADER
    EXPECT_EQ(U32(b, 18), 171u);    // biWidth
    EXPECT_EQ(U32(b, 22), 256u);    // biHeight, positive: bottom-up
    EXPECT_EQ(U16(b, 26), 1);       // biPlanes
    EXPECT_EQ(U16(b, 28), 24);      // biBitCount
    EXPECT_EQ(U32(b, 30), 0u);      // biCompression: BI_RGB
    EXPECT_EQ(U32(b, 46), 0u);      // biClrUsed: no palette
    for (int row = 0; row < kStimulusHeight; ++row) {
        int pad = kStimulusHeaderBytes + row * kStimulusRowBytes + kStimulusWidth * 3;
        ASSERT_EQ(b[pad] | b[pad + 1] | b[pad + 2], 0) << "padding of row " << row;
    }
}

// What the generator and maskface-stimuli write beyond what the programs need.
TEST_P(StimulusTest, DrawnSetHasTheSizeOfItsPixelsAndTheirResolution) {
    SKIP_UNLESS_DRAWN_SET();
    Bytes b = Committed(GetParam().id);
    ASSERT_EQ(b.size(), 132150u);
    EXPECT_EQ(U32(b, 34), 516u * 256u);
    EXPECT_EQ(U32(b, 38), 2834u);
    EXPECT_EQ(U32(b, 42), 2834u);
    EXPECT_EQ(U32(b, 50), 0u);
}

TEST_P(StimulusTest, GreyLevelsSpanTheirRange) {
    SKIP_UNLESS_DRAWN_SET();
    const Picture& p = GetParam();
    Bytes b = Committed(p.id);
    ASSERT_EQ(b.size(), 132150u);
    int lo = 255, hi = 0, coloured = 0;
    for (int y = 0; y < kStimulusHeight; ++y) {
        for (int x = 0; x < kStimulusWidth; ++x) {
            const std::uint8_t* px = PixelAt(b, x, y);
            for (int c = 0; c < 3; ++c) {
                lo = std::min<int>(lo, px[c]);
                hi = std::max<int>(hi, px[c]);
            }
            if (px[0] != px[1] || px[1] != px[2])
                ++coloured;
            // The only coloured picture is only slightly so.
            ASSERT_LE(std::abs(px[2] - px[0]), 20) << "at " << x << "," << y;
        }
    }
    EXPECT_EQ(lo, p.lo);
    EXPECT_EQ(hi, p.hi);
    if (p.grey) {
        EXPECT_EQ(coloured, 0);
    } else {
        EXPECT_GT(coloured, kStimulusWidth * kStimulusHeight / 4);
    }
    if (p.role == Role::FaceLow) {
        EXPECT_NEAR(Mean(b), 130, 3);
    }
}

TEST_P(StimulusTest, GeneratorDrawsTheCommittedFile) {
    SKIP_UNLESS_DRAWN_SET();
    static std::uint8_t drawn[kStimulusFileBytes];
    int index = IndexOf(GetParam().id);
    ASSERT_GE(index, 0);
    MakeStimulusFile(index, drawn);
    Bytes b = Committed(GetParam().id);
    ASSERT_EQ(b.size(), sizeof drawn);
    EXPECT_TRUE(Bytes(drawn, drawn + sizeof drawn) == b)
        << "res/" << StimulusFiles[index].fileName << " differs from what make_stimuli draws";
}

// The resource script is one line per bitmap, then the texts' catalogue, read
// by windres and by the simulated Windows alike.
TEST(StimulusResources, ScriptListsEveryBitmapByIdAndFileName) {
    std::ifstream in(ResPath("maskface.rc"));
    std::vector<std::string> lines;
    std::vector<std::string> others;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.rfind("//", 0) != 0)
            (line.find(" BITMAP ") != std::string::npos ? lines : others).push_back(line);
    }
    EXPECT_EQ(others, std::vector<std::string>{"3100 RCDATA \"texts.cat\""});
    ASSERT_EQ(lines.size(), static_cast<size_t>(kStimulusCount));
    std::set<std::uint32_t> ids;
    for (int i = 0; i < kStimulusCount; ++i) {
        const StimulusFile& f = StimulusFiles[i];
        EXPECT_EQ(lines[i], std::to_string(f.id) + " BITMAP \"" + f.fileName + "\"");
        ids.insert(f.id);
    }
    EXPECT_EQ(ids, (std::set<std::uint32_t>{1000, 1001, 1002, 1003, 1004, 2000, 2001, 2002, 2003,
                                            2004, 2005, 2006, 2007}));
}

// One grey-level distribution in four arrangements, in any set.
TEST(StimulusNoise, MasksShareOneDistributionInDifferentArrangements) {
    std::vector<int> first = Histogram(Committed(1001));
    const int pixels = kStimulusWidth * kStimulusHeight;
    for (std::uint32_t a = 1001; a <= 1004; ++a) {
        EXPECT_EQ(Histogram(Committed(a)), first) << a;
        for (std::uint32_t b = a + 1; b <= 1004; ++b) {
            std::vector<int> ga = Greys(Committed(a)), gb = Greys(Committed(b));
            int same = 0;
            for (size_t i = 0; i < ga.size(); ++i) same += ga[i] == gb[i];
            // Two independent arrangements agree on about a fifth of the pixels.
            EXPECT_LT(same, pixels / 3) << a << " and " << b;
        }
    }
}

// The drawn masks' distribution: black, white and 54 equally frequent levels between.
TEST(StimulusNoise, DrawnMasksHaveTheirDistribution) {
    SKIP_UNLESS_DRAWN_SET();
    std::vector<int> first = Histogram(Committed(1001));
    const int pixels = kStimulusWidth * kStimulusHeight;
    EXPECT_NEAR(first[0] / double(pixels), 0.31, 0.01);
    EXPECT_NEAR(first[255] / double(pixels), 0.31, 0.01);

    std::vector<int> levels;
    for (int g = 1; g < 255; ++g) {
        if (first[g])
            levels.push_back(g);
    }
    ASSERT_EQ(levels.size(), 54u);
    int prev = 0;
    for (int g : levels) {
        EXPECT_GE(g - prev, 4) << "level " << g;
        EXPECT_LE(g - prev, 5) << "level " << g;
        EXPECT_EQ(first[g], first[levels[0]])
            << "level " << g << " is not as frequent as the others";
        prev = g;
    }
    EXPECT_GE(255 - prev, 4);
}

// Black ink on white, centred in the image area.
TEST(StimulusText, PromptIsBlackTextCentredOnWhite) {
    SKIP_UNLESS_DRAWN_SET();
    Bytes b = Committed(2001);
    std::vector<int> h = Histogram(b);
    EXPECT_EQ(h[0] + h[255], kStimulusWidth * kStimulusHeight);
    int left = kStimulusWidth, right = -1, top = kStimulusHeight, bottom = -1;
    for (int y = 0; y < kStimulusHeight; ++y) {
        for (int x = 0; x < kStimulusWidth; ++x) {
            if (PixelAt(b, x, y)[1] != 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0);
    EXPECT_GT(right - left, kStimulusWidth / 2) << "text too small to read";
    EXPECT_LE(std::abs(left - (kStimulusWidth - 1 - right)), 2);
    EXPECT_LE(std::abs(top - (kStimulusHeight - 1 - bottom)), 2);
}

// A low-contrast face is its full-contrast face with the grey range compressed.
TEST(StimulusFaces, LowContrastIsTheFullContrastFaceCompressed) {
    SKIP_UNLESS_DRAWN_SET();
    struct Pair {
        std::uint32_t low, full;
    };
    for (Pair p : {Pair{2002, 2003}, Pair{2004, 2005}, Pair{2006, 2007}}) {
        const Picture& low = PictureOf(p.low);
        const Picture& full = PictureOf(p.full);
        Bytes lb = Committed(p.low), fb = Committed(p.full);
        ASSERT_EQ(lb.size(), fb.size());
        double worst = 0;
        for (int y = 0; y < kStimulusHeight; ++y) {
            for (int x = 0; x < kStimulusWidth; ++x) {
                const std::uint8_t* f = PixelAt(fb, x, y);
                double grey = (f[0] + f[1] + f[2]) / 3.0;
                double expected =
                    low.lo + (grey - full.lo) * (low.hi - low.lo) / double(full.hi - full.lo);
                worst = std::max(worst, std::abs(PixelAt(lb, x, y)[1] - expected));
            }
        }
        EXPECT_LT(worst, 1.5) << p.low << " from " << p.full;
    }
}

// Happy, angry and neutral differ only in brows, eyes, cheeks and mouth: above the
// brows and below the mouth the masked faces are the same picture.
TEST(StimulusFaces, ExpressionsDifferOnlyInTheFeatures) {
    SKIP_UNLESS_DRAWN_SET();
    std::vector<int> happy = Greys(Committed(2002)), angry = Greys(Committed(2004));
    int differing = 0;
    for (int y = 0; y < kStimulusHeight; ++y) {
        bool features = y >= 88 && y < 200;
        for (int x = 0; x < kStimulusWidth; ++x) {
            int i = y * kStimulusWidth + x;
            if (!features) {
                ASSERT_EQ(happy[i], angry[i]) << "at " << x << "," << y;
            }
            differing += happy[i] != angry[i];
        }
    }
    EXPECT_GT(differing, 500) << "the expressions hardly differ";
}

// Bottom-up rows read the right way round: the pupils, darkest of each face, sit
// above the middle of the picture.
TEST(StimulusFaces, FacesAreUpright) {
    SKIP_UNLESS_DRAWN_SET();
    for (std::uint32_t id = 2002; id <= 2007; ++id) {
        std::vector<int> g = Greys(Committed(id));
        ASSERT_EQ(g.size(), static_cast<size_t>(kStimulusWidth * kStimulusHeight));
        int darkest = static_cast<int>(std::min_element(g.begin(), g.end()) - g.begin());
        int y = darkest / kStimulusWidth;
        EXPECT_GT(y, kStimulusHeight / 3) << id;
        EXPECT_LT(y, kStimulusHeight / 2) << id;
    }
}

}  // namespace
