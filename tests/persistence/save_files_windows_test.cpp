// The save files' promises on Windows's own calls (file_calls_windows.cpp),
// where the C library's would break them: a rename onto an existing or open
// file, text-mode bytes, a stat without inodes, locks and two copies at once.
// Other copies of the game are this program started again as a helper
// (TALVEN_HELPER names what it does), so that locks belong to another process.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "model/board_rules.h"
#include "persistence/file_calls.h"
#include "persistence/file_look.h"
#include "persistence/save_files.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A record in progress whose image holds the bytes a text-mode stream
// changes: LF (written as CR LF), CR LF (read as LF) and Ctrl-Z (read as the
// end of the file).
GameRecord RecordWithByte(std::uint8_t byte) {
    GameRecord record{};
    std::srand(7);
    NewGame(record);
    record.score = byte | byte << 8 | byte << 16;
    record.bestScore = 0x0a0d1a0a;
    return record;
}

// --- helpers: this program started again as another copy of the game

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Starts this program with TALVEN_HELPER=what (and TALVEN_HELPER_ARG=arg)
// running only the helper test; its process handle.
HANDLE StartHelper(const char* what, const std::string& arg = "") {
    SetEnvironmentVariableA("TALVEN_HELPER", what);
    SetEnvironmentVariableA("TALVEN_HELPER_ARG", arg.c_str());
    std::wstring command = L"\"" + ProgramPath() + L"\" --gtest_filter=Helper.Run";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &start, &started);
    SetEnvironmentVariableA("TALVEN_HELPER", nullptr);
    SetEnvironmentVariableA("TALVEN_HELPER_ARG", nullptr);
    if (!ok) {
        ADD_FAILURE() << "cannot start a helper: error " << GetLastError();
        return nullptr;
    }
    CloseHandle(started.hThread);
    return started.hProcess;
}

DWORD WaitForHelper(HANDLE helper) {
    if (helper == nullptr) {
        return 1;
    }
    WaitForSingleObject(helper, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(helper, &status);
    CloseHandle(helper);
    return status;
}

// Waits, without a verdict on time, until the file exists.
void AwaitFile(const char* path) {
    while (!fs::exists(path)) {
        Sleep(5);
    }
}

constexpr const char* HELD = "helper-holds-it";
constexpr const char* RELEASE = "helper-may-go";

// A helper that holds the lock of the saves (or a scratch file's own lock)
// until RELEASE appears, as another copy in the middle of a save does.
void HoldLockOf(const char* path, bool create) {
    const int fd = create ? OpenLockFile(path) : OpenExistingFile(path);
    if (fd < 0 || !LockAtOnce(fd)) {
        std::exit(3);
    }
    WriteFileBytes(HELD, "");
    AwaitFile(RELEASE);
    std::exit(0);
}

// A helper that saves bests and autosaves as a copy of the game does.
void SaveMany(int first) {
    for (int i = 0; i < 20; ++i) {
        GameRecord record = RecordWithByte(static_cast<std::uint8_t>(first + i));
        record.bestScore = first + i * 10;
        SaveBestScore(record);
        SaveAutosave(record);
    }
    FinishPendingBestScore();
    std::exit(0);
}

class WindowsSaves : public ::testing::Test {
protected:
    ScratchDir dir;
};

// A save replaces the file before it, bytes exact, and leaves no scratch
// file and no lock behind.
TEST_F(WindowsSaves, AutosaveReplacesTheFileBeforeItBytesExact) {
    for (const std::uint8_t byte : {0x0a, 0x0d, 0x1a, 0x00, 0xff}) {
        const GameRecord record = RecordWithByte(byte);
        SaveAutosave(record);
        EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), ImageBytes(record)) << "byte " << int{byte};
        GameRecord loaded{};
        ASSERT_TRUE(LoadAutosave(loaded)) << "byte " << int{byte};
        EXPECT_EQ(ImageBytes(loaded), ImageBytes(record)) << "byte " << int{byte};
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{AUTOSAVE_FILE});
}

