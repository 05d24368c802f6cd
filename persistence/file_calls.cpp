// 64-bit file offsets and inode numbers on 32-bit machines: the folder
// listing of the sweep otherwise ends early (EOVERFLOW) where the file system
// hands out 64-bit directory offsets, as ext4 does to a 32-bit program under a
// 64-bit kernel. Nothing of this file's own types leaves it. (64-bit machines
// have them already; asking there would only move fcntl to a newer glibc.)
#if !defined(__LP64__)
#define _FILE_OFFSET_BITS 64
#endif

#include "persistence/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int OpenNewFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int OpenLockFile(const char* path) {
    return open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
}

int OpenExistingFile(const char* path) {
    return open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

std::FILE* OpenReadStream(const char* path) {
    return std::fopen(path, "rb");
}

// A page runs alone and has no locks: there it always succeeds.
bool LockAtOnce(int fd) {
#if defined(__EMSCRIPTEN__)
    static_cast<void>(fd);
    return true;
#else
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
}

// A page needs no lock to keep (and its dup() reopens the file by name, which
// the O_EXCL of the create then refuses): there it is the same one.
int StreamDescriptor(int fd) {
#if defined(__EMSCRIPTEN__)
    return fd;
#else
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

bool SyncFile(int fd) {
    return fsync(fd) == 0;
}

bool RenameOver(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

void RemoveFile(const char* path) {
    unlink(path);
}

namespace {

std::int64_t Nanoseconds(const timespec& at) {
    return static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

FileVersion VersionOfStat(const struct stat& info) {
    return {true,
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

}  // namespace

FileVersion VersionOfPath(const char* path, bool followLinks) {
    struct stat info {};
    if ((followLinks ? stat(path, &info) : lstat(path, &info)) != 0) {
        return {};
    }
    return VersionOfStat(info);
}

FileVersion VersionOfOpenFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return {};
    }
    return VersionOfStat(info);
}

bool IsOwnRegularFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

bool IsStillNamed(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

bool DrawSystemRandom(void* into, std::size_t size) {
    return getentropy(into, size) == 0;
}

std::uint64_t UnlikelyNumber(int attempt) {
    std::uint64_t number = 0;
    if (DrawSystemRandom(&number, sizeof number)) {
        return number;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(getpid()) << 40 ^
           static_cast<std::uint64_t>(now.tv_nsec) << 8 ^ static_cast<std::uint64_t>(attempt);
}

void ListWorkingFolder(void (*each)(const char* name)) {
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        each(entry->d_name);
    }
    closedir(folder);
}

void PauseNanoseconds(long nanoseconds) {
    const timespec pause{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    nanosleep(&pause, nullptr);
}

void CatchSignalAtDefault(int signal, void (*handler)(int), bool restart) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction catching {};
    catching.sa_handler = handler;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = restart ? SA_RESTART : 0;
    sigaction(signal, &catching, nullptr);
}
