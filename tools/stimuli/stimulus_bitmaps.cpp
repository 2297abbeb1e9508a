// The stimulus pictures, drawn by program. Photographs cannot be shipped, so the
// faces are drawn from simple shapes; what matters to the experiment is their
// size, their grey ranges and that the three expressions differ in nothing else.
//
// Everything here must give the same bytes on every host: the noise comes from
// our own generator with a fixed start value, and the drawing uses only + - * /
// and sqrt in double precision, which IEEE arithmetic rounds the same everywhere
// (built without fused multiply-adds; the 80-bit x87 unit of 32-bit x86 differs).
#include "stimulus_bitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

const StimulusFile StimulusFiles[kStimulusCount] = {
    {1000, "stimulus_1000_blank.bmp"},        {1001, "stimulus_1001_noise.bmp"},
    {1002, "stimulus_1002_noise.bmp"},        {1003, "stimulus_1003_noise.bmp"},
    {1004, "stimulus_1004_noise.bmp"},        {2000, "stimulus_2000_mosaic.bmp"},
    {2001, "stimulus_2001_press_now.bmp"},    {2002, "stimulus_2002_happy_low.bmp"},
    {2003, "stimulus_2003_happy_full.bmp"},   {2004, "stimulus_2004_angry_low.bmp"},
    {2005, "stimulus_2005_angry_full.bmp"},   {2006, "stimulus_2006_neutral_low.bmp"},
    {2007, "stimulus_2007_neutral_full.bmp"},
};

namespace {

constexpr int W = kStimulusWidth;
constexpr int H = kStimulusHeight;

// Working images of the generator, top row first; Bgr in the byte order of a BMP pixel.
std::uint8_t Bgr[H][W][3];
double Luminance[H][W];

void FillGrey(std::uint8_t grey) {
    std::memset(Bgr, grey, sizeof Bgr);
}

void SetGrey(int x, int y, std::uint8_t grey) {
    Bgr[y][x][0] = Bgr[y][x][1] = Bgr[y][x][2] = grey;
}

std::uint8_t RoundToByte(double v) {
    if (v < 0)
        v = 0;
    if (v > 255)
        v = 255;
    return static_cast<std::uint8_t>(std::floor(v + 0.5));
}

// ---- Noise masks -------------------------------------------------------------

// Marsaglia's xorshift32: small, and the same on every compiler and library.
struct Xorshift32 {
    std::uint32_t state;
};

std::uint32_t NextRandom(Xorshift32& r) {
    std::uint32_t x = r.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    r.state = x;
    return x;
}

// A number in 0 .. n-1.
std::uint32_t RandomBelow(Xorshift32& r, std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(NextRandom(r)) * n) >> 32);
}

// Cells of 3 x 4 pixels tile the picture exactly (57 x 64 cells), so every mask
// has exactly the same grey-level histogram over its pixels.
constexpr int kCellW = 3;
constexpr int kCellH = 4;
constexpr int kCellsX = W / kCellW;
constexpr int kCellsY = H / kCellH;
constexpr int kCellCount = kCellsX * kCellsY;
static_assert(kCellsX * kCellW == W && kCellsY * kCellH == H);

// 56 levels from black to white in steps of 255/55 (about 4.6); the 54 between
// black and white get 26 cells each, black and white share the rest (about 31 %).
constexpr int kGreySteps = 55;
constexpr int kCellsPerMiddleLevel = 26;
constexpr int kCellsBlack = (kCellCount - (kGreySteps - 1) * kCellsPerMiddleLevel) / 2;

// Start values of the four masks' generators; any fixed odd values will do.
constexpr std::uint32_t MaskStartValues[4] = {0x6D2B79F5u, 0x1B873593u, 0xCC9E2D51u, 0x85EBCA6Bu};

void DrawNoiseMask(int mask) {
    static std::uint8_t cells[kCellCount];
    int n = 0;
    for (int i = 0; i < kCellsBlack; ++i) cells[n++] = 0;
    for (int k = 1; k < kGreySteps; ++k) {
        for (int i = 0; i < kCellsPerMiddleLevel; ++i) {
            cells[n++] = static_cast<std::uint8_t>((k * 255 + kGreySteps / 2) / kGreySteps);
        }
    }
    while (n < kCellCount) cells[n++] = 255;

    // Fisher-Yates: the arrangement is the only thing that differs between masks.
    Xorshift32 r{MaskStartValues[mask]};
    for (int i = kCellCount - 1; i > 0; --i) {
        int j = static_cast<int>(RandomBelow(r, static_cast<std::uint32_t>(i + 1)));
        std::uint8_t t = cells[i];
        cells[i] = cells[j];
        cells[j] = t;
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) SetGrey(x, y, cells[(y / kCellH) * kCellsX + x / kCellW]);
    }
}

// ---- The text picture --------------------------------------------------------

// A pixel font of 5 x 11 cells: rows 1 to 8 hold capitals, digits and
// ascenders, rows 4 to 8 the small letters, rows 9 and 10 descenders; rows 0
// to 2 the ring of the a. The accents of small letters sit in rows 2 and 3;
// an accented capital is a row shorter (rows 2 to 8) under its accent in rows
// 0 and 1. Characters are Windows-1252 bytes.
constexpr int kGlyphRows = 11;
constexpr int kGlyphColumns = 5;

struct Glyph {
    char ch;
    const char* rows[kGlyphRows];
};

