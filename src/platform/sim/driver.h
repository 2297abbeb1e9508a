// The test driver of the simulated Windows: runs the program's entry as a
// coroutine of its own (coroutine.h), in turns with the test, and acts as participant and
// operator on the virtual clock.
//
// Only one side runs at a time. The program runs until it waits with nothing
// due before the time the test allows; then the test inspects, gives input or
// lets time pass. Input goes in as the system delivers it (mouse and key
// messages to the window under the point or with the focus), so the program's
// own code paths run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coroutine.h"
#include "sim_internal.h"

namespace sim {

class Driver {
  public:
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The system the program will find; set before start().
    SystemFacts& facts() { return Facts(); }

    // Starts the program and runs it until it waits for input.
    void start(void (*entry)());

    // Time.
    uint64_t elapsed() const { return Now(); }
    DWORD tickCount() const { return TickAt(Now()); }
    // Lets the given milliseconds pass; everything due meanwhile happens.
    void wait(uint32_t milliseconds);
    // Lets time pass event by event until the condition holds (checked after
    // every moment at which something happened); false if it did not hold
    // within the limit.
    bool waitUntil(const std::function<bool()>& condition, uint32_t limitMilliseconds);
    // Runs until the program ends. A program that waits for input with
    // nothing due is a failure, as is one still running after the limit.
    UINT runUntilExit(uint32_t limitMilliseconds = 4 * 3600 * 1000);
    bool exited() const { return finished_; }
    UINT exitCode() const { return exitCode_; }

    // Input. Points are screen coordinates.
    void clickAt(POINT point, unsigned modifiers = kNoModifier);
    void click(HWND window, unsigned modifiers = kNoModifier);
    // Clicks the visible control with this window text; a failure if none.
    void clickControl(const std::string& text);
    void rightClickAt(POINT point);
    // Types characters into the window with the focus (the main window when
    // none has it): letters, digits, space and backspace ('\b').
    void type(const std::string& text);
    // Presses and releases one key. With a message box open, space and
    // return press its OK button.
    void pressKey(int virtualKey, unsigned modifiers = kNoModifier);
    // Runs an action on the program's thread, as if the system did it (for
    // example a message the system sends), then lets the program settle.
    void onProgramThread(const std::function<void()>& action);

    // Inspection.
    HWND mainWindow() const;
    std::vector<HWND> controls() const;               // live children of the main window
    HWND findControl(const std::string& text) const;  // a live child with this text, or null
    std::string textOf(HWND window) const;
    RECT rectOf(HWND window) const;  // screen coordinates
    bool isVisible(HWND window) const;
    HWND focus() const;
    const MessageBoxRecord* openBox() const { return OpenMessageBox(); }
    void dismissBox();
    const std::vector<MessageBoxRecord>& boxes() const { return MessageBoxes(); }

    // The folder chooser: answers the open one with a folder (an absolute
    // path), or cancels it; a failure if none is open.
    void chooseFolder(const std::string& folder);
    void cancelFolderChooser();
    const FolderChooserRecord* openFolderChooser() const { return OpenFolderChooser(); }
    const std::vector<FolderChooserRecord>& folderChoosers() const { return FolderChoosers(); }

    // Popup menus, as the operator uses them: a right click opens one; then
    // the test opens submenus, chooses an item (a grey one cannot be chosen)
    // or cancels, all by the items' texts. Other input is refused meanwhile.
    struct MenuItem {
        std::string text;
        UINT id = 0;  // 0 for separators and items that open a submenu
        bool grey = false;
        bool checked = false;
        bool radio = false;
        bool menuBreak = false;  // starts a new column
        bool separator = false;
        HMENU submenu = nullptr;
    };
    bool menuOpen() const { return OpenPopupMenu() != nullptr; }
    const std::vector<PopupMenuRecord>& popupMenus() const { return PopupMenus(); }
    // The items of the menu opened last: the popup or its deepest open submenu.
    std::vector<MenuItem> menuItems() const;
    static std::vector<MenuItem> menuItemsOf(HMENU menu);
    void openSubmenu(const std::string& text);
    void chooseMenuItem(const std::string& text);
    void cancelMenu();

    // Files. The program's current directory is simulated: a fresh empty
    // folder of the driver's own unless the test sets one before start(), so
    // that runs in parallel never share a file. The other calls provoke the
    // faults of a lab PC.
    void setCurrentDirectory(const std::string& folder);
    std::string currentDirectory() const { return CurrentDirectory(); }
    // Another program opens the file (creating it if missing) and shares nothing.
    void holdFileOpen(const std::string& path);
    // Another program (a virus scanner, a sync client) reads the file, sharing
    // only reading: it can be read beside it but neither deleted nor moved.
    // The hold ends after `milliseconds` of virtual time (0: not by itself).
    void holdFileForReading(const std::string& path, uint32_t milliseconds = 0);
    void releaseFile(const std::string& path);
    // The folder takes only this many more bytes, as a nearly full disk.
    void limitFreeSpace(const std::string& folder, uint64_t bytes);
    // CloseHandle of a file in the folder fails with this error.
    void failCloseIn(const std::string& folder, DWORD error);
    // The folder's volume replaces a file by deleting it and then renaming the
    // new one (FAT, exFAT): a crash between the two leaves only the new one.
    void replaceByDeleteAndRenameIn(const std::string& folder);
    // No file of the folder can be opened for writing.
    void makeFolderReadOnly(const std::string& folder);
    // Each flush of a file in the folder takes this long (a slow USB stick, a
    // network share, a virus scanner), on the thread that flushes.
    void slowFlushesIn(const std::string& folder, uint32_t milliseconds);

  private:
    friend void DriverIdle();
    static void RunProgram(void* driver);
    void resume();
    void idleOnProgramThread();
    void giveTurnToTest();

    bool started_ = false;
    bool finished_ = false;
    bool abandon_ = false;
    bool untilExit_ = false;
    UINT exitCode_ = 0;
    uint64_t target_ = 0;
    std::string failure_;
    std::function<void()> pendingAction_;
    std::string ownFolder_;  // the default current directory, removed at the end
    void (*entry_)() = nullptr;
    Coroutine test_;                      // where the test goes on when the program waits
    std::unique_ptr<Coroutine> program_;  // the program's own thread
};

}  // namespace sim
