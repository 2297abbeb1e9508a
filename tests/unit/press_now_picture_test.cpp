// The "Trykk n\xe5!" picture drawn in a translation's words: every character a
// translation may use has its own glyph, the words are set on one or two
// centred lines at the largest size that fits, and words the picture cannot
// hold are refused with the reason. The programs' tools put the picture in
// only where the words change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "press_now.h"
#include "stimulus_bitmaps.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Drawn(const std::string& words, std::string* problem = nullptr) {
    static std::uint8_t file[kStimulusFileBytes];
    const std::string why = MakePressNowFile(words, file);
    if (problem != nullptr)
        *problem = why;
    return why.empty() ? Bytes(file, file + sizeof file) : Bytes();
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The grey of pixel (x, y), y from the top.
int GreyAt(const Bytes& file, int x, int y) {
    return file[kStimulusHeaderBytes + (kStimulusHeight - 1 - y) * kStimulusRowBytes + x * 3];
}

// Where the ink lies: its bounding box and the bands of rows that hold it.
struct Ink {
    int left = kStimulusWidth, right = -1, top = kStimulusHeight, bottom = -1;
    int bands = 0;
    bool blackOnWhite = true;
};

Ink InkOf(const Bytes& file) {
    Ink ink;
    bool inBand = false;
    for (int y = 0; y < kStimulusHeight; ++y) {
        bool rowInk = false;
        for (int x = 0; x < kStimulusWidth; ++x) {
            const int grey = GreyAt(file, x, y);
            ink.blackOnWhite = ink.blackOnWhite && (grey == 0 || grey == 255);
            if (grey != 0)
                continue;
            rowInk = true;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
        // A band ends at more than two blank rows (an accent sits one or two rows above).
        if (rowInk && !inBand)
            ++ink.bands;
        if (rowInk)
            inBand = true;
        bool blankBelow = true;
        for (int below = y + 1; below <= y + 3 && below < kStimulusHeight && !rowInk; ++below) {
            for (int x = 0; x < kStimulusWidth; ++x)
                blankBelow = blankBelow && GreyAt(file, x, below) != 0;
        }
        if (!rowInk && blankBelow)
            inBand = false;
    }
    return ink;
}

// The characters a translation into a Western European language may use
// (Windows-1252 bytes): each has a glyph of its own.
const std::string kDrawable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!?.,:;'\"`-_()[]{}/\\|&%+=*#@$<>^~"
    "\x80\x82\x84\x85\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96\x97\x9a\x9b\x9c\x9e\x9f"
    "\xa1\xa3\xab\xb0\xb7\xbb\xbf"
    "\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf"
    "\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf"
    "\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef"
    "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff";

TEST(PressNowPicture, TheOriginalWordsGiveTheLabSetsPictureByteForByte) {
    static std::uint8_t lab[kStimulusFileBytes];
    MakeLabStimulusFile(6, lab);
    ASSERT_EQ(StimulusFiles[6].id, 2001u);
    EXPECT_TRUE(Drawn(program_resources::kOriginalPressNowWords) == Bytes(lab, lab + sizeof lab));
}

TEST(PressNowPicture, EveryCharacterOfTheFontHasAGlyphOfItsOwn) {
    std::map<Bytes, char> seen;
    for (char ch : kDrawable) {
        SCOPED_TRACE(testing::Message()
                     << "byte 0x" << std::hex << static_cast<int>(static_cast<unsigned char>(ch)));
        std::string problem;
        const Bytes picture = Drawn(std::string(1, ch), &problem);
        ASSERT_EQ(problem, "");
        const Ink ink = InkOf(picture);
        EXPECT_GE(ink.right, 0) << "no ink";
        EXPECT_TRUE(ink.blackOnWhite);
        // At the font's full size a glyph is at most 5 columns of 3 pixels by 11 rows.
        EXPECT_LE(ink.right - ink.left + 1, 15);
        EXPECT_LE(ink.bottom - ink.top + 1, 33);
        const auto [at, added] = seen.emplace(picture, ch);
        EXPECT_TRUE(added) << "drawn the same as byte "
                           << static_cast<int>(static_cast<unsigned char>(at->second));
    }
}

TEST(PressNowPicture, WordsTakeTheLargestLayoutThatFitsCentred) {
    struct Case {
        const char* words;
        int bands;      // lines of text
        int maxHeight;  // of the ink, in pixels: the size
    };
    const Case cases[] = {
        {"Press now!", 1, 33},  // one line at the full size
        {"Jetzt dr\xfc"
         "cken!",
         2, 2 * 33 + 3},  // two lines at the full size
        {"\xa1Pulse ahora!", 2, 2 * 33 + 3},
        {"Bitte jetzt dr\xfc"
         "cken!",
         2, 2 * 22 + 2},  // two lines, smaller
        {"Appuyez maintenant !", 2, 2 * 22 + 2},
        {"Dr\xfc"
         "cken\nSie",
         2, 2 * 33 + 3},  // at the translator's line break
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::string problem;
        const Ink ink = InkOf(Drawn(c.words, &problem));
        ASSERT_EQ(problem, "");
        EXPECT_EQ(ink.bands, c.bands);
        EXPECT_LE(ink.bottom - ink.top + 1, c.maxHeight);
        EXPECT_GT(ink.bottom - ink.top + 1, c.maxHeight * 2 / 3);
        EXPECT_GE(ink.left, 6);
        EXPECT_LE(ink.right, kStimulusWidth - 1 - 6);
        EXPECT_LE(std::abs(ink.left - (kStimulusWidth - 1 - ink.right)), 3);
        EXPECT_LE(std::abs(ink.top - (kStimulusHeight - 1 - ink.bottom)), 3 * 3);
    }
}

TEST(PressNowPicture, WordsThePictureCannotHoldAreRefusedWithTheReason) {
    struct Case {
        std::string words;
        const char* problem;
    };
    const Case cases[] = {
        {"3 \xd7 4", "the picture's font has no letter for \"\xd7\""},
        {"\xa9 2026", "the picture's font has no letter for \"\xa9\""},
        {"Tab\there", "the picture's font has no letter for \"\t\""},
        {"Veuillez appuyer imm\xe9"
         "diatement sur une touche",
         "too wide for the picture: 296 pixels at the smallest size on two lines, and the "
         "picture has room for 159"},
        {"Unbedingtjetztdr\xfc"
         "ckenbitte",
         "too wide for the picture: 290 pixels at the smallest "
         "size on one line"},
        {"Eins\nzwei\ndrei", "the picture holds two lines at the most, and the words have 3"},
        {"Jetzt\n", "a line of the words is empty"},
        {"   ", "the words have no letter to draw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::string problem;
        EXPECT_TRUE(Drawn(c.words, &problem).empty());
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
}

TEST(PressNowPicture, ReadFromTheCatalogueAndPutInOnlyWhereTheWordsChange) {
    const std::string committed = std::string(MASKFACE_SOURCE_DIR) + "/res/texts.cat";
    std::string words;
    ASSERT_EQ(program_resources::PressNowWordsOf(ReadAll(committed), words), "");
    EXPECT_EQ(words, program_resources::kOriginalPressNowWords);
    const std::string broken = "press_now.text=Press now!\nno key here\n";
    EXPECT_NE(program_resources::PressNowWordsOf(Bytes(broken.begin(), broken.end()), words), "");

    bool drawn = true;
    program_resources::Resource picture;
    EXPECT_EQ(program_resources::PressNowPicture("Press now!", "Press now!", drawn, picture), "");
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(picture.bytes.empty());
    EXPECT_EQ(program_resources::PressNowPicture("Press now!", "Trykk n\xe5!", drawn, picture), "");
    EXPECT_TRUE(drawn);
    EXPECT_EQ(picture.type, program_resources::kBitmapType);
    EXPECT_EQ(picture.id, 2001);
    const Bytes file = Drawn("Press now!");
    EXPECT_TRUE(picture.bytes == Bytes(file.begin() + 14, file.end()));
    EXPECT_EQ(program_resources::PressNowPicture("3 \xd7 4", "Press now!", drawn, picture),
              "the picture's font has no letter for \"\xd7\"");
    EXPECT_FALSE(drawn);
}

}  // namespace
