// maskface-stimuli: sets made from photographs of the drawn faces, the check's
// verdicts on damaged sets, the bad inputs of make, the EXIF orientation reader
// and the contact sheet.
#include "stimuli_tool.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bounded_removal.h"
#include "contact_sheet.h"
#include "face_set.h"
#include "photo.h"
#include "stimulus_set.h"
#include "temp_folder.h"

extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int length, int* outLength,
                                             int quality);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int W = kStimulusWidth;
constexpr int H = kStimulusHeight;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Every file of a folder with its bytes, to tell that nothing changed.
std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    if (fs::exists(folder)) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            files[fs::relative(e.path(), folder).string()] =
                e.is_regular_file() ? ReadBytes(e.path()) : Bytes{};
    }
    return files;
}

// The configured set, as the build compiles it in.
fs::path SetFolder() {
    return MASKFACE_STIMULI_DIR;
}

// ---- Photographs made from the drawn faces ------------------------------------

// A drawn full-contrast face (grey levels, top row first) from the generator.
std::vector<float> DrawnFace(std::uint32_t id) {
    static std::uint8_t file[kStimulusFileBytes];
    int index = 0;
    while (StimulusFiles[index].id != id) ++index;
    MakeStimulusFile(index, file);
    std::vector<float> grey(W * H);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = file + kStimulusHeaderBytes + (H - 1 - y) * kStimulusRowBytes;
        for (int x = 0; x < W; ++x)
            grey[y * W + x] = (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3.0f;
    }
    return grey;
}

// How a face lies in its photograph: the face's point between the eyes goes to
// (centreX, centreY), the face is enlarged by `scale` and turned by `degrees`,
// and its grey levels are multiplied by `brightness`.
struct Placement {
    int width, height;
    double scale, degrees, centreX, centreY, brightness;
};

struct Photo {
    int width, height;
    Bytes rgb;
    stimuli::EyePositions eyes;
};

constexpr double EYES_X = (stimuli::kTargetLeftEyeX + stimuli::kTargetRightEyeX) / 2;

void FacePointInPhoto(const Placement& p, double u, double v, double& x, double& y) {
    double a = p.degrees * M_PI / 180, du = (u - EYES_X) * p.scale,
           dv = (v - stimuli::kTargetEyeY) * p.scale;
    x = p.centreX + std::cos(a) * du - std::sin(a) * dv;
    y = p.centreY + std::sin(a) * du + std::cos(a) * dv;
}

// The face rendered into a colour photograph, with its true eye positions.
Photo RenderPhoto(std::uint32_t id, const Placement& p) {
    std::vector<float> face = DrawnFace(id);
    Photo photo{p.width, p.height, Bytes(static_cast<size_t>(p.width) * p.height * 3), {}};
    double a = p.degrees * M_PI / 180;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The face's point under this pixel's centre, and its grey between the four nearest.
            double dx = x + 0.5 - p.centreX, dy = y + 0.5 - p.centreY;
            double u = EYES_X + (std::cos(a) * dx + std::sin(a) * dy) / p.scale;
            double v = stimuli::kTargetEyeY + (-std::sin(a) * dx + std::cos(a) * dy) / p.scale;
            double fu = std::clamp(u - 0.5, 0.0, W - 1.0), fv = std::clamp(v - 0.5, 0.0, H - 1.0);
            int u0 = static_cast<int>(fu), v0 = static_cast<int>(fv);
            int u1 = std::min(u0 + 1, W - 1), v1 = std::min(v0 + 1, H - 1);
            double au = fu - u0, av = fv - v0;
            double g = (face[v0 * W + u0] * (1 - au) + face[v0 * W + u1] * au) * (1 - av) +
                       (face[v1 * W + u0] * (1 - au) + face[v1 * W + u1] * au) * av;
            g *= p.brightness;
            // A warm colour cast, as a photograph has.
            std::uint8_t* px = &photo.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            px[0] = static_cast<std::uint8_t>(std::clamp(g + 9, 0.0, 255.0));
            px[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            px[2] = static_cast<std::uint8_t>(std::clamp(g - 12, 0.0, 255.0));
        }
    }
    FacePointInPhoto(p, stimuli::kTargetLeftEyeX, stimuli::kTargetEyeY, photo.eyes.leftX,
                     photo.eyes.leftY);
    FacePointInPhoto(p, stimuli::kTargetRightEyeX, stimuli::kTargetEyeY, photo.eyes.rightX,
                     photo.eyes.rightY);
    return photo;
}

void AppendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                  static_cast<std::uint8_t*>(data) + size);
}

Bytes Jpeg(int width, int height, int channels, const Bytes& pixels) {
    Bytes jpeg;
    stbi_write_jpg_to_func(AppendBytes, &jpeg, width, height, channels, pixels.data(), 95);
    return jpeg;
}

Bytes Png(int width, int height, int channels, const Bytes& pixels) {
    Bytes png;
    stbi_write_png_to_func(AppendBytes, &png, width, height, channels, pixels.data(),
                           width * channels);
    return png;
}

