/*
 * Runs a program as a coroutine on a simulated desktop and lets a test operate it with clicks,
 * keys, waits, box answers and menu choices. The input and wait calls follow one path: they queue
 * input or store an answer, set target_, the virtual time the program may reach, and call
 * resume(), which switches to the program. The program comes back through the idle hook: when it
 * has nothing due by target_, idleOnProgramThread() hands the turn to the test. What goes wrong on
 * the program's side is kept in failure_ and thrown by resume() on the test's side. start() must
 * come first, as resume() does nothing without a coroutine.
 */
#include "driver.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "host_files.h"

namespace sim {
namespace {

// The idle hook takes no argument, so DriverIdle() finds its driver here. The pointer must stay
// valid for as long as the hook is set.
Driver* activeDriver = nullptr;

// As much stack as a program's main thread has on Windows and more.
constexpr size_t kProgramStackBytes = 8 * 1024 * 1024;

// Builds the tail of the failure messages, for example: at virtual time 1200 ms; visible controls:
// [button "OK"]. Windows without a parent are left out.
std::string DescribeDesktop() {
    std::ostringstream out;
    out << "at virtual time " << Now() << " ms";
    if (const MessageBoxRecord* box = OpenMessageBox()) {
        out << ", with the message box \"" << box->text << "\" open";
    }
    if (OpenFolderChooser() != nullptr) {
        out << ", with the folder chooser open";
    }
    if (OpenPopupMenu() != nullptr) {
        out << ", with a popup menu open";
    }
    out << "; visible controls:";
    bool any = false;
    for (Window* w : AllWindows()) {
        if (w->parent != nullptr && IsShown(w->handle)) {
            out << " [" << w->className << " \"" << w->text << "\"]";
            any = true;
        }
    }
    if (!any) {
        out << " none";
    }
    return out.str();
}

// Gives the modifier part of a mouse message's wParam; the caller adds the button's own flag.
unsigned MouseKeyFlags(unsigned modifiers) {
    unsigned flags = 0;
    if (modifiers & kControl) {
        flags |= MK_CONTROL;
    }
    if (modifiers & kShift) {
        flags |= MK_SHIFT;
    }
    return flags;
}

// A modal box or the folder chooser takes the input away from the program's
// windows.
bool ModalOpen() {
    return OpenMessageBox() != nullptr || OpenFolderChooser() != nullptr;
}

// An open popup menu holds the mouse and keyboard until the operator chooses
// an item or cancels; a test that means to do that says so.
void RequireNoPopupMenu(const char* input) {
    if (OpenPopupMenu() != nullptr) {
        throw Failure(std::string(input) +
                      " while a popup menu is open: choose an item or cancel it first, " +
                      DescribeDesktop());
    }
}

// Mouse messages carry client coordinates: with the client area's origin at (100, 50), the screen
// point (110, 70) becomes (10, 20).
LPARAM ClientPoint(HWND target, POINT screen) {
    RECT origin = ClientScreenRectOf(target);
    return MAKELPARAM(screen.x - origin.left, screen.y - origin.top);
}

}  // namespace

void DriverIdle() {
    activeDriver->idleOnProgramThread();
}

Driver::Driver() {
    activeDriver = this;
}

Driver::~Driver() {
    // A program that has not ended is suspended in the idle hook with its stack still live.
    // Resuming it with abandon_ set makes the hook throw Abandoned, which unwinds that stack up to
    // RunProgram(), so its local objects are destroyed before the stack is freed.
    if (program_ != nullptr && !finished_) {
        abandon_ = true;
        resume();
    }
    // The hook goes before the pointer, since DriverIdle() uses activeDriver without a check.
    SetIdleHook(nullptr);
    activeDriver = nullptr;
    if (!ownFolder_.empty()) {
        RemoveHostFolderTree(ownFolder_);
    }
}

void Driver::start(void (*entry)()) {
    if (started_) {
        throw Failure("the program runs once per process");
    }
    // Set before anything can fail, so a start that finds no folder cannot be tried again either.
    started_ = true;
    // A directory the test has set already is kept. ownFolder_ then stays empty, and the
    // destructor removes no folder.
    if (Files().currentDirectory.empty()) {
        ownFolder_ = MakeHostTempFolder();
        if (ownFolder_.empty()) {
            throw Failure("no folder for the program's current directory");
        }
        Files().currentDirectory = ownFolder_;
    }
    Process().priorityClass = Facts().priorityClass;
    Process().threadPriority = Facts().threadPriority;
    SetIdleHook(DriverIdle);
    entry_ = entry;
    program_ = std::make_unique<Coroutine>(kProgramStackBytes, RunProgram, this, test_);
    // With the target at the present, the program does what is due now and the turn comes back at
    // its first wait for something later.
    target_ = Now();
    resume();
}

// The program's own thread, from its entry to its end.
void Driver::RunProgram(void* driver) {
    auto* self = static_cast<Driver*>(driver);
    // A coroutine's entry must let no exception out, so the outcome is turned into fields here: an
    // exit code, a failure message, or nothing for an abandoned run.
    try {
        self->entry_();
        // The expected end is a ProcessExit thrown from within the program, so a plain return
        // counts as a failure.
        self->failure_ = "the program's entry returned instead of ending the process";
    } catch (const ProcessExit& exit) {
        self->exitCode_ = exit.code;
    } catch (const Abandoned&) {
    } catch (const std::exception& e) {
        self->failure_ = e.what();
    }
    // From here on resume() must not switch to this coroutine again, as its entry is over.
    self->finished_ = true;
    // The coroutine returns to the test.
}

// Hands the turn to the program and goes on when it is the test's again.
void Driver::resume() {
    // Not started, or a start that failed before the program's thread was made.
    if (program_ == nullptr || finished_) {
        if (!failure_.empty()) {
            throw Failure(failure_);
        }
        // Input and waits after the program's end have no effect, and the clock does not move for
        // them.
        return;
    }
    // Comes back either from giveTurnToTest() or because RunProgram() returned, which continues
    // test_.
    Coroutine::Switch(test_, *program_);
    if (!failure_.empty()) {
        // Cleared before the throw, so the same failure is not reported again by a later call.
        std::string message = failure_;
        failure_.clear();
        throw Failure(message);
    }
}

// Returns only when the test next calls resume().
void Driver::giveTurnToTest() {
    Coroutine::Switch(*program_, test_);
}

// The program waits with nothing due now: let time run up to the test's
// target, then give the test its turn.
void Driver::idleOnProgramThread() {
    // abandon_ stays set, so program code that swallows the exception and waits again gets it
    // anew.
    if (abandon_) {
        throw Abandoned{};
    }
    if (pendingAction_) {
        // Taken out before it runs: the action may itself come to wait and enter this hook again,
        // and would otherwise be started a second time.
        auto action = std::move(pendingAction_);
        pendingAction_ = nullptr;
        action();
        return;
    }
    const uint64_t next = NextDueTime();
    // With the time at 1000, the target at 1050 and something due at 1020, the clock stops at 1020
    // so the program can handle it. What falls due exactly at the target is still handled before
    // the test gets its turn.
    if (next <= target_) {
        AdvanceClockTo(next);
        return;
    }
    // In this mode the turn is not handed back. The throw unwinds the program and so ends it, and
    // the test gets the message through failure_.
    if (untilExit_) {
        // UINT64_MAX means nothing will ever fall due, so a longer limit would not help; the other
        // message is for a program that still has something to wait for.
        if (next == UINT64_MAX) {
            throw Failure("the program waits for input that the test never gives, " +
                          DescribeDesktop());
        }
        throw Failure("the program was still running when the test's time limit ran out, " +
                      DescribeDesktop());
    }
    // If the next due time is 1070 and the target 1050, the clock goes to 1050 and the program
    // looks again at that time. The test's turn comes at the following idle call.
    if (Now() < target_) {
        AdvanceClockTo(target_);
        return;
    }
    giveTurnToTest();
    // The destructor's resume() continues here, so the flag is looked at again before the program
    // can go on.
    if (abandon_) {
        throw Abandoned{};
    }
}

// Work due up to and including the end of the wait is done before this returns.
void Driver::wait(uint32_t milliseconds) {
    target_ = Now() + milliseconds;
    resume();
}

// Tests the condition before any time passes and again after each step, the last time at the
// deadline itself. A limit of 0 therefore means a single look, without a turn for the program.
bool Driver::waitUntil(const std::function<bool()>& condition, uint32_t limitMilliseconds) {
    const uint64_t deadline = Now() + limitMilliseconds;
    while (!condition()) {
        if (finished_ || Now() >= deadline) {
            return false;
        }
        const uint64_t next = NextDueTime();
        // Steps from one due time to the next: at 1000 with a limit of 100, something due at 1016
        // gives a target of 1016, and with nothing due before 1100 the target is 1100.
        target_ = next > deadline ? deadline : next;
        // Something due now or earlier would leave the target in place; at least one millisecond a
        // round keeps the loop moving towards the deadline.
        if (target_ <= Now()) {
            target_ = Now() + 1;
        }
        resume();
    }
    return true;
}

UINT Driver::runUntilExit(uint32_t limitMilliseconds) {
    untilExit_ = true;
    target_ = Now() + limitMilliseconds;
    resume();
    untilExit_ = false;
    // Reached without an end when the program was never started, since resume() then returns at
    // once.
    if (!finished_) {
        throw Failure("the program did not end, " + DescribeDesktop());
    }
    return exitCode_;
}

void Driver::clickAt(POINT point, unsigned modifiers) {
    RequireNoPopupMenu("a click");
    Facts().cursor = point;
    HWND target = WindowAtPoint(point);
    // With no window at the point or a modal open, the cursor has still moved and the program
    // still gets a turn, but no message is queued.
    if (target != nullptr && !ModalOpen()) {
        const unsigned keys = MouseKeyFlags(modifiers);
        // Press and release are both queued before the program runs, so the release is already
        // waiting while the press is handled. MK_LBUTTON is only in the press, as the flags tell
        // what is down after the event.
        QueueInput(target, WM_LBUTTONDOWN, MK_LBUTTON | keys, ClientPoint(target, point),
                   modifiers);
        QueueInput(target, WM_LBUTTONUP, keys, ClientPoint(target, point), modifiers);
    }
    target_ = Now();
    resume();
}

// Clicks the centre: a rectangle from (100, 50) to (180, 74) gives (140, 62). The message goes to
// the window found at that point, which need not be this one.
void Driver::click(HWND window, unsigned modifiers) {
    RECT r = rectOf(window);
    clickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, modifiers);
}

