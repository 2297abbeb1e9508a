/*
 * Reads a set's pictures one after another, measures and judges each, and paints them with their
 * labels into one RGB buffer, which is then encoded as PNG and written. All painting, letters
 * included, goes through one clipped rectangle fill, so nothing lands outside the buffer. An
 * unreadable picture does not stop the run: its cell shows the reason. The title is painted after
 * the cells, when the verdict on the whole set is known. The returned text tells of a failed
 * encoding or write, not of failed checks.
 */
#include "contact_sheet.h"

#include <stb_image_write.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "file_names.h"
#include "stimulus_set.h"

// stb_easy_font: a small stroke font as quads, in a header of static functions
// of which the sheet uses two.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#elif defined(_MSC_VER)
#pragma warning(push, 0)
#endif
#include <stb_easy_font.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

namespace stimuli {

namespace {

constexpr int kColumns = 7;
constexpr int kGap = 16;  // around each picture
// Identifier and role, mean and SD, lowest and highest grey, verdict.
constexpr int kLabelLines = 4;
constexpr int kLineHeight = 12;
constexpr int kCellWidth = kStimulusWidth + 2 * kGap;
// With pictures of 171 x 256 a cell is 171 + 32 = 203 wide and 256 + 32 + 48 = 336 high.
constexpr int kCellHeight = kStimulusHeight + 2 * kGap + kLabelLines * kLineHeight;
constexpr int kTitleHeight = 28;
constexpr std::uint8_t kBackground = 200;  // light grey, so that the blank shows

// The font has the printable ASCII letters only, and reads outside its table
// for any other byte: the others (a folder's "\xc3\xb8", say) are shown as "?".
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        // Bytes above 127 are negative where char is signed and fail the first test, elsewhere the
        // second. A line break becomes "?" too, so a text stays on one line.
        if (c < 32 || c > 126)
            c = '?';
    }
    return shown;
}

struct Sheet {
    int width, height;
    std::vector<std::uint8_t> rgb;

    // Paints x0 to x1 - 1 and y0 to y1 - 1, cut to the sheet: a title too long for it loses its
    // end instead of writing past the buffer.
    void fill(int x0, int y0, int x1, int y1, const std::uint8_t colour[3]) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                std::uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                px[0] = colour[0];
                px[1] = colour[1];
                px[2] = colour[2];
            }
        }
    }

    // Text in stb_easy_font's quads, which are whole pixels wide at this size.
    void text(int x, int y, const std::string& line, const std::uint8_t colour[3]) {
        // Static because 256,000 bytes are much for a stack; all calls share it, so text must not
        // run on two threads at once.
        static float quads[4 * 4 * 4000];  // 4 vertices of 4 floats each
        std::string copy = Printable(line);
        int count = stb_easy_font_print(static_cast<float>(x), static_cast<float>(y), copy.data(),
                                        nullptr, quads, sizeof quads);
        for (int q = 0; q < count; ++q) {
            const float* v = &quads[q * 16];  // corners 0 (top left) and 2 (bottom right)
            fill(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[8]),
                 static_cast<int>(v[9]), colour);
        }
    }
};

const std::uint8_t Ink[3] = {0, 0, 0};
const std::uint8_t Frame[3] = {90, 90, 90};
const std::uint8_t FailInk[3] = {190, 0, 0};
const std::uint8_t Background[3] = {kBackground, kBackground, kBackground};

// The label's lines as long as a cell is wide.
std::string Shortened(const std::string& text) {
    // 203 - 8 = 195 pixels. A label starts 16 into its cell and so ends by 211, short of the next
    // cell's label at 203 + 16 = 219.
    int room = kCellWidth - 8;
    std::string s = Printable(text);
    while (!s.empty() && stb_easy_font_width(s.data()) > room) s.pop_back();
    return s;
}

void AppendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                  static_cast<std::uint8_t*>(data) + size);
}

}  // namespace