TEST_F(WindowsSaves, ABestIsWrittenOverALowerOneAndNeverOverAHigherOne) {
    struct Case {
        std::int32_t best;
        std::int32_t expected;
    };
    // 0x0a0a, 0x1a1a: bytes a text-mode stream would change.
    const Case cases[] = {
        {500, 500}, {400, 500}, {0x0a0a, 0x0a0a}, {0x1a1a, 0x1a1a}, {600, 0x1a1a}};
    for (const Case& c : cases) {
        GameRecord record{};
        record.bestScore = c.best;
        SaveBestScore(record);
        EXPECT_FALSE(HasPendingBestScore()) << c.best;
        EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(c.expected)) << c.best;
        GameRecord loaded{};
        LoadBestScore(loaded);
        EXPECT_EQ(loaded.bestScore, c.expected) << c.best;
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{HISCORE_FILE});
}

// A save that meets its file held open by a reader that does not let go
// (where Windows cannot rename over a file in use, as under Wine) leaves the
// old file whole and nothing behind; once the reader has gone, the next save
// replaces it.
TEST_F(WindowsSaves, AFileHeldOpenStaysWholeAndIsReplacedOnceFree) {
    const GameRecord first = RecordWithByte(1);
    SaveAutosave(first);
    GameRecord best{};
    best.bestScore = 100;
    SaveBestScore(best);
    std::FILE* autosave = OpenReadStream(AUTOSAVE_FILE);
    std::FILE* hiscore = OpenReadStream(HISCORE_FILE);
    ASSERT_NE(autosave, nullptr);
    ASSERT_NE(hiscore, nullptr);
    const GameRecord next = RecordWithByte(2);
    SaveAutosave(next);
    best.bestScore = 200;
    SaveBestScore(best);
    const std::string autosaveWhileOpen = ReadFileBytes(AUTOSAVE_FILE);
    const std::string hiscoreWhileOpen = ReadFileBytes(HISCORE_FILE);
    EXPECT_TRUE(autosaveWhileOpen == ImageBytes(first) || autosaveWhileOpen == ImageBytes(next));
    EXPECT_TRUE(hiscoreWhileOpen == HiscoreBytes(100) || hiscoreWhileOpen == HiscoreBytes(200));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{AUTOSAVE_FILE, HISCORE_FILE}));
    std::fclose(autosave);
    std::fclose(hiscore);
    const GameRecord last = RecordWithByte(3);
    SaveAutosave(last);
    best.bestScore = 300;
    SaveBestScore(best);
    EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), ImageBytes(last));
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(300));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{AUTOSAVE_FILE, HISCORE_FILE}));
}

// The version check of a best (the file read must still be the file on
// disk) rests on the file index: a replacement with the same bytes, size and
// time is another version; the same file seen by name and by handle is one.
TEST_F(WindowsSaves, AReplacedFileIsAnotherVersionEvenWithTheSameBytes) {
    WriteFileBytes("a", "12345678");
    WriteFileBytes("b", "12345678");
    const FileVersion before = VersionOfPath("a", true);
    ASSERT_TRUE(before.exists);
    EXPECT_NE(before.index, 0u);
    const int fd = OpenExistingFile("a");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(VersionOfOpenFile(fd).SameFile(before));
    EXPECT_EQ(VersionOfOpenFile(fd), before);
    EXPECT_TRUE(IsStillNamed(fd));
    _close(fd);
    ASSERT_TRUE(RenameOver("b", "a"));
    EXPECT_FALSE(VersionOfPath("a", true).SameFile(before));
    EXPECT_EQ(ReadFileBytes("a"), "12345678");
    EXPECT_FALSE(VersionOfPath("b", true).exists);
}