void Driver::clickControl(const std::string& text) {
    for (HWND control : controls()) {
        // The text must match exactly; a hidden control with the same text is passed over.
        if (textOf(control) == text && isVisible(control)) {
            click(control);
            return;
        }
    }
    throw Failure("no visible control \"" + text + "\" to click, " + DescribeDesktop());
}

void Driver::rightClickAt(POINT point) {
    RequireNoPopupMenu("a right click");
    Facts().cursor = point;
    HWND target = WindowAtPoint(point);
    if (target != nullptr && !ModalOpen()) {
        QueueInput(target, WM_RBUTTONDOWN, MK_RBUTTON, ClientPoint(target, point), 0);
        QueueInput(target, WM_RBUTTONUP, 0, ClientPoint(target, point), 0);
    }
    target_ = Now();
    resume();
}

void Driver::type(const std::string& text) {
    // The program runs after each character, so one that moves the focus decides where the next
    // one goes.
    for (char c : text) {
        unsigned modifiers = kNoModifier;
        int vk = 0;
        if (c >= 'a' && c <= 'z') {
            // Letter keys have the codes of the capitals: 'b' becomes 0x42, and only Shift tells
            // 'B' from it.
            vk = c - 'a' + 'A';
        } else if (c >= 'A' && c <= 'Z') {
            vk = c;
            modifiers = kShift;
        } else if (c >= '0' && c <= '9') {
            vk = c;
        } else if (c == ' ') {
            vk = VK_SPACE;
        } else if (c == '\b') {
            vk = VK_BACK;
        }
        if (vk != 0) {
            pressKey(vk, modifiers);
        } else {
            HWND target = CurrentFocus() != nullptr ? CurrentFocus() : mainWindow();
            // Other characters have no fixed key across keyboard layouts, so they go in as
            // characters. The cast through unsigned char keeps a byte such as 0xE9 from being
            // sign-extended.
            QueueInput(target, WM_CHAR, static_cast<unsigned char>(c), 1, kNoModifier);
            target_ = Now();
            resume();
        }
    }
}

