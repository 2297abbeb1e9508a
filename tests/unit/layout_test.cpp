// The layout arithmetic: the layout box, the font heights, the continue
// button and the option column, and the control slots.
#include "screens/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/control_builder.h"
#include "screens/wrapping.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "temp_folder.h"

namespace {

struct BoxCase {
    int32_t dpi;
    int32_t clientRight;
    int32_t clientBottom;
    LayoutBoxField box;  // left, top, width, height
};

const BoxCase kBoxCases[] = {
    {72, 1280, 1024, {256, 224, 768, 576}},
    {96, 1280, 1024, {128, 128, 1024, 768}},
    {120, 1280, 1024, {0, 32, 1280, 960}},
    {144, 1280, 1024, {-128, -64, 1536, 1152}},
    {96, 800, 600, {-112, -84, 1024, 768}},
    // Odd differences: the extra pixel right and below when the box fits,
    // left and above when it overhangs.
    {96, 1281, 1025, {128, 128, 1024, 768}},
    {96, 801, 601, {-112, -84, 1024, 768}},
    {96, 799, 599, {-113, -85, 1024, 768}},
    // 1024 x 100 / 96 = 1066.67 and 768 x 100 / 96 = 800: to the nearest pixel.
    {100, 1280, 1024, {106, 112, 1067, 800}},
};

TEST(LayoutBox, ScaledToTheDpiAndCentredInTheClientArea) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi on " + std::to_string(c.clientRight) + " x " +
                     std::to_string(c.clientBottom));
        const LayoutBoxField box = LayoutBoxFor(c.dpi, c.dpi, c.clientRight, c.clientBottom);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
}

TEST(LayoutBox, EachAxisUsesItsOwnDpi) {
    const LayoutBoxField box = LayoutBoxFor(120, 96, 1280, 1024);
    EXPECT_EQ(box.width, 1280);
    EXPECT_EQ(box.height, 768);
}

TEST(Fonts, HeightsAreMinusTheNearestPixelHeight) {
    const uint32_t points[] = {8, 10, 12, 14, 16, 18, 24, 48};
    const LONG at96[] = {-11, -13, -16, -19, -21, -24, -32, -64};
    const LONG at120[] = {-13, -17, -20, -23, -27, -30, -40, -80};
    for (int i = 0; i < kFontCount; ++i) {
        SCOPED_TRACE(std::to_string(points[i]) + " points");
        EXPECT_EQ(FontHeightFor(points[i], 96), at96[i]);
        EXPECT_EQ(FontHeightFor(points[i], 120), at120[i]);
    }
    // 9 points at 96 dpi are exactly 12 pixels; 3 points at 60 dpi are 2.5,
    // which goes up.
    EXPECT_EQ(FontHeightFor(9, 96), -12);
    EXPECT_EQ(FontHeightFor(3, 60), -3);
}

TEST(ContinueButton, CentredAtTheBottomWithTheOddPixelOnTheRight) {
    const PlaceRect box = {128, 128, 1024, 768};
    // Label 985 + 4 x 8: 7 pixels narrower than the box.
    const PlaceRect button = ContinueButtonRect(box, 985, 8, 21);
    EXPECT_EQ(button.x, 128 + 3);
    EXPECT_EQ(button.width, 1017);
    EXPECT_EQ(button.y, 128 + 768 - 42);
    EXPECT_EQ(button.height, 42);
    EXPECT_EQ(box.x + box.width - (button.x + button.width), 4);
}

TEST(ContinueButton, WiderThanTheAreaOverhangsBothSides) {
    const PlaceRect button = ContinueButtonRect({0, 0, 100, 50}, 97, 1, 10);
    EXPECT_EQ(button.x, -1);
    EXPECT_EQ(button.width, 101);
}

uint32_t TenEach(const char*, uint32_t byteCount) {
    return 10 * byteCount;
}

// A label whose one word is wider than the room gets no width of its own.
TEST(OptionColumn, OverWideLabelIsIndentWideAndOneLineHigh) {
    const int32_t indent = 13 + 2 + 8;
    const int32_t available = 100 - indent;
    const WrapResult label = WrapLines("abcdefghij", available, FitRule::strict, TenEach);
    ASSERT_EQ(label.lines, 1u);
    ASSERT_EQ(label.widest, 0u);
    const PlaceRect option =
        NextOptionRect({0, 40, 100, 0}, 10, indent, available, 0, 21 * label.lines);
    EXPECT_EQ(option.width, indent);
    EXPECT_EQ(option.height, 21 + 5);
    EXPECT_EQ(option.y, 50);
}