// An EXIF segment (APP1) holding only the orientation tag, little- or big-endian.
Bytes ExifSegment(int orientation, bool bigEndian = false) {
    auto u16 = [&](Bytes& b, int v) {
        if (bigEndian) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        } else {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    Bytes tiff = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    u16(tiff, 42);
    u16(tiff, bigEndian ? 0 : 8);  // IFD0 at offset 8, as a 32-bit value
    u16(tiff, bigEndian ? 8 : 0);
    u16(tiff, 1);                  // one entry
    u16(tiff, 0x0112);             // Orientation
    u16(tiff, 3);                  // SHORT
    u16(tiff, bigEndian ? 0 : 1);  // count 1
    u16(tiff, bigEndian ? 1 : 0);
    u16(tiff, orientation);
    u16(tiff, 0);
    u16(tiff, 0);  // no next IFD
    u16(tiff, 0);
    // Sized once and filled: grown from a 10-byte initialiser list instead, the
    // vector draws a false -Warray-bounds from GCC 12 at -O2.
    const std::uint8_t header[] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    Bytes segment(sizeof header + tiff.size());
    std::copy(std::begin(header), std::end(header), segment.begin());
    std::copy(tiff.begin(), tiff.end(), segment.begin() + sizeof header);
    int length = static_cast<int>(segment.size()) - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    return segment;
}

// A JPEG with the segment put in right after its start-of-image marker.
Bytes WithSegment(Bytes jpeg, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The photograph stored turned anticlockwise, as a camera held upright on its
// side stores it: orientation 6 tells a viewer to turn it clockwise.
Bytes StoredForOrientation6(const Photo& p, int& storedWidth, int& storedHeight) {
    storedWidth = p.height;
    storedHeight = p.width;
    Bytes stored(p.rgb.size());
    for (int y = 0; y < storedHeight; ++y) {
        for (int x = 0; x < storedWidth; ++x) {
            int X = storedHeight - 1 - y, Y = x;  // where this stored pixel shows
            std::copy_n(&p.rgb[(static_cast<size_t>(Y) * p.width + X) * 3], 3,
                        &stored[(static_cast<size_t>(y) * storedWidth + x) * 3]);
        }
    }
    return stored;
}

std::string EyesArgument(const stimuli::EyePositions& e) {
    std::ostringstream s;
    s.precision(10);
    s << e.leftX << "," << e.leftY << "," << e.rightX << "," << e.rightY;
    return s.str();
}

// ---- A folder of its own for each test ------------------------------------------

class StimuliTool : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = MakeTempFolder("stimuli"); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return stimuli::RunStimuliTool(args, out_, err_);
    }

    // The three fixture photographs: happy a PNG, angry a JPEG stored on its side
    // with EXIF orientation 6, neutral a BMP; each of another size, place, turn
    // and brightness. Returns the eye positions of each as the viewer shows it.
    std::vector<stimuli::EyePositions> WritePhotos() {
        const Placement happy{430, 650, 2.2, 3.0, 212, 300, 0.88};
        const Placement angry{400, 580, 1.9, -4.0, 205, 270, 1.08};
        const Placement neutral{380, 560, 1.75, 2.0, 186, 262, 1.0};
        Photo h = RenderPhoto(2003, happy), a = RenderPhoto(2005, angry),
              n = RenderPhoto(2007, neutral);
        WriteBytes(Path("happy.png"), Png(h.width, h.height, 3, h.rgb));
        int sw, sh;
        Bytes stored = StoredForOrientation6(a, sw, sh);
        WriteBytes(Path("angry.jpg"), WithSegment(Jpeg(sw, sh, 3, stored), ExifSegment(6)));
        stbi_write_bmp(Path("neutral.bmp").string().c_str(), n.width, n.height, 3, n.rgb.data());
        return {h.eyes, a.eyes, n.eyes};
    }

    std::vector<std::string> MakeArgs(const std::string& out,
                                      const std::vector<stimuli::EyePositions>& eyes) {
        std::vector<std::string> args = {
            "make",    Path(out).string(),         "--happy",   Path("happy.png").string(),
            "--angry", Path("angry.jpg").string(), "--neutral", Path("neutral.bmp").string()};
        const char* options[3] = {"--eyes-happy", "--eyes-angry", "--eyes-neutral"};
        for (size_t i = 0; i < eyes.size(); ++i) {
            args.push_back(options[i]);
            args.push_back(EyesArgument(eyes[i]));
        }
        return args;
    }

    std::unique_ptr<stimuli::Picture> Read(const std::string& folder, std::uint32_t id) {
        auto p = std::make_unique<stimuli::Picture>();
        for (const StimulusFile& f : StimulusFiles) {
            if (f.id == id) {
                EXPECT_EQ(stimuli::ReadStimulusFile((dir_ / folder / f.fileName).string(), *p), "");
            }
        }
        return p;
    }

    fs::path dir_;
    std::ostringstream out_, err_;
};

// The centre of the pupil near (x, y): the centroid of the darkest pixels around it
// (darker than the lids, which lie within 24 levels of the pupil).
void PupilNear(const stimuli::Picture& p, double x, double y, double& cx, double& cy) {
    int lowest = 255;
    const int r = 7;
    for (int j = int(y) - r; j <= int(y) + r; ++j) {
        for (int i = int(x) - r; i <= int(x) + r; ++i)
            lowest = std::min<int>(lowest, p.bgr[j][i][1]);
    }
    double sum = 0, sx = 0, sy = 0;
    for (int j = int(y) - r; j <= int(y) + r; ++j) {
        for (int i = int(x) - r; i <= int(x) + r; ++i) {
            double weight = std::max(0, lowest + 10 - p.bgr[j][i][1]);
            sum += weight;
            sx += weight * (i + 0.5);
            sy += weight * (j + 0.5);
        }
    }
    cx = sx / sum;
    cy = sy / sum;
}

// Mean and SD of a picture's grey over the pixels `count` says count.
template <typename Count>
void MeanAndSd(const stimuli::Picture& p, Count count, double& mean, double& sd) {
    double n = 0, sum = 0, squares = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!count(x, y))
                continue;
            double g = p.bgr[y][x][1];
            n += 1;
            sum += g;
            squares += g * g;
        }
    }
    mean = sum / n;
    sd = std::sqrt(squares / n - mean * mean);
}

// ---- make on the fixture photographs --------------------------------------------

struct MakeCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const MakeCase& c, std::ostream* os) {
    *os << c.name;
}