void Driver::pressKey(int virtualKey, unsigned modifiers) {
    RequireNoPopupMenu("a key press");
    if (OpenMessageBox() != nullptr) {
        // Space and Enter answer an open box with IDOK; other keys are swallowed without giving
        // the program a turn.
        if (virtualKey == VK_SPACE || virtualKey == VK_RETURN) {
            dismissBox();
        }
        return;
    }
    if (OpenFolderChooser() != nullptr) {
        return;
    }
    HWND target = CurrentFocus() != nullptr ? CurrentFocus() : mainWindow();
    if (target != nullptr) {
        QueueInput(target, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1, modifiers);
        // The key-up's lParam holds a repeat count of 1, with bits 30 and 31 set: the key was down
        // before and is now released.
        QueueInput(target, WM_KEYUP, static_cast<WPARAM>(virtualKey),
                   static_cast<LPARAM>(0xC0000001u), modifiers);
    }
    target_ = Now();
    resume();
}

// The action runs inside the program's turn, at its next idle call, and the program then goes on
// until it waits again. An exception from the action ends the program like one of its own.
void Driver::onProgramThread(const std::function<void()>& action) {
    pendingAction_ = action;
    target_ = Now();
    resume();
}

void Driver::dismissBox() {
    if (OpenMessageBox() == nullptr) {
        throw Failure("no message box is open, " + DescribeDesktop());
    }
    CloseMessageBox(IDOK);
    target_ = Now();
    resume();
}