std::string WriteContactSheet(const std::string& folder, const std::string& pngPath) {
    const std::vector<PictureRule>& rules = PictureRules();
    const int rows = (static_cast<int>(rules.size()) + kColumns - 1) / kColumns;
    // Below the title, a line for each failing rule over several pictures,
    // which no single picture's label shows.
    const std::vector<std::string> failedRules = FailedSetRules(folder);
    const int titleHeight = kTitleHeight + static_cast<int>(failedRules.size()) * kLineHeight;
    Sheet sheet{kColumns * kCellWidth, titleHeight + rows * kCellHeight, {}};
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, kBackground);

    bool allPassed = true;
    auto picture = std::make_unique<Picture>();
    for (size_t i = 0; i < rules.size(); ++i) {
        const PictureRule& rule = rules[i];
        const int left = static_cast<int>(i % kColumns) * kCellWidth + kGap;
        // Picture i = 9 with no failed rules: column 2, row 1, so left = 2 * 203 + 16 = 422 and
        // top = 28 + 336 + 16 = 380.
        const int top = titleHeight + static_cast<int>(i / kColumns) * kCellHeight + kGap;
        sheet.fill(left - 1, top - 1, left + kStimulusWidth + 1, top + kStimulusHeight + 1, Frame);
        const int labelTop = top + kStimulusHeight + 6;
        sheet.text(left, labelTop, std::to_string(rule.id) + " " + rule.roleName, Ink);

        std::string problem = ReadStimulusFile(folder + "/" + rule.fileName, *picture);
        if (!problem.empty()) {
            allPassed = false;
            // The frame was painted as a full dark rectangle; without a picture to cover it, its
            // inside must be cleared.
            sheet.fill(left, top, left + kStimulusWidth, top + kStimulusHeight, Background);
            sheet.text(left, labelTop + kLineHeight, Shortened("FAIL: file " + problem), FailInk);
            continue;
        }
        for (int y = 0; y < kStimulusHeight; ++y) {
            for (int x = 0; x < kStimulusWidth; ++x) {
                const std::uint8_t* bgr = picture->bgr[y][x];
                const std::uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
                sheet.fill(left + x, top + y, left + x + 1, top + y + 1, rgb);
            }
        }
        Figures f = FiguresOf(*picture);
        char line[120];
        std::snprintf(line, sizeof line, "mean %.1f  SD %.1f", f.mean, f.sd);
        sheet.text(left, labelTop + kLineHeight, line, Ink);
        std::snprintf(line, sizeof line, "min %d  max %d", f.lowest, f.highest);
        sheet.text(left, labelTop + 2 * kLineHeight, line, Ink);
        problem = RoleProblem(rule, f);
        allPassed = allPassed && problem.empty();
        sheet.text(left, labelTop + 3 * kLineHeight,
                   problem.empty() ? "OK" : Shortened("FAIL: " + problem),
                   problem.empty() ? Ink : FailInk);
    }
    // The title: the folder and the verdict on the whole set, as check gives it.
    for (const CheckLine& line : CheckSet(folder)) allPassed = allPassed && line.passed;
    // Passing needs each file read, each role met and each line of CheckSet passed, so a failed
    // rule over several pictures turns the title red even when all labels say OK.
    sheet.text(kGap, 10, folder + (allPassed ? "  -  all checks pass" : "  -  FAILS the check"),
               allPassed ? Ink : FailInk);
    for (size_t i = 0; i < failedRules.size(); ++i) {
        sheet.text(kGap, kTitleHeight - 4 + static_cast<int>(i) * kLineHeight,
                   "FAIL: " + failedRules[i], FailInk);
    }

    std::vector<std::uint8_t> png;
    // A failed encoding skips the write, so a file already at pngPath is then left as it was.
    if (!stbi_write_png_to_func(AppendBytes, &png, sheet.width, sheet.height, 3, sheet.rgb.data(),
                                sheet.width * 3) ||
        !WriteWholeFile(pngPath, png.data(), png.size()))
        return "cannot write " + pngPath;
    return "";
}

std::vector<std::string> FailedSetRules(const std::string& folder) {
    std::vector<std::string> failed;
    const std::vector<CheckLine> lines = CheckSet(folder);
    // Relies on CheckSet giving one line per picture first, as many as PictureRules has; if no
    // lines follow those, the result is empty.
    for (size_t i = PictureRules().size(); i < lines.size(); ++i) {
        if (!lines[i].passed)
            failed.push_back(lines[i].text);
    }
    return failed;
}

}  // namespace stimuli