class StimuliMake : public StimuliTool, public ::testing::WithParamInterface<MakeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Matching, StimuliMake,
    ::testing::Values(MakeCase{"MeanAndSd", {}}, MakeCase{"Histogram", {"--match", "histogram"}},
                      MakeCase{"MaskedMeanAndSd", {"--mask"}},
                      MakeCase{"MaskedHistogram", {"--mask", "--match", "histogram"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_P(StimuliMake, AlignedMatchedFacesThatPassTheCheck) {
    const MakeCase& c = GetParam();
    const bool mask = std::find(c.options.begin(), c.options.end(), "--mask") != c.options.end();
    const bool histogram =
        std::find(c.options.begin(), c.options.end(), "histogram") != c.options.end();
    std::vector<std::string> args = MakeArgs("set", WritePhotos());
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Run(args), stimuli::kAllWell) << err_.str();
    EXPECT_EQ(Run({"check", Path("set").string()}), stimuli::kAllWell) << out_.str();
    EXPECT_FALSE(fs::exists(Path("set.partial")));

    auto region = [&](int x, int y) { return !mask || stimuli::InsideMask(x, y); };
    double means[3], sds[3];
    std::vector<int> histograms[3];
    const std::uint32_t full[3] = {2003, 2005, 2007}, low[3] = {2002, 2004, 2006};
    for (int i = 0; i < 3; ++i) {
        auto face = Read("set", full[i]);
        // The eyes, turned level, scaled and shifted onto the same pixels in all three.
        double x, y;
        PupilNear(*face, stimuli::kTargetLeftEyeX, stimuli::kTargetEyeY, x, y);
        EXPECT_NEAR(x, stimuli::kTargetLeftEyeX, 1.0) << full[i];
        EXPECT_NEAR(y, stimuli::kTargetEyeY, 1.0) << full[i];
        PupilNear(*face, stimuli::kTargetRightEyeX, stimuli::kTargetEyeY, x, y);
        EXPECT_NEAR(x, stimuli::kTargetRightEyeX, 1.0) << full[i];
        EXPECT_NEAR(y, stimuli::kTargetEyeY, 1.0) << full[i];

        MeanAndSd(*face, region, means[i], sds[i]);
        std::vector<int> h(256);
        for (int yy = 0; yy < H; ++yy) {
            for (int xx = 0; xx < W; ++xx) {
                if (region(xx, yy))
                    ++h[face->bgr[yy][xx][1]];
                else
                    EXPECT_EQ(face->bgr[yy][xx][1], face->bgr[0][0][1])
                        << "background at " << xx << "," << yy;
            }
        }
        histograms[i] = h;

        stimuli::Figures f = stimuli::FiguresOf(*Read("set", low[i]));
        EXPECT_GE(f.lowest, 100) << low[i];
        EXPECT_LE(f.highest, 150) << low[i];
        EXPECT_NEAR(f.mean, 130, 1.0) << low[i];
        EXPECT_GT(f.highest - f.lowest, 35) << low[i] << ": the range is hardly used";
    }
    // Matched within half a grey level; the histogram matching makes them the same.
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(means[i], means[0], 0.5) << full[i];
        EXPECT_NEAR(sds[i], sds[0], 0.5) << full[i];
        if (histogram) {
            EXPECT_EQ(histograms[i], histograms[0]) << full[i];
        }
    }
    stimuli::Figures mosaic = stimuli::FiguresOf(*Read("set", 2000));
    EXPECT_EQ(mosaic.lowest, 101);
    EXPECT_EQ(mosaic.highest, 149);
    std::string note(
        std::istreambuf_iterator<char>(std::ifstream(Path("set") / kStimulusOriginFile).rdbuf()),
        {});
    EXPECT_EQ(note.rfind("Made by: maskface-stimuli make\n", 0), 0u) << note;
    EXPECT_FALSE(IsDrawnSet(note));
}

// The faces before any matching: aligned alone, each close to its drawn face,
// whatever its brightness in the photograph.
TEST_F(StimuliTool, CropFollowsTheEyesAndTheExifOrientation) {
    std::vector<stimuli::EyePositions> eyes = WritePhotos();
    const char* files[3] = {"happy.png", "angry.jpg", "neutral.bmp"};
    const std::uint32_t ids[3] = {2003, 2005, 2007};
    for (int i = 0; i < 3; ++i) {
        stimuli::GreyPhoto photo;
        ASSERT_EQ(stimuli::LoadPhoto(Path(files[i]).string(), photo), "");
        auto face = std::make_unique<stimuli::GreyFace>();
        stimuli::FacePhoto source{Path(files[i]).string(), true, eyes[i]};
        ASSERT_EQ(stimuli::CropFace(photo, source, *face), "");
        std::vector<float> drawn = DrawnFace(ids[i]);
        // Correlation with the drawn face: a face turned by 90 degrees or shifted
        // by a few pixels falls far below.
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = W * H;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                double a = face->grey[y][x], b = drawn[y * W + x];
                sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
            }
        }
        double r = (sab / n - sa * sb / n / n) /
                   std::sqrt((saa / n - sa * sa / n / n) * (sbb / n - sb * sb / n / n));
        EXPECT_GT(r, 0.97) << files[i];
    }
}

// ---- Bad input ------------------------------------------------------------------

struct BadInput {
    const char* name;
    // Prepares the inputs in `dir` and changes the command line.
    void (*prepare)(const fs::path& dir, std::vector<std::string>& args);
    int exitCode;
    const char* message;  // part of the one line on stderr
};

void Replace(std::vector<std::string>& args, const std::string& option, const std::string& value) {
    auto at = std::find(args.begin(), args.end(), option);
    ASSERT_NE(at, args.end());
    at[1] = value;
}

Bytes CutTo(const Bytes& b, double fraction) {
    return Bytes(b.begin(), b.begin() + static_cast<long>(b.size() * fraction));
}

// An 8-bit BMP of 200 x 300 grey pixels with run-length encoded rows (BI_RLE8).
Bytes Rle8Bmp() {
    const int width = 200, height = 300;
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        pixels.insert(pixels.end(), {100, 7, 100, 9, 0, 0});  // two runs, end of line
    }
    pixels.insert(pixels.end(), {0, 1});  // end of bitmap
    Bytes b(14 + 40 + 256 * 4);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size() + pixels.size()));
    put32(10, static_cast<std::uint32_t>(b.size()));
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    b[26] = 1;     // planes
    b[28] = 8;     // bits per pixel
    put32(30, 1);  // BI_RLE8
    put32(34, static_cast<std::uint32_t>(pixels.size()));
    put32(46, 256);
    for (int i = 0; i < 256; ++i)
        b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<std::uint8_t>(i);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

