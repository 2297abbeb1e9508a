// The layout overlay of the operator build: the background painted from the
// off-screen bitmap, the guides it draws into that bitmap, the borders it
// gives the running screen's controls and the "Layout" item's check mark.
#include "operator/layout_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "operator/operator_menu.h"
#include "operator/operator_tools.h"
#include "operator_test_support.h"
#include "results/results_record.h"
#include "screens/control_builder.h"
#include "shell/main_window.h"

namespace {

using operator_test::kFirstTick;

constexpr COLORREF kButtonFace = RGB(240, 240, 240);  // COLOR_BTNFACE of the simulated system

struct Line {
    POINT from;
    POINT to;
    bool operator==(const Line& o) const {
        return from.x == o.from.x && from.y == o.from.y && to.x == o.to.x && to.y == o.to.y;
    }
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "(" << l.from.x << "," << l.from.y << ")-(" << l.to.x << "," << l.to.y << ")";
}

class Overlay : public operator_test::OperatorRun {
  protected:
    void toggle() { choose("Layout"); }

    HGDIOBJ bitmap() const {
        return sim::FindDc(LayoutOverlay.OverlayDC) != nullptr
                   ? sim::FindDc(LayoutOverlay.OverlayDC)->bitmap
                   : nullptr;
    }

    // The lines drawn from a point of the drawing log on, all in the guide
    // colour into the memory context.
    std::vector<Line> linesFrom(size_t first) const {
        std::vector<Line> lines;
        const auto& log = sim::DrawingLog();
        for (size_t i = first; i < log.size(); ++i) {
            if (log[i].operation == "LineTo") {
                EXPECT_EQ(log[i].color, kGuideColor);
                EXPECT_EQ(log[i].window, nullptr) << "drawn into the bitmap, not the window";
                lines.push_back(Line{log[i].from, log[i].to});
            }
        }
        return lines;
    }

    // The guides and grid expected for a box (x, y, w, h) on a client area
    // of r x b, in their drawing order.
    static std::vector<Line> Guides(int x, int y, int w, int h, int r, int b) {
        std::vector<Line> lines = {
            {{x, 0}, {x, b}}, {{x + w, 0}, {x + w, b}}, {{0, y}, {r, y}}, {{0, y + h}, {r, y + h}}};
        for (int yy = y + h - 8; yy > y; yy -= 8) {
            if (yy >= 0 && yy < b) {
                lines.push_back({{x, yy}, {x + w, yy}});
            }
        }
        for (int xx = x + w - 8; xx > x; xx -= 8) {
            if (xx >= 0 && xx < r) {
                lines.push_back({{xx, y}, {xx, y + h}});
            }
        }
        return lines;
    }

    // The last copy onto the main window and whether every pixel it copied
    // from the bitmap has the colour.
    bool windowShowsOnly(COLORREF color) const {
        const sim::DrawingEvent* blit = nullptr;
        for (const sim::DrawingEvent& e : sim::DrawingLog()) {
            if (e.operation == "BitBlt" && e.window == MainWindow) {
                blit = &e;
            }
        }
        if (blit == nullptr || blit->object != bitmap()) {
            ADD_FAILURE() << "the window was not painted from the overlay's bitmap";
            return false;
        }
        for (LONG y = blit->rect.top; y < blit->rect.bottom; ++y) {
            for (LONG x = blit->rect.left; x < blit->rect.right; ++x) {
                if (sim::PixelOf(blit->object, x, y) != color) {
                    return false;
                }
            }
        }
        return true;
    }

    size_t fillsOnMainWindow() const {
        return std::count_if(sim::DrawingLog().begin(), sim::DrawingLog().end(),
                             [](const sim::DrawingEvent& e) {
                                 return e.operation == "FillRect" && e.window == MainWindow;
                             });
    }

    DWORD styleOf(HWND control) const {
        return static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    }

    std::vector<HWND> screenControls() const {
        std::vector<HWND> controls;
        for (const ControlSlot& slot : ControlSlots) {
            if (slot.text == nullptr && slot.control == nullptr) {
                break;
            }
            if (slot.control != nullptr) {
                controls.push_back(slot.control);
            }
        }
        return controls;
    }
};

TEST_F(Overlay, OffTheWindowShowsTheClassBrushColourFromAColourBitmap) {
    startToSelector();
    ASSERT_NE(bitmap(), nullptr);
    EXPECT_FALSE(sim::IsMonochromeBitmap(bitmap()));
    const sim::GdiObject* pixels = sim::FindGdiObject(bitmap());
    EXPECT_EQ(pixels->width, 1280);
    EXPECT_EQ(pixels->height, 1024);
    const sim::DrawingEvent* blit = nullptr;
    for (const sim::DrawingEvent& e : sim::DrawingLog()) {
        if (e.operation == "BitBlt" && e.window == MainWindow) {
            blit = &e;
        }
    }
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->rect.left, 0);
    EXPECT_EQ(blit->rect.top, 0);
    EXPECT_EQ(blit->rect.right, 1280);
    EXPECT_EQ(blit->rect.bottom, 1024);
    EXPECT_TRUE(windowShowsOnly(kButtonFace));
    EXPECT_EQ(fillsOnMainWindow(), 0u) << "erasing draws nothing; the copy is the background";
}