void Driver::chooseFolder(const std::string& folder) {
    if (OpenFolderChooser() == nullptr) {
        throw Failure("no folder chooser is open, " + DescribeDesktop());
    }
    AnswerFolderChooser(folder);
    target_ = Now();
    resume();
}

void Driver::cancelFolderChooser() {
    if (OpenFolderChooser() == nullptr) {
        throw Failure("no folder chooser is open, " + DescribeDesktop());
    }
    CancelFolderChooser();
    target_ = Now();
    resume();
}

void Driver::setCurrentDirectory(const std::string& folder) {
    Files().currentDirectory = ResolvePath(folder);
}

void Driver::holdFileOpen(const std::string& path) {
    const std::string absolute = ResolvePath(path);
    // Append mode creates a missing file and leaves an existing one's content alone. The real file
    // is closed at once; the hold is just the entry in the simulated file state.
    if (FILE* file = std::fopen(absolute.c_str(), "ab")) {
        std::fclose(file);
    }
    Files().heldByOthers.push_back(absolute);
}

void Driver::holdFileForReading(const std::string& path, uint32_t milliseconds) {
    FileSystemState::ReadHold hold;
    // A length of 0 is stored as 0 and not as the present time, to mark a hold without an end; 200
    // at time 1000 gives 1200. A new hold on the same path replaces the old one.
    hold.until = milliseconds == 0 ? 0 : Now() + milliseconds;
    Files().readByOthers[ResolvePath(path)] = hold;
}

void Driver::releaseFile(const std::string& path) {
    auto& held = Files().heldByOthers;
    // Drops repeated entries too, as holdFileOpen() adds one at each call. Both kinds of hold are
    // lifted.
    held.erase(std::remove(held.begin(), held.end(), ResolvePath(path)), held.end());
    Files().readByOthers.erase(ResolvePath(path));
}

void Driver::slowFlushesIn(const std::string& folder, uint32_t milliseconds) {
    // Keyed by the path as resolved at the time of the call; a second call for the same folder
    // replaces the figure. Takes effect without a turn for the program.
    Files().flushMilliseconds[ResolvePath(folder)] = milliseconds;
}

void Driver::makeFolderReadOnly(const std::string& folder) {
    Files().readOnlyFolders.insert(ResolvePath(folder));
}

void Driver::replaceByDeleteAndRenameIn(const std::string& folder) {
    Files().replaceByDeleteAndRename.insert(ResolvePath(folder));
}

void Driver::limitFreeSpace(const std::string& folder, uint64_t bytes) {
    Files().freeSpace[ResolvePath(folder)] = bytes;
}

void Driver::failCloseIn(const std::string& folder, DWORD error) {
    Files().closeErrors[ResolvePath(folder)] = error;
}

HWND Driver::mainWindow() const {
    for (Window* w : AllWindows()) {
        if (w->parent == nullptr && w->className == "BGWIN") {
            return w->handle;
        }
    }
    return nullptr;
}