const BadInput BadInputs[] = {
    {"MissingFile",
     [](const fs::path& d, std::vector<std::string>& a) {
         Replace(a, "--happy", (d / "none.png").string());
     },
     1, "none.png: cannot be opened"},
    {"NotAPicture",
     [](const fs::path& d, std::vector<std::string>&) {
         std::ofstream(d / "happy.png") << "happy birthday\n";
     },
     1, "happy.png: is not a JPEG, PNG or BMP picture"},
    {"TruncatedJpeg",
     [](const fs::path& d, std::vector<std::string>&) {
         WriteBytes(d / "angry.jpg", CutTo(ReadBytes(d / "angry.jpg"), 0.6));
     },
     1, "angry.jpg: is a truncated JPEG"},
    {"JpegCutInItsHeaders",
     [](const fs::path& d, std::vector<std::string>&) {
         Bytes b = ReadBytes(d / "angry.jpg");
         WriteBytes(d / "angry.jpg", Bytes(b.begin(), b.begin() + 100));
     },
     1, "angry.jpg: "},
    {"TruncatedPng",
     [](const fs::path& d, std::vector<std::string>&) {
         WriteBytes(d / "happy.png", CutTo(ReadBytes(d / "happy.png"), 0.6));
     },
     1, "happy.png: cannot be decoded"},
    {"TinyPicture",
     [](const fs::path& d, std::vector<std::string>& a) {
         Photo p = RenderPhoto(2003, {120, 180, 0.6, 0, 60, 80, 1.0});
         WriteBytes(d / "happy.png", Png(p.width, p.height, 3, p.rgb));
         Replace(a, "--eyes-happy", EyesArgument(p.eyes));
     },
     1, "happy.png: is too small"},
    {"HugePicture",
     [](const fs::path& d, std::vector<std::string>&) {
         // A small PNG whose header claims 9000 x 9000 pixels: refused before decoding.
         Bytes b = ReadBytes(d / "happy.png");
         for (int at : {16, 20}) {
             b[at] = 0, b[at + 1] = 0, b[at + 2] = 9000 >> 8, b[at + 3] = 9000 & 0xFF;
         }
         WriteBytes(d / "happy.png", b);
     },
     1, "happy.png: is 9000 x 9000 pixels; at most 40 megapixels"},
    {"EyeOutsideThePicture",
     [](const fs::path&, std::vector<std::string>& a) {
         Replace(a, "--eyes-neutral", "150,240,1500,240");
     },
     1, "neutral.bmp: eye position (1500, 240) lies outside the picture of 380 x 560 pixels"},
    {"EyesInTheWrongOrder",
     [](const fs::path&, std::vector<std::string>& a) {
         Replace(a, "--eyes-neutral", "240,240,150,240");
     },
     1, "neutral.bmp: the left eye (240, 240) must lie left of the right eye (150, 240)"},
    {"EyesNearTheEdge",
     [](const fs::path&, std::vector<std::string>& a) {
         Replace(a, "--eyes-neutral", "10,100,90,100");
     },
     1, "neutral.bmp: the face's crop reaches beyond the picture's edge"},
    {"EyesForOnlyTwo",
     [](const fs::path&, std::vector<std::string>& a) {
         auto at = std::find(a.begin(), a.end(), "--eyes-angry");
         a.erase(at, at + 2);
     },
     2,
     "make needs the eye positions of each photograph to align the faces (--eyes-angry "
     "missing); give --no-eyes if the photographs are aligned already"},
    // Without eyes a whole upper body would pass every check with a face a fifth of the size.
    {"NoEyesAtAll",
     [](const fs::path&, std::vector<std::string>& a) {
         for (const char* option : {"--eyes-happy", "--eyes-angry", "--eyes-neutral"}) {
             auto at = std::find(a.begin(), a.end(), option);
             a.erase(at, at + 2);
         }
     },
     2, "(--eyes-happy, --eyes-angry, --eyes-neutral missing); give --no-eyes"},
    {"NoEyesBesideEyes",
     [](const fs::path&, std::vector<std::string>& a) { a.push_back("--no-eyes"); }, 2,
     "--no-eyes says the photographs are aligned already; give it without --eyes-happy"},
    {"MalformedEyes",
     [](const fs::path&, std::vector<std::string>& a) { Replace(a, "--eyes-happy", "12,13,14"); },
     2, "--eyes-happy needs LX,LY,RX,RY"},
    {"OutputFolderCannotBeWritten",
     [](const fs::path& d, std::vector<std::string>& a) {
         std::ofstream(d / "a-file") << "x";
         a[1] = (d / "a-file" / "set").string();
     },
     2, "cannot write"},
    {"OutputIsAFile",
     [](const fs::path& d, std::vector<std::string>& a) {
         std::ofstream(d / "a-file") << "x";
         a[1] = (d / "a-file").string();
         a.push_back("--force");
     },
     2, "a-file is a file, not a folder"},
    {"FolderGivenAsPhoto",
     [](const fs::path& d, std::vector<std::string>& a) {
         fs::create_directories(d / "happy-folder");
         Replace(a, "--happy", (d / "happy-folder").string());
     },
     1, "happy-folder: is a folder, not a photograph"},
    {"PngClaimingAHugeSize",
     [](const fs::path& d, std::vector<std::string>&) {
         // Too large for the decoder even to tell its size: the header's size is refused.
         Bytes b = ReadBytes(d / "happy.png");
         for (int at : {16, 20}) {
             b[at] = 0, b[at + 1] = 100000 >> 16, b[at + 2] = (100000 >> 8) & 0xFF,
             b[at + 3] = 100000 & 0xFF;
         }
         WriteBytes(d / "happy.png", b);
     },
     1, "happy.png: is 100000 x 100000 pixels; at most 40 megapixels"},
    {"RunLengthBmp",
     [](const fs::path& d, std::vector<std::string>&) { WriteBytes(d / "neutral.bmp", Rle8Bmp()); },
     1, "neutral.bmp: is a run-length compressed (RLE) BMP, which the tool cannot read"},
    {"EyesOnePixelApart",
     [](const fs::path&, std::vector<std::string>& a) {
         Replace(a, "--eyes-neutral", "150,240,151,240");
     },
     1,
     "neutral.bmp: is too small for these eye positions: the eyes lie 1 px apart in it, and "
     "at least 49 px are needed"},
    {"OutputExistsWithoutForce",
     [](const fs::path& d, std::vector<std::string>& a) {
         auto at = std::find(a.begin(), a.end(), "--force");
         a.erase(at);
         (void)d;
     },
     2, "set exists; choose a new folder, or give --force"},
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class StimuliBadInput : public StimuliTool, public ::testing::WithParamInterface<BadInput> {};

INSTANTIATE_TEST_SUITE_P(Make, StimuliBadInput, ::testing::ValuesIn(BadInputs),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The lab's own folders beside a set, named as a tool might name its own.
void WriteLabFoldersBeside(const fs::path& set) {
    for (const char* suffix : {".partial", ".old"}) {
        fs::path folder = set;
        folder += suffix;
        fs::create_directories(folder);
        std::ofstream(folder / "backup.txt") << "the lab's own " << suffix;
    }
}

// Each gets one line naming the file and the problem, a non-zero exit, and the
// output folder (here one that holds an earlier set and a file of the lab's) stays as it
// was, and so does everything beside it (the lab's own "set.partial" and "set.old").
TEST_P(StimuliBadInput, OneLineAndNothingChanges) {
    std::vector<std::string> args = MakeArgs("set", WritePhotos());
    fs::create_directories(Path("set"));
    std::ofstream(Path("set") / "stimulus_2003_happy_full.bmp") << "an earlier set";
    std::ofstream(Path("set") / "notes.txt") << "the lab's own";
    WriteLabFoldersBeside(Path("set"));
    args.push_back("--force");
    GetParam().prepare(dir_, args);
    const auto before = Contents(Path("set"));
    const auto besideBefore = Contents(dir_);

    EXPECT_EQ(Run(args), GetParam().exitCode);
    // The line; a command-line mistake is followed by the usage.
    std::string err = err_.str(), line = err.substr(0, err.find('\n'));
    EXPECT_NE(line.find(GetParam().message), std::string::npos) << err;
    EXPECT_EQ(line.rfind("maskface-stimuli: ", 0), 0u) << err;
    if (GetParam().exitCode == stimuli::kBadPicture) {
        EXPECT_EQ(err, line + "\n");
    }
    EXPECT_EQ(Contents(Path("set")), before);
    EXPECT_EQ(Contents(dir_), besideBefore);
}

// --force replaces the set in an existing folder and keeps the lab's other files.
TEST_F(StimuliTool, ForceReplacesTheSetAndKeepsOtherFiles) {
    std::vector<std::string> args = MakeArgs("set", WritePhotos());
    fs::create_directories(Path("set"));
    std::ofstream(Path("set") / "stimulus_2003_happy_full.bmp") << "an earlier set";
    std::ofstream(Path("set") / "maskface.rc") << "// the lab's resource script\n";
    args.push_back("--force");
    WriteLabFoldersBeside(Path("set"));
    const auto labFolders = Contents(Path("set.old")), labPartial = Contents(Path("set.partial"));
    const size_t entriesBeside = std::distance(fs::directory_iterator(dir_), {});
    ASSERT_EQ(Run(args), stimuli::kAllWell) << err_.str();
    EXPECT_EQ(Run({"check", Path("set").string()}), stimuli::kAllWell) << out_.str();
    EXPECT_EQ(ReadBytes(Path("set") / "maskface.rc").size(), 29u);
    EXPECT_EQ(Contents(Path("set")).size(), 15u);  // 13 pictures, the note, the script
    // The lab's folders beside it are untouched, and the tool left none of its own.
    EXPECT_EQ(Contents(Path("set.old")), labFolders);
    EXPECT_EQ(Contents(Path("set.partial")), labPartial);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})), entriesBeside);
}

