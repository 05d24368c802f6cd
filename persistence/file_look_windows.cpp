// The look at a file and the wait bound on Windows.
#include <windows.h>

#include <string>

#include "persistence/file_look.h"

namespace {

std::wstring Wide(const char* path) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), size);
    }
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

// The data files' paths are UTF-8 (the program's folder may have any name),
// which the C library's stat would read in the system's code page.
FileLook LookAtFile(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &info)) {
        return FileLook{false, false, 0};
    }
    const bool regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    return FileLook{true, regular,
                    static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow};
}

bool IsThereButNoFile(const char* path) {
    const FileLook look = LookAtFile(path);
    return look.exists && !look.regular;
}

// Windows has no bound to set: nothing in a folder of files waits as a FIFO
// does on Linux (Windows's pipes live in a namespace of their own, never
// beside the saves or data/), and a regular file's read ends on its own. So a
// bound never runs out.
WaitBound::WaitBound() = default;
WaitBound::~WaitBound() = default;
bool WaitBound::Expired() const {
    return false;
}