std::vector<HWND> Driver::controls() const {
    std::vector<HWND> handles;
    for (Window* w : ChildrenOf(mainWindow())) {
        handles.push_back(w->handle);
    }
    return handles;
}

// Finds hidden controls as well, unlike clickControl(), and gives null if no text matches.
HWND Driver::findControl(const std::string& text) const {
    for (HWND control : controls()) {
        if (textOf(control) == text) {
            return control;
        }
    }
    return nullptr;
}

std::string Driver::textOf(HWND window) const {
    Window* w = FindWindowRecord(window);
    // An unknown window reads the same as one with empty text.
    return w != nullptr ? w->text : std::string();
}

RECT Driver::rectOf(HWND window) const {
    return ScreenRectOf(window);
}

bool Driver::isVisible(HWND window) const {
    return IsShown(window);
}

HWND Driver::focus() const {
    return CurrentFocus();
}

// ---------------------------------------------------------------------------
// Popup menus.

namespace {

// The open popup's items at a level, searched from the deepest open level
// up: the level and position of the first item with this text.
bool FindOpenItem(const std::string& text, size_t* level, size_t* position) {
    const PopupMenuRecord* popup = OpenPopupMenu();
    if (popup == nullptr) {
        return false;
    }
    // The test comes before the decrement, so two levels are visited as 1, then 0, and the
    // unsigned index is not used after wrapping.
    for (size_t l = popup->levels.size(); l-- > 0;) {
        const MenuRecord* menu = FindMenuRecord(popup->levels[l]);
        if (menu == nullptr) {
            continue;
        }
        for (size_t p = 0; p < menu->items.size(); ++p) {
            // Grey items match too; separators do not.
            if (menu->items[p].text == text && !(menu->items[p].flags & MF_SEPARATOR)) {
                *level = l;
                *position = p;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Works for a menu that is not open as well; an unknown handle gives an empty list.
std::vector<Driver::MenuItem> Driver::menuItemsOf(HMENU menu) {
    std::vector<MenuItem> items;
    const MenuRecord* record = FindMenuRecord(menu);
    if (record == nullptr) {
        return items;
    }
    for (const MenuItemRecord& item : record->items) {
        MenuItem view;
        view.text = item.text;
        // An item that opens a submenu reports 0 here and is recognised by its submenu handle.
        view.id = item.submenu != nullptr ? 0 : item.id;
        view.grey = (item.flags & MF_GRAYED) != 0;
        view.checked = (item.flags & MF_CHECKED) != 0;
        view.radio = (item.flags & MFT_RADIOCHECK) != 0;
        view.menuBreak = (item.flags & MF_MENUBREAK) != 0;
        view.separator = (item.flags & MF_SEPARATOR) != 0;
        view.submenu = item.submenu;
        items.push_back(view);
    }
    return items;
}

std::vector<Driver::MenuItem> Driver::menuItems() const {
    const PopupMenuRecord* popup = OpenPopupMenu();
    if (popup == nullptr) {
        throw Failure("no popup menu is open, " + DescribeDesktop());
    }
    // Only the deepest open level is listed, whereas FindOpenItem() goes on to the levels above
    // it.
    return menuItemsOf(popup->levels.back());
}

void Driver::openSubmenu(const std::string& text) {
    size_t level = 0;
    size_t position = 0;
    if (!FindOpenItem(text, &level, &position)) {
        throw Failure("no item \"" + text + "\" in the open popup menu, " + DescribeDesktop());
    }
    // The item is looked up in the test's turn, so a wrong text fails there and leaves the program
    // running; only the opening itself happens in the program's turn.
    onProgramThread([level, position] { OpenSubmenuOfItem(level, position); });
}

void Driver::chooseMenuItem(const std::string& text) {
    size_t level = 0;
    size_t position = 0;
    if (!FindOpenItem(text, &level, &position)) {
        throw Failure("no item \"" + text + "\" in the open popup menu, " + DescribeDesktop());
    }
    onProgramThread([level, position] { ChooseMenuItem(level, position); });
}

void Driver::cancelMenu() {
    if (OpenPopupMenu() == nullptr) {
        throw Failure("no popup menu is open, " + DescribeDesktop());
    }
    onProgramThread([] { CancelPopupMenu(); });
}

}  // namespace sim