// A folder given with the separator that tab completion adds is the folder itself.
TEST_F(StimuliTool, TrailingSeparatorNamesTheFolder) {
    std::vector<std::string> args = MakeArgs("set", WritePhotos());
    args[1] += "/";
    ASSERT_EQ(Run(args), stimuli::kAllWell) << err_.str();
    EXPECT_EQ(Contents(Path("set")).size(), 14u);  // 13 pictures and the note
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_)) beside.push_back(e.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"angry.jpg", "happy.png", "neutral.bmp", "set"}));
}

// --help answers with the usage on stdout; a sheet must be named as the PNG it is.
TEST_F(StimuliTool, HelpAndTheSheetsName) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"make", "--help"}}) {
        EXPECT_EQ(Run(args), stimuli::kAllWell);
        EXPECT_NE(out_.str().find("maskface-stimuli make OUT_FOLDER"), std::string::npos);
        EXPECT_EQ(err_.str(), "");
    }
    EXPECT_EQ(Run({"sheet", SetFolder().string(), Path("sheet.jpg").string()}),
              stimuli::kUsageOrOutput);
    EXPECT_EQ(err_.str().rfind("maskface-stimuli: sheet writes a PNG picture: give a file name "
                               "ending in .png",
                               0),
              0u)
        << err_.str();
    EXPECT_FALSE(fs::exists(Path("sheet.jpg")));
    EXPECT_EQ(Run({"sheet", SetFolder().string(), Path("sheet.PNG").string()}), stimuli::kAllWell);
}

// The set the tool makes for a lab draws the "\xe5" of "Trykk n\xe5!" with a round ring:
// it differs from the drawn set's square ring only within the ring's 9 x 9 pixels, where
// the square's corners are gone, its middle stays white and each side keeps ink.
TEST(StimuliPressNow, TheLabSetsRingIsRound) {
    static std::uint8_t square[kStimulusFileBytes], round[kStimulusFileBytes];
    const int index = 6;
    ASSERT_EQ(StimulusFiles[index].id, 2001u);
    MakeStimulusFile(index, square);
    MakeLabStimulusFile(index, round);
    auto black = [](const std::uint8_t* file, int x, int y) {
        return file[kStimulusHeaderBytes + (H - 1 - y) * kStimulusRowBytes + 3 * x] == 0;
    };
    int left = W, top = H, right = -1, bottom = -1;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (black(square, x, y) != black(round, x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "the lab set's 2001 is the drawn one";
    ASSERT_LE(right - left, 8);
    ASSERT_LE(bottom - top, 8);
    // The square ring's box: its top-left corner is the first ink above the a.
    int boxLeft = left, boxTop = top;
    while (boxLeft > 0 && black(square, boxLeft - 1, boxTop + 4)) --boxLeft;
    while (boxTop > 0 && black(square, boxLeft + 4, boxTop - 1)) --boxTop;
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}}) {
        EXPECT_TRUE(black(square, boxLeft + x, boxTop + y));
        EXPECT_FALSE(black(round, boxLeft + x, boxTop + y)) << x << "," << y;
    }
    EXPECT_FALSE(black(round, boxLeft + 4, boxTop + 4));
    for (auto [x, y] : {std::pair{4, 0}, {4, 8}, {0, 4}, {8, 4}})
        EXPECT_TRUE(black(round, boxLeft + x, boxTop + y)) << x << "," << y;
}

// The generator's set says it is the drawn one (the drawn set's own tests run on
// it alone); a set the tool makes says otherwise (checked with make above).
TEST_F(StimuliTool, GeneratorNotesItsSetAsDrawn) {
    ASSERT_TRUE(WriteStimuli(dir_.string().c_str()));
    Bytes note = ReadBytes(Path(kStimulusOriginFile));
    EXPECT_TRUE(IsDrawnSet(std::string(note.begin(), note.end())));
    EXPECT_FALSE(IsDrawnSet("Made by: maskface-stimuli make\n"));
    EXPECT_FALSE(IsDrawnSet(""));
}

