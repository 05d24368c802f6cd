// The system calls under the save files, one set per system: file_calls.cpp
// for Linux and the page, file_calls_windows.cpp for Windows (CMake chooses).
// Descriptors are the C library's on both, so the save files' own logic, its
// streams included, is the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens that never wait, never follow a link at the last step, are not
// inherited by programs the game starts and, on Windows, are binary and let
// another copy rename or remove the file while it is open. -1 on failure,
// errno set (EEXIST when OpenNewFile finds the name taken; EWOULDBLOCK when
// OpenLockFile finds the lock file on its way out, as on Windows).
int OpenNewFile(const char* path);       // created here, for writing, mode 0666
int OpenLockFile(const char* path);      // read-write, created when missing, mode 0600
int OpenExistingFile(const char* path);  // for reading
// A stream for reading the file, links followed, as fopen(path, "rb"): a
// save of another copy may replace the file while it is open.
std::FILE* OpenReadStream(const char* path);

// An exclusive lock on the open file, taken at once or not at all; errno is
// EWOULDBLOCK when another holder has it.
bool LockAtOnce(int fd);
// A second descriptor of the same open file: the first keeps the lock after a
// stream over the second is closed.
int StreamDescriptor(int fd);
// The file's bytes on the storage medium.
bool SyncFile(int fd);
// Puts the file at from in the place of the file at to, in one step.
bool RenameOver(const char* from, const char* to);
void RemoveFile(const char* path);

// One version of a file: a rename puts a new file (a new identity) in place;
// a write in place changes its size or times.
struct FileVersion {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t index = 0;  // the inode, or the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // ns
    std::int64_t changed = 0;   // ns
    bool operator==(const FileVersion&) const = default;
    bool SameFile(const FileVersion& other) const {
        return exists && other.exists && device == other.device && index == other.index;
    }
};
// links followed, as a read follows them; or, with followLinks false, the
// link itself
FileVersion VersionOfPath(const char* path, bool followLinks);
FileVersion VersionOfOpenFile(int fd);
// A regular file of this user (on Windows, where a user's saves folder is
// their own, any regular file).
bool IsOwnRegularFile(int fd);
// Still has a name in a folder (not removed since it was opened).
bool IsStillNamed(int fd);

// Catches the signal with handler when it is at its default action; one the
// game was started with ignored stays ignored. With restart, calls the
// signal interrupts go on (SA_RESTART); without, they fail with EINTR. Linux
// and the page only: Windows has none of the signals it serves.
void CatchSignalAtDefault(int signal, void (*handler)(int), bool restart);

// Fills `into` from the system's random source; false when it has none.
bool DrawSystemRandom(void* into, std::size_t size);
// A number another process is unlikely to draw, from the system's random
// source (else from the clock and the process). Not from rand(), whose draws
// belong to the game.
std::uint64_t UnlikelyNumber(int attempt);
// Calls each with the name of every entry of the working directory.
void ListWorkingFolder(void (*each)(const char* name));
void PauseNanoseconds(long nanoseconds);
