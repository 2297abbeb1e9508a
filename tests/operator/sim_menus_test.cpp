// The simulated Windows' menus and off-screen drawing, called directly: the
// documented rules the operator tools rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_internal.h"

namespace {

// The popup as the operator tools build it: "Layout", a separator, "Goto ..."
// opening a submenu of three items, a separator, "Exit program".
struct Popup {
    HMENU popup = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    // The submenu is filled first and then hung into the popup under its handle, which takes the
    // place of an id. The two inserts at position 0 run from back to front: the separator goes in
    // first, and "Layout" then lands before it.
    Popup() {
        AppendMenuA(sub, MF_STRING, 65436, "a");
        AppendMenuA(sub, MF_STRING, 65437, "b");
        AppendMenuA(sub, MF_STRING | MF_MENUBREAK, 65438, "c");
        AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Goto ...");
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(popup, MF_STRING, 1, "Exit program");
        InsertMenuA(popup, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, 2, "Layout");
    }
    // With MF_POPUP the item is identified by its submenu's handle, so this is the id to look it
    // up by.
    UINT subId() const { return static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub)); }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const sim::MenuItemRecord& item : sim::FindMenuRecord(popup)->items) {
            t.push_back(item.flags & MF_SEPARATOR ? "-" : item.text);
        }
        return t;
    }
};

TEST(SimMenus, InsertByPositionPutsItemsBeforeThePosition) {
    Popup p;
    EXPECT_EQ(p.texts(),
              (std::vector<std::string>{"Layout", "-", "Goto ...", "-", "Exit program"}));
    EXPECT_EQ(GetMenuItemCount(p.popup), 5);
}

TEST(SimMenus, StatesByCommandAndByPosition) {
    Popup p;
    struct Row {
        UINT position;
        UINT flags;
        UINT state;
    };
    // The first number is an id or a position, depending on the flag beside it. The submenu has
    // three items, so its state is 0x300 | 0x10 = 0x310. Five items give the positions 0 to 4, so
    // 5 finds nothing.
    const std::vector<Row> rows = {
        {2, MF_BYCOMMAND, 0},                             // "Layout"
        {1, MF_BYPOSITION, MF_SEPARATOR},                 // the separator under it
        {p.subId(), MF_BYCOMMAND, (3u << 8) | MF_POPUP},  // submenu: count in the high byte
        {65438, MF_BYCOMMAND, MF_MENUBREAK},              // found through the submenu
        {99, MF_BYCOMMAND, 0xFFFFFFFF},                   // no such item
        {5, MF_BYPOSITION, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GetMenuState(p.popup, row.position, row.flags), row.state) << row.position;
    }
}

TEST(SimMenus, CheckMenuItemReturnsThePreviousState) {
    Popup p;
    EXPECT_EQ(CheckMenuItem(p.popup, 2, MF_BYCOMMAND | MF_CHECKED),
              static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(p.popup, 2, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(p.popup, 2, MF_BYCOMMAND | MF_UNCHECKED),
              static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(p.popup, 7, MF_BYCOMMAND), 0xFFFFFFFFu);
}

TEST(SimMenus, RadioMarkMovesWithinTheGroup) {
    Popup p;
    struct Row {
        UINT check;
        BOOL result;
        std::vector<UINT> states;
    };
    const UINT mark = MF_CHECKED | MFT_RADIOCHECK;
    // The rows run in turn on the same menu, so the second and third also check that the mark of
    // the row before is gone. The third item's MF_MENUBREAK must survive each change.
    const std::vector<Row> rows = {
        {65437, TRUE, {0, mark, MF_MENUBREAK}},
        {65438, TRUE, {0, 0, MF_MENUBREAK | mark}},
        {65435, FALSE, {0, 0, MF_MENUBREAK}},  // outside the group: all cleared
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.check);
        EXPECT_EQ(CheckMenuRadioItem(p.sub, 65436, 65438, row.check, MF_BYCOMMAND), row.result);
        for (UINT i = 0; i < 3; ++i) {
            EXPECT_EQ(GetMenuState(p.sub, 65436 + i, MF_BYCOMMAND), row.states[i]) << i;
        }
    }
}

