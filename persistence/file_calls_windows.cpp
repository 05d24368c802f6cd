// The save files' calls on Windows, each with what Windows has for the Linux
// call: the C library's rename fails onto an existing file (EEXIST) and on
// an open one (EACCES); its opens are text unless told, and refuse to let an
// open file be renamed or removed; its stat gives no inode. So every open is
// a CreateFileW that shares reading, writing and deletion, wrapped in a
// binary C descriptor; renames replace; the identity is the volume's serial
// number and the file index; the lock is a byte-range lock on one byte far
// past any content (Windows's locks bar reads and writes of the bytes they
// cover), which Windows drops when its holder closes the file or ends.
#include <windows.h>

#include "persistence/file_calls.h"
// After windows.h, which it needs.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// The byte a lock covers: far past any save's content, so that locking it
// never bars the reads of a file's bytes.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7fff0000;
// How long a rename onto a file in use is tried: 10 times, 2 ms apart.
constexpr int RENAME_ATTEMPTS = 10;
constexpr DWORD RENAME_PAUSE_MS = 2;

std::wstring Wide(const char* path) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_LOCK_VIOLATION:
        case ERROR_SHARING_VIOLATION:
            return EWOULDBLOCK;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        default:
            return EIO;
    }
}

// A file opened with every sharing mode, not inherited and, unless links are
// to be followed, never through a reparse point (link or junction) at its
// last step; -1 with errno set.
int OpenShared(const char* path, DWORD access, DWORD disposition, int flags,
               bool followLinks = false) {
    SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
    const DWORD links = followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle = CreateFileW(
        Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &notInherited, disposition, FILE_ATTRIBUTE_NORMAL | links, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::int64_t Nanoseconds(const LARGE_INTEGER& time) {
    return time.QuadPart * 100;
}

FileVersion VersionOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        return {};
    }
    return {true,
            info.dwVolumeSerialNumber,
            static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
            static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
            Nanoseconds(times.LastWriteTime),
            Nanoseconds(times.ChangeTime)};
}

// FileRenameInfoEx, which mingw-w64's headers name only for a later
// _WIN32_WINNT than the one it builds for.
constexpr auto RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The rename as the system call makes it: the target's full name in the
// system's own form (\\??\\C:\\...).
bool RenameWithPosixSemantics(const std::wstring& from, const std::wstring& to) {
    const DWORD length = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return false;
    }
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(to.c_str(), length, full.data(), nullptr));
    full.insert(0, L"\\??\\");
    const std::size_t size =
        offsetof(FILE_RENAME_INFO, FileName) + (full.size() + 1) * sizeof(WCHAR);
    std::vector<unsigned char> buffer(size);
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(full.size() * sizeof(WCHAR));
    std::copy(full.begin(), full.end(), rename->FileName);
    const HANDLE file = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool renamed =
        SetFileInformationByHandle(file, RENAME_INFO_EX, rename, static_cast<DWORD>(size)) != 0;
    CloseHandle(file);
    return renamed;
}

}  // namespace

int OpenNewFile(const char* path) {
    return OpenShared(path, GENERIC_WRITE, CREATE_NEW, _O_WRONLY);
}

// The copy that held the lock removes the file as it lets go: until it has
// closed it, Windows refuses to open it (access denied), which here means
// the lock is busy; a folder we may not write fails earlier, at the scratch
// file that every locked save writes first.
int OpenLockFile(const char* path) {
    const int fd = OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, _O_RDWR);
    if (fd < 0 && errno == EACCES) {
        errno = EWOULDBLOCK;
    }
    return fd;
}

// Opened to be swept: the link itself, never what it leads to.
int OpenExistingFile(const char* path) {
    return OpenShared(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
}

std::FILE* OpenReadStream(const char* path) {
    const int fd = OpenShared(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, true);
    std::FILE* stream = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (stream == nullptr && fd >= 0) {
        _close(fd);
    }
    return stream;
}

bool LockAtOnce(int fd) {
    OVERLAPPED at{};
    at.OffsetHigh = LOCK_OFFSET_HIGH;
    if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
        return true;
    }
    errno = ErrnoOf(GetLastError());
    return false;
}

// _dup duplicates the handle: the same open file, so the same lock.
int StreamDescriptor(int fd) {
    return _dup(fd);
}

bool SyncFile(int fd) {
    return FlushFileBuffers(HandleOf(fd)) != 0;
}

// Windows's own rename keeps the old file's name taken while anyone has it
// open (another copy reading it, say), so it fails then; a rename with POSIX
// semantics (Windows 10 1709 and later, on NTFS) frees the name at once.
// Where that is not to be had (older systems, other file systems, Wine), the
// classic rename that replaces, tried again for a moment while the file is
// in use: another copy reads a save in well under a millisecond.
bool RenameOver(const char* from, const char* to) {
    const std::wstring source = Wide(from);
    const std::wstring target = Wide(to);
    if (RenameWithPosixSemantics(source, target)) {
        return true;
    }
    for (int attempt = 0; attempt < RENAME_ATTEMPTS; ++attempt) {
        if (attempt > 0) {
            Sleep(RENAME_PAUSE_MS);
        }
        if (MoveFileExW(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
    }
    return false;
}

// A file still open elsewhere (with deletion shared, as every open here
// shares it) goes once its last handle is closed; its name may not be taken
// again until then.
void RemoveFile(const char* path) {
    DeleteFileW(Wide(path).c_str());
}

FileVersion VersionOfPath(const char* path, bool followLinks) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const FileVersion version = VersionOfHandle(handle);
    CloseHandle(handle);
    return version;
}

FileVersion VersionOfOpenFile(int fd) {
    return VersionOfHandle(HandleOf(fd));
}

bool IsOwnRegularFile(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(HandleOf(fd)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(HandleOf(fd), &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool IsStillNamed(int fd) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(HandleOf(fd), FileStandardInfo, &info, sizeof info) &&
           !info.DeletePending && info.NumberOfLinks > 0;
}

bool DrawSystemRandom(void* into, std::size_t size) {
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(into), static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::uint64_t UnlikelyNumber(int attempt) {
    std::uint64_t number = 0;
    if (DrawSystemRandom(&number, sizeof number)) {
        return number;
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(GetCurrentProcessId()) << 40 ^
           static_cast<std::uint64_t>(now.QuadPart) << 8 ^ static_cast<std::uint64_t>(attempt);
}

void ListWorkingFolder(void (*each)(const char* name)) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(L"*", &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        char name[MAX_PATH * 3];
        if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, name, sizeof name, nullptr,
                                nullptr) > 0) {
            each(name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

void PauseNanoseconds(long nanoseconds) {
    Sleep(static_cast<DWORD>((nanoseconds + 999'999) / 1'000'000));
}