// Without eye positions the middle of each photograph is cropped.
TEST_F(StimuliTool, WithoutEyesTheMiddleIsCropped) {
    WritePhotos();
    std::vector<std::string> args = MakeArgs("set", {});
    args.push_back("--no-eyes");
    ASSERT_EQ(Run(args), stimuli::kAllWell) << err_.str();
    EXPECT_EQ(Run({"check", Path("set").string()}), stimuli::kAllWell) << out_.str();
}

// ---- Formats stb_image reads beyond 8-bit RGB -------------------------------------

std::uint32_t Crc32(const Bytes& b, size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < b.size(); ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void PutBig32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

void PngChunk(Bytes& png, const char* type, const Bytes& body) {
    PutBig32(png, static_cast<std::uint32_t>(body.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, Crc32(png, start));
}

// A PNG of the given colour type and bit depth from its unfiltered rows.
Bytes RawPng(int width, int height, int colourType, int depth, Bytes rows,
             const Bytes& palette = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {static_cast<std::uint8_t>(depth),
                                 static_cast<std::uint8_t>(colourType), 0, 0, 0});
    PngChunk(png, "IHDR", header);
    if (!palette.empty())
        PngChunk(png, "PLTE", palette);
    int length = 0;
    unsigned char* z = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &length, 8);
    PngChunk(png, "IDAT", Bytes(z, z + length));
    free(z);
    PngChunk(png, "IEND", {});
    return png;
}

TEST_F(StimuliTool, SixteenBitAndPalettePngsAreReadAsGrey) {
    // Two pixels: a 16-bit grey PNG keeps its fine levels; a palette PNG gives the
    // luma of its colours.
    WriteBytes(Path("deep.png"), RawPng(2, 1, 0, 16, {0, 0x12, 0x34, 0xFF, 0xFF}));
    WriteBytes(Path("palette.png"), RawPng(2, 1, 3, 8, {0, 1, 0}, {255, 0, 0, 0, 0, 255}));
    stimuli::GreyPhoto deep, palette;
    ASSERT_EQ(stimuli::LoadPhoto(Path("deep.png").string(), deep), "");
    ASSERT_EQ(deep.width, 2);
    EXPECT_NEAR(deep.at(0, 0), 0x1234 / 257.0, 1e-3);
    EXPECT_NEAR(deep.at(1, 0), 255, 1e-3);
    ASSERT_EQ(stimuli::LoadPhoto(Path("palette.png").string(), palette), "");
    EXPECT_NEAR(palette.at(0, 0), 0.114 * 255, 0.01);  // entry 1: blue
    EXPECT_NEAR(palette.at(1, 0), 0.299 * 255, 0.01);  // entry 0: red
}

// stb_image cannot write CMYK; ImageMagick (installed with the build's tools) can,
// as a lab's prepress files come: with the Adobe marker.
TEST_F(StimuliTool, CmykJpegIsReadAsGrey) {
    std::string png = Path("grey.png").string(), jpeg = Path("cmyk.jpg").string();
    Bytes ramp(64 * 8);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>((i % 64) * 4);
    WriteBytes(png, Png(64, 8, 1, ramp));
    std::string command =
        "convert '" + png + "' -colorspace CMYK -quality 98 '" + jpeg + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "no ImageMagick to write a CMYK JPEG";
    stimuli::GreyPhoto photo;
    ASSERT_EQ(stimuli::LoadPhoto(jpeg, photo), "");
    for (int x = 0; x < 64; x += 9) EXPECT_NEAR(photo.at(x, 4), x * 4, 6) << x;
}

// ---- EXIF orientation ------------------------------------------------------------

TEST(StimuliExif, OrientationTagOrOneForAnythingBroken) {
    Bytes jpeg = Jpeg(4, 4, 1, Bytes(16, 128));
    Bytes good = ExifSegment(6);
    auto broken = [&](size_t at, std::uint8_t value, Bytes s = {}) {
        if (s.empty())
            s = good;
        s[at] = value;
        return s;
    };
    struct Case {
        const char* name;
        Bytes data;
        int orientation;
    } cases[] = {
        {"little-endian", WithSegment(jpeg, good), 6},
        {"big-endian", WithSegment(jpeg, ExifSegment(3, true)), 3},
        {"none", jpeg, 1},
        {"value out of range", WithSegment(jpeg, ExifSegment(9)), 1},
        {"value zero", WithSegment(jpeg, ExifSegment(0)), 1},
        {"not Exif", WithSegment(jpeg, broken(4, 'X')), 1},
        {"not TIFF", WithSegment(jpeg, broken(10, 'Q')), 1},
        {"wrong magic", WithSegment(jpeg, broken(12, 41)), 1},
        {"IFD beyond the block", WithSegment(jpeg, broken(14, 200)), 1},
        {"entry count beyond the block", WithSegment(jpeg, broken(20, 0x13, broken(18, 90))), 1},
        {"wrong type", WithSegment(jpeg, broken(22, 4)), 1},
        {"segment longer than the file", WithSegment(jpeg, broken(2, 0x7F)), 1},
        {"segment length below 2", WithSegment(jpeg, broken(3, 1)), 1},
        {"not a JPEG", Bytes{'B', 'M', 0, 0}, 1},
        {"empty", Bytes{}, 1},
    };
    for (const Case& c : cases) {
        Bytes copy = c.data;  // its own allocation, so that reading past it shows under a sanitizer
        EXPECT_EQ(stimuli::ExifOrientation(copy.data(), copy.size()), c.orientation) << c.name;
    }
    // Cut anywhere, the reader stays inside the bytes and finds no tag or the right one.
    Bytes whole = WithSegment(jpeg, good);
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        int o = stimuli::ExifOrientation(cut.data(), cut.size());
        EXPECT_TRUE(o == 1 || o == 6) << n;
    }
}

TEST(StimuliExif, EachOrientationTurnsTheStoredPixelsUpright) {
    // Stored 3 x 2:  a b c / d e f.
    const float a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    struct Case {
        int orientation, width, height;
        std::vector<float> shown;
    } cases[] = {
        {1, 3, 2, {a, b, c, d, e, f}}, {2, 3, 2, {c, b, a, f, e, d}}, {3, 3, 2, {f, e, d, c, b, a}},
        {4, 3, 2, {d, e, f, a, b, c}}, {5, 2, 3, {a, d, b, e, c, f}}, {6, 2, 3, {d, a, e, b, f, c}},
        {7, 2, 3, {f, c, e, b, d, a}}, {8, 2, 3, {c, f, b, e, a, d}},
    };
    for (const Case& k : cases) {
        stimuli::GreyPhoto p{3, 2, {a, b, c, d, e, f}};
        stimuli::ApplyOrientation(p, k.orientation);
        EXPECT_EQ(p.width, k.width) << k.orientation;
        EXPECT_EQ(p.height, k.height) << k.orientation;
        EXPECT_EQ(p.grey, k.shown) << k.orientation;
    }
}