TEST(SimMenus, ModifyingThePopupItemDestroysItsOldSubmenu) {
    Popup p;
    HMENU fresh = CreatePopupMenu();
    // The old handle still finds the item here; afterwards the item answers to the new one, so the
    // checks below go by position 2. The new submenu is empty, so its count adds nothing to the
    // state.
    EXPECT_TRUE(ModifyMenuA(p.popup, p.subId(), MF_BYCOMMAND | MF_POPUP | MF_GRAYED,
                            reinterpret_cast<UINT_PTR>(fresh), "Goto ..."));
    EXPECT_EQ(sim::FindMenuRecord(p.sub), nullptr);
    EXPECT_EQ(GetMenuState(p.popup, 2, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | MF_GRAYED));
    EXPECT_EQ(sim::FindMenuRecord(p.popup)->items[2].submenu, fresh);
}

TEST(SimMenus, DeleteByCommandZeroTakesTheFirstSeparatorAndDestroyTakesSubmenus) {
    Popup p;
    EXPECT_TRUE(DeleteMenu(p.popup, 2, MF_BYCOMMAND));
    // Separators have the id 0. With "Layout" gone, the search from the top first meets the
    // separator that stood under it, and the second one stays.
    EXPECT_TRUE(DeleteMenu(p.popup, 0, MF_BYCOMMAND));
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"Goto ...", "-", "Exit program"}));
    EXPECT_TRUE(DestroyMenu(p.popup));
    EXPECT_EQ(sim::FindMenuRecord(p.sub), nullptr);
    EXPECT_FALSE(DestroyMenu(p.popup));
    EXPECT_EQ(GetMenuItemCount(p.popup), -1);
}

TEST(SimOffscreen, CompatibleBitmapsTakeTheirContextsFormat) {
    HDC window = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(window);
    // A new memory context holds a one-pixel monochrome bitmap, so a bitmap made compatible with
    // it before anything else is selected is monochrome too; a colour bitmap has to be made from
    // the screen's context.
    HBITMAP fromMemory = CreateCompatibleBitmap(memory, 10, 10);
    HBITMAP fromWindow = CreateCompatibleBitmap(window, 10, 10);
    EXPECT_TRUE(sim::IsMonochromeBitmap(fromMemory));
    EXPECT_FALSE(sim::IsMonochromeBitmap(fromWindow));

    // The former bitmap is kept, because it has to go back into the context before fromWindow can
    // be deleted.
    HGDIOBJ first = SelectObject(memory, fromWindow);
    EXPECT_FALSE(DeleteObject(fromWindow)) << "held by the context";
    const RECT all = {0, 0, 10, 10};
    FillRect(memory, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    HPEN pen = CreatePen(PS_SOLID, 0, 0xC08080);
    HGDIOBJ oldPen = SelectObject(memory, pen);
    MoveToEx(memory, 2, 1, nullptr);
    // Drawn from (2, 1) towards (2, 5), which paints y 1 to 4.
    LineTo(memory, 2, 5);
    SelectObject(memory, oldPen);
    EXPECT_TRUE(DeleteObject(pen));
    struct Pixel {
        int x;
        int y;
        COLORREF color;
    };
    // Columns run from 0 to 9, so x = 10 lies outside the bitmap and gives 0xFFFFFFFF instead of a
    // colour.
    for (const Pixel& p :
         std::vector<Pixel>{{2, 1, 0xC08080},
                            {2, 4, 0xC08080},
                            {2, 5, RGB(240, 240, 240)},  // the end point is left out
                            {3, 2, RGB(240, 240, 240)},
                            {10, 2, 0xFFFFFFFF}}) {
        EXPECT_EQ(sim::PixelOf(fromWindow, p.x, p.y), p.color) << p.x << "," << p.y;
    }
    SelectObject(memory, first);
    EXPECT_TRUE(DeleteObject(fromWindow));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(sim::FindDc(memory), nullptr);
}

}  // namespace