constexpr Glyph Font[] = {
    // The letters of "Trykk n\xe5!", the picture of res/.
    {'T',
     {".....", "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....",
      "....."}},
    {'r',
     {".....", ".....", ".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....",
      "....."}},
    {'y',
     {".....", ".....", ".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#",
      ".###."}},
    {'k',
     {".....", "#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", ".....",
      "....."}},
    {'n',
     {".....", ".....", ".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....",
      "....."}},
    // The Norwegian a with ring (Windows-1252 0xE5).
    {'\xe5',
     {".###.", ".#.#.", ".###.", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....",
      "....."}},
    {'!',
     {".....", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#..", ".....",
      "....."}},
    // The other letters, digits and punctuation a translation may use.
    {'A',
     {".....", ".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....",
      "....."}},
    {'B',
     {".....", "####.", "#...#", "#...#", "####.", "#...#", "#...#", "#...#", "####.", ".....",
      "....."}},
    {'C',
     {".....", ".###.", "#...#", "#....", "#....", "#....", "#....", "#...#", ".###.", ".....",
      "....."}},
    {'D',
     {".....", "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", ".....",
      "....."}},
    {'E',
     {".....", "#####", "#....", "#....", "####.", "#....", "#....", "#....", "#####", ".....",
      "....."}},
    {'F',
     {".....", "#####", "#....", "#....", "####.", "#....", "#....", "#....", "#....", ".....",
      "....."}},
    {'G',
     {".....", ".###.", "#...#", "#....", "#....", "#.###", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'H',
     {".....", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#", ".....",
      "....."}},
    {'I',
     {".....", ".###.", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....",
      "....."}},
    {'J',
     {".....", "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##..", ".....",
      "....."}},
    {'K',
     {".....", "#...#", "#..#.", "#.#..", "##...", "##...", "#.#..", "#..#.", "#...#", ".....",
      "....."}},
    {'L',
     {".....", "#....", "#....", "#....", "#....", "#....", "#....", "#....", "#####", ".....",
      "....."}},
    {'M',
     {".....", "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#", "#...#", ".....",
      "....."}},
    {'N',
     {".....", "#...#", "##..#", "##..#", "#.#.#", "#.#.#", "#..##", "#..##", "#...#", ".....",
      "....."}},
    {'O',
     {".....", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'P',
     {".....", "####.", "#...#", "#...#", "####.", "#....", "#....", "#....", "#....", ".....",
      "....."}},
    {'Q',
     {".....", ".###.", "#...#", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#", ".....",
      "....."}},
    {'R',
     {".....", "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", "#...#", ".....",
      "....."}},
    {'S',
     {".....", ".###.", "#...#", "#....", ".###.", "....#", "....#", "#...#", ".###.", ".....",
      "....."}},
    {'U',
     {".....", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'V',
     {".....", "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", ".....",
      "....."}},
    {'W',
     {".....", "#...#", "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#", ".....",
      "....."}},
    {'X',
     {".....", "#...#", "#...#", ".#.#.", "..#..", "..#..", ".#.#.", "#...#", "#...#", ".....",
      "....."}},
    {'Y',
     {".....", "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..", "..#..", ".....",
      "....."}},
    {'Z',
     {".....", "#####", "....#", "...#.", "..#..", "..#..", ".#...", "#....", "#####", ".....",
      "....."}},
    {'a',
     {".....", ".....", ".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....",
      "....."}},
    {'b',
     {".....", "#....", "#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", ".....",
      "....."}},
    {'c',
     {".....", ".....", ".....", ".....", ".###.", "#...#", "#....", "#...#", ".###.", ".....",
      "....."}},
    {'d',
     {".....", "....#", "....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....",
      "....."}},
    {'e',
     {".....", ".....", ".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....",
      "....."}},
    {'f',
     {".....", "..##.", ".#...", ".#...", "###..", ".#...", ".#...", ".#...", ".#...", ".....",
      "....."}},
    {'g',
     {".....", ".....", ".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#",
      ".###."}},
    {'h',
     {".....", "#....", "#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....",
      "....."}},
    {'i',
     {".....", ".....", "..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....",
      "....."}},
    {'j',
     {".....", ".....", "...#.", ".....", "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.",
      ".##.."}},
    {'l',
     {".....", ".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....",
      "....."}},
    {'m',
     {".....", ".....", ".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", ".....",
      "....."}},
    {'o',
     {".....", ".....", ".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'p',
     {".....", ".....", ".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....",
      "#...."}},
    {'q',
     {".....", ".....", ".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#",
      "....#"}},
    {'s',
     {".....", ".....", ".....", ".....", ".####", "#....", ".###.", "....#", "####.", ".....",
      "....."}},
    {'t',
     {".....", ".....", ".#...", ".#...", "####.", ".#...", ".#...", ".#...", "..##.", ".....",
      "....."}},
    {'u',
     {".....", ".....", ".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", ".....",
      "....."}},
    {'v',
     {".....", ".....", ".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....",
      "....."}},
    {'w',
     {".....", ".....", ".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", ".....",
      "....."}},
    {'x',
     {".....", ".....", ".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", ".....",
      "....."}},
    {'z',
     {".....", ".....", ".....", ".....", "#####", "...#.", "..#..", ".#...", "#####", ".....",
      "....."}},
    {'0',
     {".....", ".###.", "#...#", "#..##", "#.#.#", "#.#.#", "##..#", "#...#", ".###.", ".....",
      "....."}},
    {'1',
     {".....", "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....",
      "....."}},
    {'2',
     {".....", ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#....", "#####", ".....",
      "....."}},
    {'3',
     {".....", ".###.", "#...#", "....#", "..##.", "....#", "....#", "#...#", ".###.", ".....",
      "....."}},
    {'4',
     {".....", "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", "...#.", ".....",
      "....."}},
    {'5',
     {".....", "#####", "#....", "#....", "####.", "....#", "....#", "#...#", ".###.", ".....",
      "....."}},
    {'6',
     {".....", ".###.", "#....", "#....", "####.", "#...#", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'7',
     {".....", "#####", "....#", "...#.", "...#.", "..#..", "..#..", "..#..", "..#..", ".....",
      "....."}},
    {'8',
     {".....", ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'9',
     {".....", ".###.", "#...#", "#...#", "#...#", ".####", "....#", "....#", ".###.", ".....",
      "....."}},
    {'\xa1',
     {".....", "..#..", ".....", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....",
      "....."}},
    {'?',
     {".....", ".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#..", ".....",
      "....."}},
    {'\xbf',
     {".....", "..#..", ".....", "..#..", "..#..", ".#...", "#....", "#...#", ".###.", ".....",
      "....."}},
    {'.',
     {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "..#..", ".....",
      "....."}},
    {',',
     {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "..#..", ".#...",
      "....."}},
    {':',
     {".....", ".....", ".....", ".....", ".....", "..#..", ".....", ".....", "..#..", ".....",
      "....."}},
    {';',
     {".....", ".....", ".....", ".....", ".....", "..#..", ".....", ".....", "..#..", ".#...",
      "....."}},
    {'\'',
     {".....", "..#..", "..#..", ".....", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'"',
     {".....", ".#.#.", ".#.#.", ".....", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'`',
     {".....", ".#...", "..#..", ".....", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'-',
     {".....", ".....", ".....", ".....", ".....", ".....", ".###.", ".....", ".....", ".....",
      "....."}},
    {'\x96',
     {".....", ".....", ".....", ".....", ".....", ".....", "####.", ".....", ".....", ".....",
      "....."}},
    {'\x97',
     {".....", ".....", ".....", ".....", ".....", ".....", "#####", ".....", ".....", ".....",
      "....."}},
    {'_',
     {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "#####",
      "....."}},
    {'(',
     {".....", "...#.", "..#..", ".#...", ".#...", ".#...", ".#...", "..#..", "...#.", ".....",
      "....."}},
    {')',
     {".....", ".#...", "..#..", "...#.", "...#.", "...#.", "...#.", "..#..", ".#...", ".....",
      "....."}},
    {'[',
     {".....", ".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".#...", ".###.", ".....",
      "....."}},
    {']',
     {".....", ".###.", "...#.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###.", ".....",
      "....."}},
    {'{',
     {".....", "..##.", ".#...", ".#...", "#....", ".#...", ".#...", ".#...", "..##.", ".....",
      "....."}},
    {'}',
     {".....", ".##..", "...#.", "...#.", "....#", "...#.", "...#.", "...#.", ".##..", ".....",
      "....."}},
    {'/',
     {".....", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", "#....", ".....",
      "....."}},
    {'\\',
     {".....", "#....", ".#...", ".#...", "..#..", "..#..", "...#.", "...#.", "....#", ".....",
      "....."}},
    {'|',
     {".....", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....",
      "....."}},
    {'&',
     {".....", ".##..", "#..#.", "#..#.", ".##..", "#.#.#", "#..#.", "#..#.", ".##.#", ".....",
      "....."}},
    {'%',
     {".....", "##..#", "##..#", "...#.", "..#..", "..#..", ".#...", "#..##", "#..##", ".....",
      "....."}},
    {'+',
     {".....", ".....", ".....", ".....", "..#..", "..#..", "#####", "..#..", "..#..", ".....",
      "....."}},
    {'=',
     {".....", ".....", ".....", ".....", ".....", "#####", ".....", "#####", ".....", ".....",
      "....."}},
    {'*',
     {".....", ".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", ".....", ".....", ".....",
      "....."}},
    {'#',
     {".....", ".....", ".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#.", ".....",
      "....."}},
    {'@',
     {".....", ".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", "#...#", ".###.", ".....",
      "....."}},
    {'$',
     {".....", "..#..", ".####", "#.#..", ".###.", "..#.#", "..#.#", "####.", "..#..", ".....",
      "....."}},
    {'<',
     {".....", ".....", ".....", ".....", "...#.", "..#..", ".#...", "..#..", "...#.", ".....",
      "....."}},
    {'>',
     {".....", ".....", ".....", ".....", ".#...", "..#..", "...#.", "..#..", ".#...", ".....",
      "....."}},
    {'^',
     {".....", "..#..", ".#.#.", "#...#", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'~',
     {".....", ".....", ".....", ".....", ".....", ".##.#", "#.##.", ".....", ".....", ".....",
      "....."}},
    {'\xab',
     {".....", ".....", ".....", ".....", "..#.#", ".#.#.", "#.#..", ".#.#.", "..#.#", ".....",
      "....."}},
    {'\xbb',
     {".....", ".....", ".....", ".....", "#.#..", ".#.#.", "..#.#", ".#.#.", "#.#..", ".....",
      "....."}},
    {'\x8b',
     {".....", ".....", ".....", ".....", ".....", "..#..", ".#...", "..#..", ".....", ".....",
      "....."}},
    {'\x9b',
     {".....", ".....", ".....", ".....", ".....", ".#...", "..#..", ".#...", ".....", ".....",
      "....."}},
    {'\x91',
     {".....", "...#.", "..#..", "..#..", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'\x92',
     {".....", "..#..", "..#..", ".#...", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'\x93',
     {".....", "..#.#", ".#.#.", ".#.#.", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'\x94',
     {".....", ".#.#.", ".#.#.", "#.#..", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'\x82',
     {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "..#..", "..#..",
      ".#..."}},
    {'\x84',
     {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", ".#.#.", ".#.#.",
      "#.#.."}},
    {'\x85',
     {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "#.#.#", ".....",
      "....."}},
    {'\x80',
     {".....", ".....", ".###.", "#...#", "####.", "#....", "####.", "#...#", ".###.", ".....",
      "....."}},
    {'\xa3',
     {".....", "..##.", ".#..#", ".#...", "####.", ".#...", ".#...", ".#..#", "#.##.", ".....",
      "....."}},
    {'\xb0',
     {".....", ".###.", ".#.#.", ".###.", ".....", ".....", ".....", ".....", ".....", ".....",
      "....."}},
    {'\x95',
     {".....", ".....", ".....", ".....", ".....", "..#..", ".###.", "..#..", ".....", ".....",
      "....."}},
    {'\xb7',
     {".....", ".....", ".....", ".....", ".....", ".....", "..#..", ".....", ".....", ".....",
      "....."}},
    {'\xc5',
     {".###.", ".#.#.", ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....",
      "....."}},
    {'\xc6',
     {".....", ".####", "#.#..", "#.#..", "#.###", "###..", "#.#..", "#.#..", "#.###", ".....",
      "....."}},
    {'\xd0',
     {".....", "####.", "#...#", "#...#", "###.#", "#...#", "#...#", "#...#", "####.", ".....",
      "....."}},
    {'\xd8',
     {".....", ".####", "#..##", "#..##", "#.#.#", "#.#.#", "##..#", "##..#", "####.", ".....",
      "....."}},
    {'\xde',
     {".....", "#....", "####.", "#...#", "#...#", "####.", "#....", "#....", "#....", ".....",
      "....."}},
    {'\xdf',
     {".....", ".##..", "#..#.", "#..#.", "#.#..", "#..#.", "#...#", "#...#", "#.##.", ".....",
      "....."}},
    {'\xe6',
     {".....", ".....", ".....", ".....", "##.#.", "..#.#", ".####", "#.#..", ".#.##", ".....",
      "....."}},
    {'\xf0',
     {".....", ".#.#.", "..#..", ".#.#.", "....#", ".####", "#...#", "#...#", ".###.", ".....",
      "....."}},
    {'\xf8',
     {".....", ".....", ".....", ".....", ".###.", "#..##", "#.#.#", "##..#", ".###.", ".....",
      "....."}},
    {'\xfe',
     {".....", "#....", "#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", "#....",
      "#...."}},
    {'\x8c',
     {".....", ".####", "#.#..", "#.#..", "#.###", "#.#..", "#.#..", "#.#..", ".####", ".....",
      "....."}},
    {'\x9c',
     {".....", ".....", ".....", ".....", ".#.#.", "#.#.#", "#.###", "#.#..", ".#.##", ".....",
      "....."}},
};

// The accents that other letters are made of: two rows each, over the letter
// (the cedilla under it, in rows 9 and 10).
enum class Accent { Acute, Grave, Circumflex, Diaeresis, Tilde, Caron, Cedilla };
constexpr const char* AccentRows[][2] = {
    {"...#.", "..#.."},  // acute
    {".#...", "..#.."},  // grave
    {"..#..", ".#.#."},  // circumflex
    {".#.#.", "....."},  // diaeresis
    {".##.#", "#.##."},  // tilde
    {".#.#.", "..#.."},  // caron
    {"..#..", ".##.."},  // cedilla
};

// The capitals that take an accent, a row shorter: rows 2 to 8.
struct ShortCapital {
    char ch;
    const char* rows[7];
};
constexpr ShortCapital ShortCapitals[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'N', {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

// The accented letters of Windows-1252: a letter of the font and its accent.
struct AccentedLetter {
    char ch;
    char base;
    Accent accent;
};
constexpr AccentedLetter AccentedLetters[] = {
    {'\xc0', 'A', Accent::Grave},      {'\xc1', 'A', Accent::Acute},
    {'\xc2', 'A', Accent::Circumflex}, {'\xc3', 'A', Accent::Tilde},
    {'\xc4', 'A', Accent::Diaeresis},  {'\xc7', 'C', Accent::Cedilla},
    {'\xc8', 'E', Accent::Grave},      {'\xc9', 'E', Accent::Acute},
    {'\xca', 'E', Accent::Circumflex}, {'\xcb', 'E', Accent::Diaeresis},
    {'\xcc', 'I', Accent::Grave},      {'\xcd', 'I', Accent::Acute},
    {'\xce', 'I', Accent::Circumflex}, {'\xcf', 'I', Accent::Diaeresis},
    {'\xd1', 'N', Accent::Tilde},      {'\xd2', 'O', Accent::Grave},
    {'\xd3', 'O', Accent::Acute},      {'\xd4', 'O', Accent::Circumflex},
    {'\xd5', 'O', Accent::Tilde},      {'\xd6', 'O', Accent::Diaeresis},
    {'\xd9', 'U', Accent::Grave},      {'\xda', 'U', Accent::Acute},
    {'\xdb', 'U', Accent::Circumflex}, {'\xdc', 'U', Accent::Diaeresis},
    {'\xdd', 'Y', Accent::Acute},      {'\x8a', 'S', Accent::Caron},
    {'\x8e', 'Z', Accent::Caron},      {'\x9f', 'Y', Accent::Diaeresis},
    {'\xe0', 'a', Accent::Grave},      {'\xe1', 'a', Accent::Acute},
    {'\xe2', 'a', Accent::Circumflex}, {'\xe3', 'a', Accent::Tilde},
    {'\xe4', 'a', Accent::Diaeresis},  {'\xe7', 'c', Accent::Cedilla},
    {'\xe8', 'e', Accent::Grave},      {'\xe9', 'e', Accent::Acute},
    {'\xea', 'e', Accent::Circumflex}, {'\xeb', 'e', Accent::Diaeresis},
    {'\xec', 'i', Accent::Grave},      {'\xed', 'i', Accent::Acute},
    {'\xee', 'i', Accent::Circumflex}, {'\xef', 'i', Accent::Diaeresis},
    {'\xf1', 'n', Accent::Tilde},      {'\xf2', 'o', Accent::Grave},
    {'\xf3', 'o', Accent::Acute},      {'\xf4', 'o', Accent::Circumflex},
    {'\xf5', 'o', Accent::Tilde},      {'\xf6', 'o', Accent::Diaeresis},
    {'\xf9', 'u', Accent::Grave},      {'\xfa', 'u', Accent::Acute},
    {'\xfb', 'u', Accent::Circumflex}, {'\xfc', 'u', Accent::Diaeresis},
    {'\xfd', 'y', Accent::Acute},      {'\xff', 'y', Accent::Diaeresis},
    {'\x9a', 's', Accent::Caron},      {'\x9e', 'z', Accent::Caron},
};

// The cells of one character, made from the tables above.
struct GlyphCells {
    char rows[kGlyphRows][kGlyphColumns + 1];
};

const Glyph* FindGlyph(char ch) {
    for (const Glyph& g : Font) {
        if (g.ch == ch)
            return &g;
    }
    return nullptr;
}

void SetRow(GlyphCells& cells, int row, const char* from) {
    std::memcpy(cells.rows[row], from, kGlyphColumns + 1);
}

// False for a character the font has no cells for.
bool GlyphOf(char ch, GlyphCells& cells) {
    if (const Glyph* g = FindGlyph(ch)) {
        for (int row = 0; row < kGlyphRows; ++row) SetRow(cells, row, g->rows[row]);
        return true;
    }
    for (const AccentedLetter& letter : AccentedLetters) {
        if (letter.ch != ch)
            continue;
        const Glyph* base = FindGlyph(letter.base);
        for (int row = 0; row < kGlyphRows; ++row) SetRow(cells, row, base->rows[row]);
        const char* const* accent = AccentRows[static_cast<int>(letter.accent)];
        if (letter.accent == Accent::Cedilla) {
            SetRow(cells, 9, accent[0]);
            SetRow(cells, 10, accent[1]);
            return true;
        }
        int accentTop = 2;  // over a small letter, whose dot (i) it replaces
        for (const ShortCapital& capital : ShortCapitals) {
            if (capital.ch != letter.base)
                continue;
            for (int row = 0; row < 7; ++row) SetRow(cells, row + 2, capital.rows[row]);
            accentTop = 0;
        }
        for (int row = 0; row < accentTop; ++row) SetRow(cells, row, ".....");
        SetRow(cells, accentTop, accent[0]);
        SetRow(cells, accentTop + 1, accent[1]);
        return true;
    }
    return false;
}

constexpr int kTextScale = 3;
constexpr int kSpaceColumns = 3;

// Columns first..last of a glyph that hold ink; the letters are set proportionally.
void InkColumns(const GlyphCells& g, int& first, int& last) {
    first = kGlyphColumns;
    last = -1;
    for (const char* row : g.rows) {
        for (int c = 0; c < kGlyphColumns; ++c) {
            if (row[c] == '#') {
                if (c < first)
                    first = c;
                if (c > last)
                    last = c;
            }
        }
    }
}

// The ring of the "\xe5" as a round ring of whole pixels instead of the font's
// three cells: centred over the letter's ink columns and its rows 0 to 2.
void DrawRoundRing(int inkLeft, int inkColumns, int top) {
    const double centreX = inkLeft + inkColumns * kTextScale / 2.0;
    const double centreY = top + 1.5 * kTextScale;
    const double outer = 1.5 * kTextScale, inner = outer - 2.5;
    for (int y = top; y < top + 3 * kTextScale; ++y) {
        for (int x = inkLeft; x < inkLeft + inkColumns * kTextScale; ++x) {
            const double dx = x + 0.5 - centreX, dy = y + 0.5 - centreY;
            const double squared = dx * dx + dy * dy;  // exact: the offsets are whole
            if (squared <= outer * outer && squared >= inner * inner)
                SetGrey(x, y, 0);
        }
    }
}

// Lays out one line of text at `scale` pixels a cell; with draw false it only
// measures. With roundRing the "\xe5" gets DrawRoundRing's ring (drawn at the
// font's full size only; smaller, the font's ring). Characters the font lacks
// are left out. Returns the width in font columns.
int SetText(const std::string& text, int left, int top, int scale, bool draw,
            bool roundRing = false) {
    int column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\xa0') {
            column += kSpaceColumns;
            continue;
        }
        GlyphCells g;
        if (!GlyphOf(text[i], g))
            continue;
        int first, last;
        InkColumns(g, first, last);
        if (column > 0 && text[i - 1] != ' ' && text[i - 1] != '\xa0')
            column += 1;  // one blank column between letters
        const bool ownRing = roundRing && scale == kTextScale && text[i] == '\xe5';
        if (draw && ownRing)
            DrawRoundRing(left + column * scale, last - first + 1, top);
        for (int row = ownRing ? 3 : 0; draw && row < kGlyphRows; ++row) {
            for (int c = first; c <= last; ++c) {
                if (g.rows[row][c] != '#')
                    continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        SetGrey(left + (column + c - first) * scale + dx, top + row * scale + dy,
                                0);
                    }
                }
            }
        }
        column += last - first + 1;
    }
    return column;
}

// How the words sit in the picture: one or two lines at one size.
struct TextLayout {
    int scale = kTextScale;
    std::string lines[2];
    int lineCount = 0;
};

// The space the words leave on either side of the picture, at the least.
constexpr int kTextMargin = 6;
// The sizes the words may take, largest first: the font's own, then two thirds of it.
constexpr int TextScales[] = {kTextScale, 2};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \xa0");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \xa0") - first + 1);
}

int WidthInPixels(const std::string& line, int scale) {
    return SetText(line, 0, 0, scale, false) * scale;
}

// The ways to set the words on two lines: at the translator's line break, or
// else at each space.
std::vector<std::pair<std::string, std::string>> TwoLineSplits(const std::string& words) {
    std::vector<std::pair<std::string, std::string>> splits;
    const size_t lineBreak = words.find('\n');
    if (lineBreak != std::string::npos) {
        splits.push_back(
            {Trimmed(words.substr(0, lineBreak)), Trimmed(words.substr(lineBreak + 1))});
        return splits;
    }
    for (size_t at = 0; at < words.size(); ++at) {
        if (words[at] != ' ' && words[at] != '\xa0')
            continue;
        const std::string first = Trimmed(words.substr(0, at)),
                          second = Trimmed(words.substr(at + 1));
        if (!first.empty() && !second.empty())
            splits.push_back({first, second});
    }
    return splits;
}

// The largest layout of the words that fits the picture's width: one line at
// a size where the words fit on one, else two lines split where the wider of
// them is narrowest. "" or why none fits.
std::string LayOutWords(const std::string& words, TextLayout& layout) {
    for (char ch : words) {
        GlyphCells cells;
        if (ch != ' ' && ch != '\xa0' && ch != '\n' && !GlyphOf(ch, cells)) {
            return std::string("the picture's font has no letter for \"") + ch + "\"";
        }
    }
    if (std::count(words.begin(), words.end(), '\n') > 1)
        return "the picture holds two lines at the most, and the words have " +
               std::to_string(std::count(words.begin(), words.end(), '\n') + 1);
    const std::string oneLine = Trimmed(words);
    if (oneLine.empty() ||
        (words.find('\n') == std::string::npos && WidthInPixels(oneLine, 1) == 0))
        return "the words have no letter to draw";
    const std::vector<std::pair<std::string, std::string>> splits = TwoLineSplits(words);
    const int room = W - 2 * kTextMargin;
    int narrowest = 0;
    for (int scale : TextScales) {
        layout.scale = scale;
        if (words.find('\n') == std::string::npos && WidthInPixels(oneLine, scale) <= room) {
            layout.lines[0] = oneLine;
            layout.lineCount = 1;
            return "";
        }
        int best = -1;
        for (const auto& [first, second] : splits) {
            if (first.empty() || second.empty())
                continue;
            const int width = std::max(WidthInPixels(first, scale), WidthInPixels(second, scale));
            if (best < 0 || width < best) {
                best = width;
                layout.lines[0] = first;
                layout.lines[1] = second;
            }
        }
        if (best >= 0 && best <= room) {
            layout.lineCount = 2;
            return "";
        }
        narrowest = best >= 0 ? best : WidthInPixels(oneLine, scale);
    }
    if (words.find('\n') != std::string::npos &&
        (layout.lines[0].empty() || layout.lines[1].empty()))
        return "a line of the words is empty";
    return "too wide for the picture: " + std::to_string(narrowest) +
           " pixels at the smallest size" +
           (splits.empty() ? std::string(" on one line") : std::string(" on two lines")) +
           ", and the picture has room for " + std::to_string(room) + " (171 less a margin of " +
           std::to_string(kTextMargin) + " on either side)";
}

// Black words centred on white; `roundRing` as for SetText.
void DrawWords(const TextLayout& layout, bool roundRing) {
    FillGrey(255);
    const int lineHeight = kGlyphRows * layout.scale;
    const int pitch = (kGlyphRows + 1) * layout.scale;  // a blank row between two lines
    const int top = (H - (pitch * (layout.lineCount - 1) + lineHeight)) / 2;
    for (int i = 0; i < layout.lineCount; ++i) {
        const int width = WidthInPixels(layout.lines[i], layout.scale);
        SetText(layout.lines[i], (W - width) / 2, top + i * pitch, layout.scale, true, roundRing);
    }
}

void DrawPressNow(bool roundRing) {
    TextLayout layout;
    LayOutWords("Trykk n\xe5!", layout);
    DrawWords(layout, roundRing);
}

// ---- Faces -------------------------------------------------------------------

enum class Expression { Happy, Angry, Neutral };

// The face is symmetric about this column; features are given for the left half.
constexpr double kCx = 85.5;

// A quadratic Bezier curve whose control point lies midway in x, so that y is a
// function of x over x0..x1 (lids, brows, lips).
struct Arc {
    double x0, y0, yc, x1, y1;
};

// The position 0..1 along the arc for x, or -1 outside its span.
double ArcT(const Arc& a, double x) {
    double lo = a.x0 < a.x1 ? a.x0 : a.x1;
    double hi = a.x0 < a.x1 ? a.x1 : a.x0;
    if (x < lo || x > hi)
        return -1;
    return (x - a.x0) / (a.x1 - a.x0);
}

double ArcY(const Arc& a, double t) {
    double s = 1 - t;
    return s * s * a.y0 + 2 * s * t * a.yc + t * t * a.y1;
}

// Inside a stroke along the arc whose half thickness runs from w0 to w1.
bool InStroke(const Arc& a, double x, double y, double w0, double w1) {
    double t = ArcT(a, x);
    if (t < 0)
        return false;
    double w = w0 + (w1 - w0) * t;
    double d = y - ArcY(a, t);
    return d > -w && d < w;
}

// Signed vertical distance below the arc (negative above), or a large value outside it.
double BelowArc(const Arc& a, double x, double y) {
    double t = ArcT(a, x);
    if (t < 0)
        return -1e9;
    return y - ArcY(a, t);
}

// A smooth bump: 1 at the centre, 0 from distance r on.
double Bump(double dx, double dy, double r) {
    double q = (dx * dx + dy * dy) / (r * r);
    if (q >= 1)
        return 0;
    return (1 - q) * (1 - q);
}

// A soft line from (xa, ya) to (xb, yb) of the given half width.
double SoftLine(double x, double y, double xa, double ya, double xb, double yb, double w) {
    double vx = xb - xa, vy = yb - ya;
    double t = ((x - xa) * vx + (y - ya) * vy) / (vx * vx + vy * vy);
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    return Bump(x - (xa + t * vx), y - (ya + t * vy), w);
}

bool InEllipse(double x, double y, double cx, double cy, double ax, double ay) {
    double u = (x - cx) / ax, v = (y - cy) / ay;
    return u * u + v * v <= 1;
}

// What differs between the expressions: brows, lids, mouth and the folds of the cheeks.
struct FaceShape {
    Arc brow;  // from the inner end to the outer end
    double browInnerWidth, browOuterWidth;
    Arc upperLid, lowerLid;  // from the inner corner to the outer corner
    double foldDepth;        // darkness of the fold from nose to mouth corner
    double cheekLift;        // brightening of the raised cheeks of a smile
    double frownLines;       // darkness of the vertical lines between the brows
    Arc upperLip, lowerLip;  // from the mouth corner to the middle
    bool mouthOpen;          // a smile that shows the teeth
};

FaceShape ShapeOf(Expression e) {
    // Eye corners, mouth corners and the middle of the mouth are shared, so the
    // faces are alike in everything but the expression.
    switch (e) {
        case Expression::Happy:
            return {{74, 101, 94, 46, 103},
                    2.6,
                    1.4,
                    {73, 118, 108, 49, 116},
                    {73, 118, 122, 49, 116},
                    0.14,
                    0.06,
                    0,
                    {63, 165, 172, kCx + (kCx - 63), 165},
                    {63, 165, 193, kCx + (kCx - 63), 165},
                    true};
        case Expression::Angry:
            return {{76, 111, 104, 46, 98},
                    3.0,
                    1.4,
                    {73, 118, 112, 49, 115},
                    {73, 118, 125, 49, 117},
                    0.07,
                    0,
                    0.12,
                    {64, 178, 164, kCx + (kCx - 64), 178},
                    {64, 178, 164, kCx + (kCx - 64), 178},
                    false};
        case Expression::Neutral:
            break;
    }
    return {{74, 104, 101, 46, 104},
            2.6,
            1.4,
            {73, 118, 108, 49, 116},
            {73, 118, 125, 49, 117},
            0.04,
            0,
            0,
            {64, 172, 172, kCx + (kCx - 64), 172},
            {64, 172, 172, kCx + (kCx - 64), 172},
            false};
}

constexpr double kHair = 0.14;
constexpr double kSkin = 0.74;

// The brightness (0 black .. 1 white) of the face picture at (x, y).
double FaceAt(const FaceShape& f, double x, double y) {
    // Features are mirrored onto the left half; the light falls from the left.
    double xs = x <= kCx ? x : 2 * kCx - x;

    double lum = 0.80 - 0.06 * y / H;  // backdrop

    if (InEllipse(x, y, kCx, 300, 100, 88)) {  // shoulders
        lum = 0.30 - 0.06 * (x - kCx) / 100;
    } else if (xs > kCx - 24 && y > 150) {  // neck, shaded under the chin
        lum = 0.60 - 0.18 * Bump(0, y - 196, 26) - 0.05 * (x - kCx) / 24;
    }
    if (InEllipse(x, y, kCx, 108, 66, 82))
        lum = kHair + 0.06 * Bump(x - 70, y - 46, 30);
    if (InEllipse(xs, y, kCx - 56, 128, 8, 15)) {  // ears
        lum = 0.62 - 0.12 * Bump(xs - (kCx - 55), y - 128, 7);
    }

    // The face: an egg, narrower at the chin.
    double cy = 122, ay = 78;
    double v = (y - cy) / ay;
    double ax = 56 * (v > 0 ? 1 - 0.16 * v * v : 1);
    double u = (x - kCx) / ax;
    double r2 = u * u + v * v;
    if (r2 > 1)
        return lum;

    double hairline = 62 + 30 * u * u * u * u;
    if (y < hairline)
        return kHair + 0.06 * Bump(x - 70, y - 46, 30);

    // Rounded like a lit ball.
    lum = kSkin * (0.80 + 0.20 * std::sqrt(1 - r2)) - 0.05 * (x - kCx) / 56;

    // Eye sockets, nose, cheeks and the folds beside the mouth.
    lum -= 0.07 * Bump(xs - 61, y - 114, 20);
    lum -= 0.06 * SoftLine(xs, y, 79, 122, 77, 146, 4);
    lum += 0.05 * Bump(xs - 84, y - 138, 6);
    lum -= 0.10 * Bump(xs - 82, y - 156, 9);
    lum += f.cheekLift * Bump(xs - 58, y - 146, 16);
    lum -= f.foldDepth * SoftLine(xs, y, 73, 148, 64, 164, 3.5);
    lum -= f.frownLines * SoftLine(xs, y, kCx - 4, 104, kCx - 3, 115, 2);
    lum -= 0.08 * Bump(xs - kCx, y - 188, 10);  // under the lower lip

    if (InEllipse(xs, y, 79, 151, 4, 2.2))
        lum = 0.22;  // nostrils

    // Mouth.
    double upper = BelowArc(f.upperLip, xs, y), lower = BelowArc(f.lowerLip, xs, y);
    if (f.mouthOpen) {
        // Upper teeth under the lip, dark mouth below them and in the corners.
        if (upper > 0 && lower < 0)
            lum = upper < 6 && xs > kCx - 17 ? 0.90 - 0.03 * upper : 0.12;
        if (lower >= 0 && lower < 5)
            lum -= 0.10;  // lower lip
        if (InStroke(f.upperLip, xs, y, 0.9, 1.2))
            lum = 0.30;
        if (InStroke(f.lowerLip, xs, y, 0.7, 0.9))
            lum = 0.35;
    } else {
        if (upper < 0 && upper > -4)
            lum -= 0.08;  // upper lip
        if (lower > 0 && lower < 5)
            lum -= 0.04;  // lower lip
        if (InStroke(f.upperLip, xs, y, 1.1, 1.5))
            lum = 0.24;
    }

    // Eyes: white between the lids, iris, pupil and a highlight.
    double aboveUpper = BelowArc(f.upperLid, xs, y), belowLower = BelowArc(f.lowerLid, xs, y);
    if (aboveUpper > 0 && belowLower < 0) {
        lum = 0.90;
        if (InEllipse(xs, y, 61, 117, 5.6, 5.6))
            lum = 0.28;
        if (InEllipse(xs, y, 61, 117, 2.6, 2.6))
            lum = 0.05;
        if (InEllipse(xs, y, 63, 117.2, 1.3, 1.3))
            lum = 1.0;
    }
    if (aboveUpper > -5 && aboveUpper <= -2.5)
        lum -= 0.05;  // crease above the lid
    if (InStroke(f.upperLid, xs, y, 1.4, 1.0))
        lum = 0.12;
    if (InStroke(f.lowerLid, xs, y, 0.5, 0.4))
        lum -= 0.15;

    if (InStroke(f.brow, xs, y, f.browInnerWidth, f.browOuterWidth))
        lum = 0.15;

    // The pupil is the darkest and the highlight the brightest spot of every face,
    // so that the three expressions get the same mapping onto grey levels.
    return lum < 0.05 ? 0.05 : lum;
}

// Draws a face into Luminance, each pixel the mean of 4 x 4 samples.
void RenderFace(Expression e) {
    FaceShape f = ShapeOf(e);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    sum += FaceAt(f, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                }
            }
            Luminance[y][x] = sum / 16;
        }
    }
}

// Maps Luminance linearly onto grey levels lo..hi: its darkest pixel to lo, its brightest to hi.
void GreyFromLuminance(int lo, int hi) {
    double min = Luminance[0][0], max = Luminance[0][0];
    for (auto& row : Luminance) {
        for (double l : row) {
            if (l < min)
                min = l;
            if (l > max)
                max = l;
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            SetGrey(x, y, RoundToByte(lo + (Luminance[y][x] - min) / (max - min) * (hi - lo)));
        }
    }
}

// A faint warm tint of the middle tones; black and white ends stay where they are,
// so the picture keeps its grey range.
void TintWarm(int lo, int hi) {
    double half = (hi - lo) / 2.0;
    for (auto& row : Bgr) {
        for (auto& px : row) {
            double g = px[0];
            double t = (g - lo) * (hi - g) / (half * half);
            px[0] = RoundToByte(g - 8 * t);  // blue
            px[1] = RoundToByte(g + 1 * t);  // green
            px[2] = RoundToByte(g + 8 * t);  // red
        }
    }
}

// Blocks of 19 x 16 pixels averaged: the neutral face, too coarse to read.
void DrawMosaic() {
    constexpr int kBw = 19, BH = 16;
    static_assert(W % kBw == 0 && H % BH == 0);
    RenderFace(Expression::Neutral);
    for (int by = 0; by < H; by += BH) {
        for (int bx = 0; bx < W; bx += kBw) {
            double sum = 0;
            for (int y = by; y < by + BH; ++y) {
                for (int x = bx; x < bx + kBw; ++x) sum += Luminance[y][x];
            }
            for (int y = by; y < by + BH; ++y) {
                for (int x = bx; x < bx + kBw; ++x) Luminance[y][x] = sum / (kBw * BH);
            }
        }
    }
    GreyFromLuminance(101, 149);
}

void DrawPicture(std::uint32_t id, bool roundRing = false) {
    switch (id) {
        case 1000:
            FillGrey(255);
            break;
        case 1001:
        case 1002:
        case 1003:
        case 1004:
            DrawNoiseMask(static_cast<int>(id - 1001));
            break;
        case 2000:
            DrawMosaic();
            break;
        case 2001:
            DrawPressNow(roundRing);
            break;
        case 2002:
            RenderFace(Expression::Happy);
            GreyFromLuminance(100, 150);
            break;
        case 2003:
            RenderFace(Expression::Happy);
            GreyFromLuminance(4, 234);
            break;
        case 2004:
            RenderFace(Expression::Angry);
            GreyFromLuminance(100, 150);
            break;
        case 2005:
            RenderFace(Expression::Angry);
            GreyFromLuminance(1, 232);
            break;
        case 2006:
            RenderFace(Expression::Neutral);
            GreyFromLuminance(101, 149);
            break;
        case 2007:
            RenderFace(Expression::Neutral);
            GreyFromLuminance(8, 231);
            TintWarm(8, 231);
            break;
    }
}

// ---- The file ----------------------------------------------------------------

void Put16(std::uint8_t*& p, std::uint32_t v) {
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t*& p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p, v >> 16);
}

}  // namespace

void EncodeStimulusFile(const std::uint8_t (&bgr)[kStimulusHeight][kStimulusWidth][3],
                        std::uint8_t (&file)[kStimulusFileBytes]) {
    std::uint8_t* p = file;
    // BITMAPFILEHEADER
    *p++ = 'B';
    *p++ = 'M';
    Put32(p, kStimulusFileBytes);    // bfSize
    Put32(p, 0);                     // bfReserved1, bfReserved2
    Put32(p, kStimulusHeaderBytes);  // bfOffBits
    // BITMAPINFOHEADER
    Put32(p, 40);                     // biSize
    Put32(p, W);                      // biWidth
    Put32(p, H);                      // biHeight, positive: bottom-up
    Put16(p, 1);                      // biPlanes
    Put16(p, 24);                     // biBitCount
    Put32(p, 0);                      // biCompression: BI_RGB
    Put32(p, kStimulusRowBytes * H);  // biSizeImage
    Put32(p, 2834);                   // biXPelsPerMeter (72 dpi)
    Put32(p, 2834);                   // biYPelsPerMeter
    Put32(p, 0);                      // biClrUsed
    Put32(p, 0);                      // biClrImportant

    for (int y = H - 1; y >= 0; --y) {
        std::memcpy(p, bgr[y], W * 3);  // already blue, green, red
        std::memset(p + W * 3, 0, kStimulusRowBytes - W * 3);
        p += kStimulusRowBytes;
    }
}

void MakeStimulusFile(int index, std::uint8_t (&file)[kStimulusFileBytes]) {
    DrawPicture(StimulusFiles[index].id);
    EncodeStimulusFile(Bgr, file);
}

void MakeLabStimulusFile(int index, std::uint8_t (&file)[kStimulusFileBytes]) {
    DrawPicture(StimulusFiles[index].id, true);
    EncodeStimulusFile(Bgr, file);
}

std::string MakePressNowFile(const std::string& words, std::uint8_t (&file)[kStimulusFileBytes]) {
    TextLayout layout;
    const std::string problem = LayOutWords(words, layout);
    if (!problem.empty())
        return problem;
    DrawWords(layout, true);
    EncodeStimulusFile(Bgr, file);
    return "";
}

bool WriteStimuli(const char* dir) {
    static std::uint8_t file[kStimulusFileBytes];
    bool ok = true;
    for (int i = 0; i < kStimulusCount; ++i) {
        MakeStimulusFile(i, file);
        char path[4096];
        int length = std::snprintf(path, sizeof path, "%s/%s", dir, StimulusFiles[i].fileName);
        std::FILE* out =
            length > 0 && length < static_cast<int>(sizeof path) ? std::fopen(path, "wb") : nullptr;
        bool written = out && std::fwrite(file, 1, sizeof file, out) == sizeof file;
        if (out && std::fclose(out) != 0)
            written = false;
        if (!written) {
            std::fprintf(stderr, "make_stimuli: cannot write %s\n", path);
            ok = false;
        }
    }
    return ok && WriteOriginNote(dir, "make_stimuli (faces drawn from simple shapes)\n");
}

bool WriteOriginNote(const char* dir, const std::string& madeBy) {
    char path[4096];
    int length = std::snprintf(path, sizeof path, "%s/%s", dir, kStimulusOriginFile);
    std::FILE* out =
        length > 0 && length < static_cast<int>(sizeof path) ? std::fopen(path, "wb") : nullptr;
    std::string text = std::string(kStimulusOriginHeader) + madeBy;
    bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && std::fclose(out) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "cannot write %s\n", path);
    return written;
}

bool IsDrawnSet(const std::string& originNote) {
    return originNote.rfind(std::string(kStimulusOriginHeader) + "make_stimuli ", 0) == 0;
}
