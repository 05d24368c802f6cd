#include "persistence/data_folder_windows.h"

#include <windows.h>

#include "persistence/data_folder.h"

std::wstring ProgramFilePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

namespace {

// The program's folder in UTF-8 (SDL opens files by UTF-8 names), with a
// slash at its end; empty when Windows cannot say, so that the path is then
// taken relative to the working folder.
std::string FolderOfProgram() {
    std::wstring path = ProgramFilePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return {};
    }
    path.resize(slash + 1);
    const int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string folder(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), folder.data(), size,
                        nullptr, nullptr);
    return folder;
}

}  // namespace

const char* DataFilePath(const char* path) {
    static const std::string folder = FolderOfProgram();
    static std::string found;
    found = folder + path;
    return found.c_str();
}
