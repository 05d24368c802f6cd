// talven.exe: on Windows the program is its own launcher. Started by the
// player (from any folder), it does what the Linux launcher does for the
// game (packaging/talven.in, packaging/game_runner.sh) and then starts itself
// again as the game:
//  - the player's folder is %APPDATA%\TALVEN, created on first use; the game
//    runs in it, so its two save files are written there, and finds data/
//    beside the program (persistence/data_folder_windows.cpp);
//  - the window is scaled 3x with crisp pixels and game pads report the one
//    standard layout; the game paces itself sparingly and deals a fresh board
//    at every start, unless the player set those variables;
//  - without an audio output device the game plays with SDL's silent audio
//    driver, and a game that cannot open an audio device all the same is
//    started again with it;
//  - a game that cannot start at all is explained in one message box, in the
//    Linux launcher's words, never by a silent exit.
// The game itself, started with TALVEN_LAUNCHED=1 in its environment, is the
// same program as on Linux: RunProgram, with its statuses.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <mmsystem.h>
#include <shlobj.h>

#include <string>

#include "flow/entry.h"
#include "persistence/data_folder_windows.h"

namespace {

constexpr const wchar_t* TITLE = L"TALVEN";
constexpr const wchar_t* GAME_ROLE = L"TALVEN_LAUNCHED";
constexpr const wchar_t* SAVES_FOLDER = L"TALVEN";

// Set unless the player set them (even to nothing), as the Linux launcher's
// ${NAME-default}, or ${NAME:-default} where a player's empty value means
// nothing to SDL.
struct Default {
    const wchar_t* name;
    const wchar_t* value;
    bool keepEmpty;
};
constexpr Default DEFAULTS[] = {
    {L"SDL12COMPAT_WINDOW_SCALING", L"3", false},
    {L"SDL12COMPAT_SCALE_METHOD", L"nearest", false},
    {L"SDL12COMPAT_SYNC_TO_VBLANK", L"1", false},
    {L"SDL12COMPAT_USE_GAME_CONTROLLERS", L"1", false},
    {L"TALVEN_PACING", L"efficient", true},
    {L"TALVEN_SEED", L"random", true},
};

// The exit statuses as Windows reports them (a DWORD of main's int).
constexpr DWORD EXIT_NO_VIDEO = static_cast<DWORD>(STATUS_NO_VIDEO);
constexpr DWORD EXIT_NO_INPUT = static_cast<DWORD>(STATUS_NO_INPUT);
constexpr DWORD EXIT_NO_SOUND = static_cast<DWORD>(STATUS_NO_SOUND);
constexpr DWORD EXIT_NOT_STARTED = 0xffffff00;  // CreateProcess itself failed

// Why the game could not be started, for the message.
DWORD startError = ERROR_SUCCESS;

bool IsSet(const wchar_t* name) {
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableW(name, nullptr, 0) > 0 ||
           GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::wstring Variable(const wchar_t* name) {
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(name, value, 256);
    return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

void SetDefaults() {
    for (const Default& setting : DEFAULTS) {
        if (!(setting.keepEmpty ? IsSet(setting.name) : !Variable(setting.name).empty())) {
            SetEnvironmentVariableW(setting.name, setting.value);
        }
    }
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Without any audio output device the game starts with SDL's silent driver
// at once, rather than opening its window, failing and starting again;
// unless the player named a driver.
void UseSilenceWithoutDevice() {
    if (Variable(L"SDL_AUDIODRIVER").empty() && waveOutGetNumDevs() == 0) {
        SetEnvironmentVariableW(L"SDL_AUDIODRIVER", L"dummy");
    }
}

// %APPDATA%\TALVEN, created when missing; empty when there is none.
std::wstring SavesFolder(std::wstring& appData) {
    PWSTR roaming = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming) != S_OK) {
        CoTaskMemFree(roaming);
        return {};
    }
    appData = roaming;
    CoTaskMemFree(roaming);
    const std::wstring folder = appData + L"\\" + SAVES_FOLDER;
    if (!CreateDirectoryW(folder.c_str(), nullptr) && !IsFolder(folder)) {
        return {};
    }
    return folder;
}

void Say(const std::wstring& text) {
    MessageBoxW(nullptr, (L"talven: " + text).c_str(), TITLE, MB_OK | MB_ICONERROR);
}

// Runs the program again as the game in `folder`; its exit status.
DWORD RunGame(const std::wstring& program, const std::wstring& folder) {
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION game{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &start, &game)) {
        startError = GetLastError();
        return EXIT_NOT_STARTED;
    }
    CloseHandle(game.hThread);
    WaitForSingleObject(game.hProcess, INFINITE);
    DWORD status = EXIT_NOT_STARTED;
    GetExitCodeProcess(game.hProcess, &status);
    CloseHandle(game.hProcess);
    return status;
}

bool SoundDriverNamed() {
    const std::wstring driver = Variable(L"SDL_AUDIODRIVER");
    return !driver.empty() && driver != L"dummy";
}

void Explain(DWORD status, const std::wstring& data) {
    switch (status) {
        case 0:
            return;
        case EXIT_NO_VIDEO:
            Say(L"the game could not start its video or load a picture from " + data + L".");
            return;
        case EXIT_NO_INPUT:
            Say(L"the game could not open the game pad or joystick.");
            return;
        case EXIT_NO_SOUND:
            Say(Variable(L"SDL_AUDIODRIVER") == L"dummy"
                    ? L"the game could not open an audio device, not even SDL's silent one."
                    : L"the game could not open an audio device.");
            return;
        case EXIT_NOT_STARTED:
            Say(L"the game program could not be started: error " + std::to_wstring(startError) +
                L".");
            return;
        default:
            Say(L"the game ended with status " + std::to_wstring(static_cast<int>(status)) + L".");
    }
}

int Launch() {
    const std::wstring program = ProgramFilePath();
    if (program.empty()) {
        Say(L"cannot find the folder of the game program.");
        return 1;
    }
    const std::wstring data = FolderOf(program) + L"\\data";
    if (!IsFolder(data)) {
        Say(L"the game's pictures and sounds are missing: there is no folder " + data + L".");
        return 1;
    }
    std::wstring appData;
    const std::wstring folder = SavesFolder(appData);
    if (folder.empty()) {
        Say(appData.empty()
                ? L"there is no application data folder for the saves."
                : L"cannot create " + appData + L"\\" + SAVES_FOLDER + L" for the saves.");
        return 1;
    }
    SetDefaults();
    UseSilenceWithoutDevice();
    SetEnvironmentVariableW(GAME_ROLE, L"1");
    DWORD status = RunGame(program, folder);
    if (status == EXIT_NO_SOUND && Variable(L"SDL_AUDIODRIVER") != L"dummy") {
        SetEnvironmentVariableW(L"SDL_AUDIODRIVER", L"dummy");
        status = RunGame(program, folder);
    } else if (status == EXIT_NO_VIDEO && SoundDriverNamed()) {
        SetEnvironmentVariableW(L"SDL_AUDIODRIVER", L"dummy");
        status = RunGame(program, folder);
    }
    Explain(status, data);
    return static_cast<int>(status);
}

}  // namespace

int main() {
    if (IsSet(GAME_ROLE)) {
        SetEnvironmentVariableW(GAME_ROLE, nullptr);  // nothing the game starts inherits it
        static GameRecord record{};
        return RunProgram(record);
    }
    return Launch();
}