TEST(StimuliExif, TruncatedJpegIsTold) {
    Bytes jpeg = Jpeg(64, 64, 1, Bytes(64 * 64, 90));
    EXPECT_EQ(stimuli::JpegTruncation(jpeg.data(), jpeg.size()), "");
    for (double fraction : {0.05, 0.3, 0.9, 0.999}) {
        Bytes cut = CutTo(jpeg, fraction);
        EXPECT_NE(stimuli::JpegTruncation(cut.data(), cut.size()), "") << fraction;
    }
}

// ---- check ----------------------------------------------------------------------

TEST_F(StimuliTool, CheckPassesTheConfiguredSet) {
    EXPECT_EQ(Run({"check", SetFolder().string()}), stimuli::kAllWell) << out_.str();
    // One line per picture and per rule over several, then the verdict.
    std::string out = out_.str();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 13 + 5 + 1) << out;
    // The role, however long, stands apart from the figures.
    EXPECT_NE(out.find("press-now text  mean"), std::string::npos) << out;
}

// A folder that is not there is a mistake of the command line (2), not a bad picture (1).
TEST_F(StimuliTool, CheckAndSheetOfNoFolderSayOneLine) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"check", Path("none").string()},
          {"sheet", Path("none").string(), Path("s.png").string()}}) {
        EXPECT_EQ(Run(args), stimuli::kUsageOrOutput);
        EXPECT_EQ(err_.str(), "maskface-stimuli: " + Path("none").string() + " is not a folder\n");
        EXPECT_FALSE(fs::exists(Path("s.png")));
    }
}

struct Damage {
    const char* name;
    std::uint32_t id;
    void (*damage)(Bytes& file);
    const char* message;
    // For a rule a set made from photographs can break: part of what make says to try.
    const char* whatToTry = "";
};

// The pixel at (x, y) of a picture's file, top row first.
std::uint8_t* PixelOf(Bytes& file, int x, int y) {
    return &file[kStimulusHeaderBytes + (H - 1 - y) * kStimulusRowBytes + x * 3];
}

void SetU32(Bytes& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

const Damage Damages[] = {
    {"Missing", 2004, [](Bytes& b) { b.clear(); }, "2004 stimulus_2004_angry_low.bmp"},
    {"NotABmp", 2003, [](Bytes& b) { b[0] = 'P'; }, "the file is not a BMP file"},
    {"OtherSize", 2003, [](Bytes& b) { SetU32(b, 18, 170); }, "is 170 x 256 pixels, not 171 x 256"},
    {"TopDown", 2003, [](Bytes& b) { SetU32(b, 22, static_cast<std::uint32_t>(-256)); },
     "is stored top-down"},
    {"OldHeader", 2003, [](Bytes& b) { SetU32(b, 14, 12); }, "has a 12-byte header"},
    {"Compressed", 2003, [](Bytes& b) { SetU32(b, 30, 1); }, "is compressed"},
    {"Truncated", 2003, [](Bytes& b) { b.resize(b.size() - 1); },
     "is 132149 bytes long, not 132150"},
    {"Coloured", 2003, [](Bytes& b) { PixelOf(b, 50, 50)[2] ^= 1; },
     "2003 stimulus_2003_happy_full.bmp"},
    {"TooColoured", 2007,
     [](Bytes& b) { PixelOf(b, 50, 50)[2] = 255, PixelOf(b, 50, 50)[0] = 200; }, "too coloured"},
    {"LowOutOfRange", 2002, [](Bytes& b) { std::fill_n(PixelOf(b, 20, 20), 3, 99); },
     "grey levels 99-150 outside 100-150", "--mask"},
    {"BlankNotWhite", 1000, [](Bytes& b) { std::fill_n(PixelOf(b, 0, 0), 3, 254); },
     "outside 255-255"},
    {"MaskOfAnotherDistribution", 1003,
     [](Bytes& b) {
         std::uint8_t* p = PixelOf(b, 0, 0);
         std::fill_n(p, 3, p[0] == 255 ? 0 : 255);
     },
     "1003 has other grey levels than 1001"},
    {"FaceBrighter", 2005,
     [](Bytes& b) {
         for (int y = 0; y < H; ++y)
             for (int x = 0; x < W; ++x)
                 for (int c = 0; c < 3; ++c)
                     PixelOf(b, x, y)[c] =
                         static_cast<std::uint8_t>(std::min(255, PixelOf(b, x, y)[c] + 8));
     },
     "the means are", "--match histogram"},
    {"LowIsAnotherPicture", 2006,
     [](Bytes& b) {
         for (int y = 0; y < H; ++y)
             for (int x = 0; x < W; ++x)
                 std::fill_n(PixelOf(b, x, y), 3, static_cast<std::uint8_t>(x < W / 2 ? 110 : 150));
     },
     "2006 is not a compressed copy of 2007", "--mask"},
};

void PrintTo(const Damage& c, std::ostream* os) {
    *os << c.name;
}

class StimuliCheck : public StimuliTool, public ::testing::WithParamInterface<Damage> {};

INSTANTIATE_TEST_SUITE_P(DamagedSets, StimuliCheck, ::testing::ValuesIn(Damages),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The configured set with one picture damaged: that picture's line (or the line
// of the rule over several) fails with the problem, and so does the check.
TEST_P(StimuliCheck, TellsTheFailingPicture) {
    fs::create_directories(Path("set"));
    for (const StimulusFile& f : StimulusFiles) fs::copy(SetFolder() / f.fileName, Path("set"));
    const Damage& d = GetParam();
    fs::path file;
    for (const StimulusFile& f : StimulusFiles) {
        if (f.id == d.id)
            file = Path("set") / f.fileName;
    }
    Bytes b = ReadBytes(file);
    d.damage(b);
    if (b.empty())
        fs::remove(file);
    else
        WriteBytes(file, b);

    EXPECT_EQ(Run({"check", Path("set").string()}), stimuli::kBadPicture);
    std::istringstream lines(out_.str());
    int failing = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("FAIL") == std::string::npos || line.rfind("the set FAILS", 0) == 0)
            continue;
        ++failing;
        EXPECT_NE(line.find(d.message), std::string::npos) << line;
    }
    EXPECT_EQ(failing, 1) << out_.str();
    EXPECT_NE(out_.str().find("the set FAILS the check"), std::string::npos);

    // A failing rule over several pictures heads the contact sheet; what to try goes
    // with the rules a made set can break.
    std::vector<std::string> sheetLines = stimuli::FailedSetRules(Path("set").string());
    const std::vector<stimuli::CheckLine> checked = stimuli::CheckSet(Path("set").string());
    // Were it a set make had just made, make would say which rule failed, with its
    // figures and what to try, and that it wrote nothing.
    const std::string failure = stimuli::MadeSetFailure(checked);
    EXPECT_NE(failure.find(d.message), std::string::npos) << failure;
    EXPECT_NE(failure.find(d.whatToTry), std::string::npos) << failure;
    EXPECT_NE(failure.find("fails the check (1 rule above, with the figures and what to try); "
                           "nothing was written"),
              std::string::npos)
        << failure;
    for (const stimuli::CheckLine& line : checked) {
        if (line.passed)
            continue;
        bool overSeveral = line.text.find(".bmp") == std::string::npos;
        EXPECT_EQ(sheetLines,
                  overSeveral ? std::vector<std::string>{line.text} : std::vector<std::string>{});
        EXPECT_NE(line.whatToTry.find(d.whatToTry), std::string::npos) << line.whatToTry;
        EXPECT_EQ(line.whatToTry.empty(), *d.whatToTry == '\0') << line.whatToTry;
    }
}