TEST_F(Overlay, OnWithNoScreenDrawsTheGuidesOnly) {
    start();  // before the first tick: no screen runs
    const size_t logStart = sim::DrawingLog().size();
    toggle();
    EXPECT_TRUE(LayoutOverlayOn());
    EXPECT_EQ(linesFrom(logStart).size(), 4u + 95u + 127u);
    EXPECT_TRUE(driver.controls().empty());
    // The window was repainted from the bitmap: a guide pixel, a grid
    // pixel and the background between them.
    const HGDIOBJ b = bitmap();
    EXPECT_EQ(sim::PixelOf(b, 128, 3), kGuideColor) << "box edge, above the box";
    EXPECT_EQ(sim::PixelOf(b, 1279, 896), kGuideColor) << "bottom edge, right of the box";
    EXPECT_EQ(sim::PixelOf(b, 500, 888), kGuideColor) << "lowest grid line";
    EXPECT_EQ(sim::PixelOf(b, 500, 887), kButtonFace);
    EXPECT_EQ(sim::PixelOf(b, 60, 888), kButtonFace) << "the grid stays inside the box";
    const auto& log = sim::DrawingLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().operation, "BitBlt") << "repainted at once";
    EXPECT_EQ(log.back().window, MainWindow);
    // The pen was the narrowest solid one, and it is gone.
    const HGDIOBJ pen = log[logStart].operation == "LineTo" ? log[logStart].object : nullptr;
    ASSERT_NE(sim::FindPen(pen), nullptr);
    EXPECT_EQ(sim::FindPen(pen)->style, PS_SOLID);
    EXPECT_EQ(sim::FindPen(pen)->width, 0);
    EXPECT_EQ(sim::FindGdiObject(pen), nullptr);
}

TEST_F(Overlay, GuidesCrossTheWindowAndTheGridIsAnchoredAtTheBoxBottomRight) {
    startToSelector();
    ASSERT_EQ(Results.layoutBox.left, 128);
    ASSERT_EQ(Results.layoutBox.top, 128);
    ASSERT_EQ(Results.layoutBox.width, 1024);
    ASSERT_EQ(Results.layoutBox.height, 768);
    const size_t logStart = sim::DrawingLog().size();
    toggle();
    const std::vector<Line> lines = linesFrom(logStart);
    const std::vector<Line> expected = Guides(128, 128, 1024, 768, 1280, 1024);
    ASSERT_EQ(expected.size(), 4u + 95u + 127u);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines[4], (Line{{128, 888}, {1152, 888}})) << "first horizontal: y + h - 8";
    EXPECT_EQ(lines[98], (Line{{128, 136}, {1152, 136}})) << "last horizontal: y + 8";
    EXPECT_EQ(lines[99], (Line{{1144, 128}, {1144, 896}})) << "first vertical: x + w - 8";
    EXPECT_EQ(lines.back(), (Line{{136, 128}, {136, 896}})) << "last vertical: x + 8";
}

// A screen smaller than the box: the box starts left of and above the client
// area, the grid keeps its anchor and only lines inside the client area
// are drawn.
TEST_F(Overlay, BoxLargerThanTheScreenGetsTheGridLinesInsideTheClientArea) {
    driver.facts().screenWidth = 800;
    driver.facts().screenHeight = 600;
    startToSelector();
    ASSERT_EQ(Results.layoutBox.left, -112);
    ASSERT_EQ(Results.layoutBox.top, -84);
    const size_t logStart = sim::DrawingLog().size();
    toggle();
    const std::vector<Line> lines = linesFrom(logStart);
    EXPECT_EQ(lines, Guides(-112, -84, 1024, 768, 800, 600));
    EXPECT_EQ(lines.size(), 4u + 75u + 100u);
    EXPECT_EQ(sim::PixelOf(bitmap(), 400, 596), kGuideColor);
    EXPECT_EQ(sim::PixelOf(bitmap(), 400, 4), kGuideColor);
    EXPECT_EQ(sim::PixelOf(bitmap(), 0, 300), kGuideColor);
    EXPECT_EQ(sim::PixelOf(bitmap(), 792, 300), kGuideColor);
}