TEST(OptionColumn, EachOptionAGapBelowThePrevious) {
    PlaceRect rect = {128, 200, 1024, 0};
    rect = NextOptionRect(rect, 10, 23, 1001, 30, 21);
    EXPECT_EQ(rect.y, 210);
    EXPECT_EQ(rect.width, 53);
    rect = NextOptionRect(rect, 10, 23, 1001, 2000, 42);
    EXPECT_EQ(rect.y, 210 + 26 + 10);
    EXPECT_EQ(rect.width, 23 + 1001);
    EXPECT_EQ(rect.height, 47);
    EXPECT_EQ(rect.x, 128);
}

TEST(ControlSlots, SplitGivesTheStringsInOrderAndAnEndMark) {
    ControlSlot slots[kControlSlotCount];
    const char texts[] = "Fortsett\0Blokk 1 av 12\0third\0";
    ASSERT_EQ(SplitMultiString(texts, slots), 3u);
    EXPECT_STREQ(slots[0].text, "Fortsett");
    EXPECT_STREQ(slots[1].text, "Blokk 1 av 12");
    EXPECT_STREQ(slots[2].text, "third");
    EXPECT_EQ(slots[3].text, nullptr);
    EXPECT_EQ(slots[3].control, nullptr);
    EXPECT_EQ(SplitMultiString("\0", slots), 0u);
    EXPECT_EQ(slots[0].text, nullptr);
}

TEST(ControlSlots, MoreThan99StringsAreCutAfterThe99th) {
    std::string texts;
    for (int i = 0; i < 150; ++i) {
        texts += std::to_string(i) + '\0';
    }
    texts += '\0';
    ControlSlot slots[kControlSlotCount];
    ASSERT_EQ(SplitMultiString(texts.c_str(), slots), 99u);
    EXPECT_STREQ(slots[98].text, "98");
    EXPECT_EQ(slots[99].text, nullptr);
    EXPECT_EQ(slots[99].control, nullptr);
}

// A slot whose control could not be made stays a text, so that EndScreen
// still reaches and destroys the controls behind it.
TEST(ControlSlots, FailedCreationDoesNotHideTheControlsBehindIt) {
    // EndScreen keeps the run in the pause between screens: in a folder of
    // the test's own, not in the folder the tests run in.
    const TempFolder folder("slots");
    const WorkingFolder inFolder(folder.path());
    SplitMultiString("first\0second\0", ControlSlots);
    ControlTemplate.dwStyle = WS_POPUP;
    ControlTemplate.lpClassName = "NoSuchClass";
    EXPECT_EQ(CreateSlotControl(ControlSlots[0]), nullptr);
    ControlTemplate.lpClassName = "STATIC";
    HWND second = CreateSlotControl(ControlSlots[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(ControlSlots[0].text, "first");
    EndScreen();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(ControlSlots[0].text, nullptr);
    EXPECT_EQ(ControlSlots[1].control, nullptr);
}

}  // namespace

namespace {

// The measurements in the window's device context with the simulated font
// model: WrapText breaks a piece as wide as the maximum, WrappedHeight keeps it.
TEST(Measuring, TheTwoWrapsDifferOnAPieceExactlyAsWideAsTheMaximum) {
    WindowDC = GetDC(nullptr);
    UiMetrics.logPixelsY = 96;
    CreateFonts();
    SelectFont(kFont14);
    const LineMetrics line = GetLineMetrics();
    EXPECT_EQ(line.averageCharWidth, 8);
    EXPECT_EQ(line.lineHeight, 21);
    const TextExtent piece = MeasureText("a b");
    EXPECT_EQ(piece.height, 21);
    EXPECT_EQ(WrappedHeight("a b", piece.width), 21);
    const TextExtent wrapped = WrapText("a b", piece.width);
    EXPECT_EQ(wrapped.height, 42);
    EXPECT_EQ(wrapped.width, MeasureText("a").width);
    DeleteFonts();
}

}  // namespace