// ---- sheet ----------------------------------------------------------------------

TEST_F(StimuliTool, SheetShowsEachPictureAtTrueSize) {
    ASSERT_EQ(Run({"sheet", SetFolder().string(), Path("sheet.png").string()}), stimuli::kAllWell)
        << err_.str();
    int w = 0, h = 0, n = 0;
    Bytes sheet = ReadBytes(Path("sheet.png"));
    std::unique_ptr<std::uint8_t, void (*)(void*)> png(
        stbi_load_from_memory(sheet.data(), static_cast<int>(sheet.size()), &w, &h, &n, 3),
        stbi_image_free);
    ASSERT_TRUE(png);
    // Find each picture on the sheet: somewhere its top row and its middle row
    // sit 128 rows apart, pixel for pixel.
    for (std::uint32_t id : {2003u, 1002u, 2001u}) {
        auto picture = std::make_unique<stimuli::Picture>();
        for (const StimulusFile& f : StimulusFiles) {
            if (f.id == id) {
                ASSERT_EQ(stimuli::ReadStimulusFile((SetFolder() / f.fileName).string(), *picture),
                          "");
            }
        }
        bool found = false;
        for (int top = 0; top + H <= h && !found; ++top) {
            for (int left = 0; left + W <= w && !found; ++left) {
                bool same = true;
                for (int y : {0, H / 2, H - 1}) {
                    for (int x = 0; x < W && same; ++x) {
                        const std::uint8_t* s = &png.get()[((top + y) * w + left + x) * 3];
                        const std::uint8_t* p = picture->bgr[y][x];
                        same = s[0] == p[2] && s[1] == p[1] && s[2] == p[0];
                    }
                }
                found = same;
            }
        }
        EXPECT_TRUE(found) << id << " is not on the sheet at true size";
    }
}

}  // namespace

// ---- Removing the tool's work folder ------------------------------------------------

// Every entry is tried once, whatever fails: what cannot go is named, deepest
// first, and the rest goes.
TEST_F(StimuliTool, RemovalTriesEachEntryOnceAndNamesWhatIsLeft) {
    const fs::path work = Path("set.partial-0") / "old";
    fs::create_directories(work / "sub");
    for (const char* name : {"a.bmp", "locked.bmp", "sub/b.bmp"}) std::ofstream(work / name) << "x";
    std::map<std::string, int> tries;
    auto removeOne = [&](const fs::path& path, std::error_code& ec) {
        ++tries[path.filename().string()];
        if (path.filename() == "locked.bmp") {
            ec = std::make_error_code(std::errc::operation_not_permitted);
            return false;
        }
        return stimuli::RemoveOneEntry(path, ec);
    };
    const std::vector<std::string> left = stimuli::RemoveTree(Path("set.partial-0"), removeOne);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].rfind((work / "locked.bmp").string() + " (", 0), 0u) << left[0];
    EXPECT_EQ(stimuli::LeftOverText(left).substr(left[0].size()), " and 2 more");
    for (const auto& [name, count] : tries) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(tries.size(), 6u);  // three files, sub, old and the work folder
    EXPECT_FALSE(fs::exists(work / "a.bmp"));
    EXPECT_FALSE(fs::exists(work / "sub"));
    EXPECT_TRUE(stimuli::RemoveTree(Path("nothing-here")).empty());
}

// The earlier set of a folder replaced with --force holds a file that cannot be
// removed (immutable, chattr +i): the new set is in place, the tool ends, and it
// names what it left.
TEST_F(StimuliTool, ForceNamesWhatItCannotRemoveOfTheEarlierSet) {
    std::vector<std::string> args = MakeArgs("set", WritePhotos());
    args.push_back("--force");
    fs::create_directories(Path("set"));
    std::ofstream(Path("set") / "stimulus_2003_happy_full.bmp") << "an earlier set";
    const fs::path locked = Path("set") / "stimulus_2005_angry_full.bmp";
    std::ofstream(locked) << "an earlier picture, locked";
    const std::string lock = "chattr +i '" + locked.string() + "' 2>/dev/null";
    if (std::system(lock.c_str()) != 0)
        GTEST_SKIP() << "no chattr +i on this file system";
    const int status = Run(args);
    const std::string err = err_.str();
    // Unlocked wherever it went, so that the test's folder can go.
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        if (e.path().filename() == locked.filename())
            std::system(("chattr -i '" + e.path().string() + "' 2>/dev/null").c_str());
    EXPECT_EQ(status, stimuli::kAllWell) << err;
    EXPECT_NE(err.find("maskface-stimuli: could not remove " + dir_.string() + "/set.partial-"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("/old/stimulus_2005_angry_full.bmp (Operation not permitted) and 2 more; "
                       "remove the folder "),
              std::string::npos)
        << err;
    EXPECT_EQ(Run({"check", Path("set").string()}), stimuli::kAllWell) << out_.str();
}