TEST_F(Overlay, OffAgainTheBackgroundIsPlainOnceMore) {
    startToSelector();
    toggle();
    EXPECT_FALSE(windowShowsOnly(kButtonFace));
    toggle();
    EXPECT_FALSE(LayoutOverlayOn());
    EXPECT_TRUE(windowShowsOnly(kButtonFace));
}

TEST_F(Overlay, CheckMarkShowsExactlyWhileOn) {
    startToSelector();
    const std::vector<bool> checkedAfterToggles = {true, false, true};
    EXPECT_FALSE(popupItem("Layout").checked);
    for (size_t i = 0; i < checkedAfterToggles.size(); ++i) {
        SCOPED_TRACE(i);
        toggle();
        EXPECT_EQ(LayoutOverlayOn(), checkedAfterToggles[i]);
        const sim::Driver::MenuItem layout = popupItem("Layout");
        EXPECT_EQ(layout.checked, checkedAfterToggles[i]);
        EXPECT_FALSE(layout.radio);
    }
}

// Switched on during a screen the controls get borders; switched off each
// gets back its own border bit (the option given one keeps it).
TEST_F(Overlay, BordersOnTheRunningScreenAndEachControlsOwnBitRestored) {
    startToSelector();
    const HWND bordered = driver.findControl("3");
    ASSERT_NE(bordered, nullptr);
    driver.onProgramThread([&] {
        SetWindowLongA(bordered, GWL_STYLE, GetWindowLongA(bordered, GWL_STYLE) | WS_BORDER);
    });
    const std::vector<HWND> controls = screenControls();
    ASSERT_GE(controls.size(), 7u) << "the text and the six options";
    std::vector<DWORD> before;
    for (HWND c : controls) {
        before.push_back(styleOf(c));
    }
    // Each shown control's frame is drawn again once the window draws: with
    // the border while on, with its own border bit once off.
    auto lastFrameDrawn = [](HWND control, size_t since) {
        std::string frame = "not drawn";
        for (size_t i = since; i < sim::DrawingLog().size(); ++i) {
            const sim::DrawingEvent& e = sim::DrawingLog()[i];
            if (e.operation == "PaintFrame" && e.window == control) {
                frame = e.text;
            }
        }
        return frame;
    };
    size_t since = sim::DrawingLog().size();
    toggle();
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(styleOf(controls[i]), before[i] | WS_BORDER);
        if (driver.isVisible(controls[i])) {
            EXPECT_EQ(lastFrameDrawn(controls[i], since), "border");
        }
    }
    since = sim::DrawingLog().size();
    toggle();
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(styleOf(controls[i]), before[i]);
        if (driver.isVisible(controls[i])) {
            EXPECT_EQ(lastFrameDrawn(controls[i], since), controls[i] == bordered ? "border" : "");
        }
    }
    EXPECT_NE(styleOf(bordered) & WS_BORDER, 0u);
}

TEST_F(Overlay, ScreenStartedWhileOnIsFramedWhenItIsFirstShown) {
    startToSelector();
    toggle();
    driver.clickControl("1");
    driver.wait(kTickAfterScreen);
    const std::vector<HWND> controls = screenControls();
    ASSERT_GE(controls.size(), 3u) << "the laboratory screen";
    for (HWND c : controls) {
        EXPECT_NE(styleOf(c) & WS_BORDER, 0u) << driver.textOf(c);
    }
    toggle();
    for (HWND c : controls) {
        EXPECT_EQ(styleOf(c) & WS_BORDER, 0u) << driver.textOf(c);
    }
}

// At the end the overlay and the menu give back all they hold.
TEST_F(Overlay, ExitReleasesTheBitmapTheContextAndTheMenus) {
    startToSelector();
    driver.clickControl("1");
    driver.wait(kTickAfterScreen);
    const HGDIOBJ own = bitmap();
    const HDC dc = LayoutOverlay.OverlayDC;
    const HMENU popup = OperatorMenu.MenuPopup;
    const HMENU submenu = OperatorMenu.GotoSubmenu;
    toggle();
    choose("Exit program");
    ASSERT_TRUE(driver.exited());
    EXPECT_EQ(sim::FindGdiObject(own), nullptr) << "the bitmap is deleted";
    EXPECT_EQ(sim::FindDc(dc), nullptr) << "the memory context is deleted";
    EXPECT_EQ(sim::FindMenuRecord(popup), nullptr);
    EXPECT_EQ(sim::FindMenuRecord(submenu), nullptr);
    EXPECT_EQ(sim::FindMenuRecord(OperatorMenu.GotoSubmenu), nullptr);
}

}  // namespace