// A data file in a folder whose name is not in the system's code page (a
// player's own folder may have any name) is looked at by its UTF-8 name, as
// SDL opens it.
TEST_F(WindowsSaves, AFileIsLookedAtByItsUtf8Name) {
    const std::string name = "d\xc3\xa9j\xc3\xa0 \xe2\x9c\x93.bmp";  // "déjà ✓.bmp"
    WriteFileBytes(fs::u8path(name), "twelve bytes");
    const FileLook look = LookAtFile(name.c_str());
    EXPECT_TRUE(look.exists);
    EXPECT_TRUE(look.regular);
    EXPECT_EQ(look.size, 12u);
    fs::create_directory(fs::u8path(name + ".d"));
    EXPECT_TRUE(IsThereButNoFile((name + ".d").c_str()));
    EXPECT_FALSE(LookAtFile("missing").exists);
}

// A best that finds the lock held by another process waits as pending, the
// file untouched, and is written once the lock is free.
TEST_F(WindowsSaves, ABestWaitsForTheLockOfAnotherCopy) {
    GameRecord record{};
    record.bestScore = 100;
    SaveBestScore(record);
    HANDLE helper = StartHelper("hold-lock", SAVE_LOCK_FILE);
    AwaitFile(HELD);
    record.bestScore = 300;
    SaveBestScore(record);
    EXPECT_TRUE(HasPendingBestScore());
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(100));
    GameRecord loaded{};
    LoadBestScore(loaded);
    EXPECT_EQ(loaded.bestScore, 300) << "the pending best counts";
    WriteFileBytes(RELEASE, "");
    EXPECT_EQ(WaitForHelper(helper), 0u);
    WritePendingBestScore();
    EXPECT_FALSE(HasPendingBestScore());
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(300));
}

// A scratch file whose writer is gone is swept; one whose writer still holds
// its lock is left alone.
TEST_F(WindowsSaves, OnlyTheScratchFilesOfEndedSavesAreSwept) {
    const std::string dead = std::string(AUTOSAVE_FILE) + ".00000000000000aa.tmp";
    const std::string alive = std::string(HISCORE_FILE) + ".00000000000000bb.tmp";
    WriteFileBytes(dead, "left over");
    WriteFileBytes(alive, "being written");
    HANDLE helper = StartHelper("hold-scratch", alive);
    AwaitFile(HELD);
    SaveAutosave(RecordWithByte(3));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    WriteFileBytes(RELEASE, "");
    EXPECT_EQ(WaitForHelper(helper), 0u);
    fs::remove(HELD);
    fs::remove(RELEASE);
    SaveAutosave(RecordWithByte(4));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{AUTOSAVE_FILE});
}

// Three copies saving at once: the highest best wins, the autosave is one
// whole image of them, nothing is left behind.
TEST_F(WindowsSaves, CopiesSavingAtOnceKeepTheHighestBestAndLeaveNothing) {
    std::vector<HANDLE> helpers;
    for (const int first : {1000, 2000, 3000}) {
        helpers.push_back(StartHelper("save-many", std::to_string(first)));
    }
    for (HANDLE helper : helpers) {
        EXPECT_EQ(WaitForHelper(helper), 0u);
    }
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(3000 + 19 * 10));
    std::vector<std::string> images;
    for (const int first : {1000, 2000, 3000}) {
        for (int i = 0; i < 20; ++i) {
            GameRecord record = RecordWithByte(static_cast<std::uint8_t>(first + i));
            record.bestScore = first + i * 10;
            images.push_back(ImageBytes(record));
        }
    }
    EXPECT_NE(std::find(images.begin(), images.end(), ReadFileBytes(AUTOSAVE_FILE)), images.end());
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{AUTOSAVE_FILE, HISCORE_FILE}));
}

// What a helper does; skipped in an ordinary run.
TEST(Helper, Run) {
    const char* what = std::getenv("TALVEN_HELPER");
    if (what == nullptr) {
        GTEST_SKIP() << "runs only as another copy, started by the tests above";
    }
    const std::string arg =
        std::getenv("TALVEN_HELPER_ARG") ? std::getenv("TALVEN_HELPER_ARG") : "";
    const std::string role = what;
    if (role == "hold-lock") {
        HoldLockOf(arg.c_str(), true);
    } else if (role == "hold-scratch") {
        HoldLockOf(arg.c_str(), false);
    } else if (role == "save-many") {
        SaveMany(std::stoi(arg));
    }
    std::exit(2);
}

}  // namespace
