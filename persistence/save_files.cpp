// 64-bit file offsets and inode numbers on 32-bit machines: the folder
// listing of the sweep otherwise ends early (EOVERFLOW) where the file system
// hands out 64-bit directory offsets, as ext4 does to a 32-bit program under a
// 64-bit kernel. Nothing of this file's own types leaves it. (64-bit machines
// have them already; asking there would only move fcntl to a newer glibc.)
#if !defined(__LP64__)
#define _FILE_OFFSET_BITS 64
#endif

#include "persistence/save_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "model/little_endian.h"
#include "persistence/file_look.h"

namespace {

// Scratch names are tried until one is free; another copy of the game may be
// saving beside us.
constexpr int SCRATCH_ATTEMPTS = 16;
constexpr int SCRATCH_DIGITS = 16;
constexpr std::string_view SCRATCH_SUFFIX = ".tmp";
// How often a best is tried again within one save when another copy replaced
// the file between our read and our lock: no waiting in between.
constexpr int BEST_ATTEMPTS = 3;
// At exit a best still waiting for the lock is tried this often, LOCK_PAUSE_NS
// apart; then it is given up.
constexpr int EXIT_LOCK_ATTEMPTS = 20;
constexpr long LOCK_PAUSE_NS = 50'000'000;

// A best that could not be written yet because another copy held the lock.
std::optional<std::int32_t> pendingBest;

// An exclusive lock on the open file, taken at once or not at all. A page
// runs alone and has no locks: there it always succeeds.
bool LockAtOnce(int fd) {
#if defined(__EMSCRIPTEN__)
    static_cast<void>(fd);
    return true;
#else
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
}

// The descriptor a scratch file's stream writes through: a second one, so
// that the first keeps the file's lock after the stream is closed. A page
// needs no lock to keep (and its dup() reopens the file by name, which the
// O_EXCL of the create then refuses): there it is the same one.
int StreamDescriptor(int fd) {
#if defined(__EMSCRIPTEN__)
    return fd;
#else
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

// A number for a scratch name that another process is unlikely to draw. Not
// from rand(), whose draws belong to the game.
std::uint64_t ScratchNumber(int attempt) {
    std::uint64_t number = 0;
    if (getentropy(&number, sizeof number) == 0) {
        return number;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(getpid()) << 40 ^
           static_cast<std::uint64_t>(now.tv_nsec) << 8 ^ static_cast<std::uint64_t>(attempt);
}

// Creates a scratch file of our own beside path, under a name no other save
// uses: O_EXCL never opens what is already there, links included. The file is
// locked for as long as its descriptor stays open, which tells a sweep by
// another copy (SweepLeftovers) that its writer is alive. A sweep that took
// the lock first, in the instant between the create and our lock, is removing
// the file: then another name is tried.
int CreateScratch(const char* path, char* scratch, std::size_t scratchSize) {
    for (int attempt = 0; attempt < SCRATCH_ATTEMPTS; ++attempt) {
        std::snprintf(scratch, scratchSize, "%s.%0*llx%s", path, SCRATCH_DIGITS,
                      static_cast<unsigned long long>(ScratchNumber(attempt)),
                      SCRATCH_SUFFIX.data());
        const int fd = open(scratch, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                return -1;
            }
            continue;
        }
        if (!LockAtOnce(fd)) {
            if (errno == EWOULDBLOCK) {
                close(fd);
                continue;
            }
            return fd;  // no locks on this file system: nothing sweeps it either
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && info.st_nlink > 0) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

// A scratch file written and synced, not yet renamed: its descriptor holds
// its lock until it is renamed or removed.
struct Scratch {
    int fd = -1;
    char name[64] = {};
};

void OnFileSizeLimit(int) {}

// A file-size limit (ulimit -f) sends SIGXFSZ to a write past it, which would
// end the game in the middle of a save; caught, the write fails with EFBIG
// like that of a full disk. Left alone when the game was started with it
// ignored, and (being caught, not ignored) back to its default for whatever
// program replaces the game.
void CatchFileSizeLimit() {
#if defined(SIGXFSZ)
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction catching {};
    catching.sa_handler = OnFileSizeLimit;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &catching, nullptr);
#endif
}

// Writes the bytes to a new scratch file beside path; false (with nothing
// left behind) when any step fails.
bool WriteScratch(const char* path, const std::uint8_t* bytes, std::size_t size, Scratch& out) {
    CatchFileSizeLimit();
    out.fd = CreateScratch(path, out.name, sizeof out.name);
    if (out.fd < 0) {
        return false;
    }
    const int streamFd = StreamDescriptor(out.fd);
    FILE* stream = streamFd >= 0 ? fdopen(streamFd, "wb") : nullptr;
    if (stream == nullptr) {
        if (streamFd >= 0 && streamFd != out.fd) {
            close(streamFd);
        }
        unlink(out.name);
        close(out.fd);
        return false;
    }
    bool written = std::fwrite(bytes, 1, size, stream) == size;
    written = std::fflush(stream) == 0 && written;
    written = fsync(out.fd) == 0 && written;
    written = std::fclose(stream) == 0 && written;
    if (streamFd == out.fd) {
        out.fd = -1;  // closed with the stream
    }
    if (!written) {
        unlink(out.name);
        if (out.fd >= 0) {
            close(out.fd);
        }
    }
    return written;
}

// Renames the scratch file over path, or removes it; either way it is done.
// True when it was renamed.
bool FinishScratch(Scratch& scratch, const char* path, bool keep) {
    const bool renamed = keep && std::rename(scratch.name, path) == 0;
    if (!renamed) {
        unlink(scratch.name);
    }
    if (scratch.fd >= 0) {
        close(scratch.fd);
    }
    return renamed;
}

// The lock that the copies of the game in one folder take to replace the
// best-score file and to sweep scratch files: a file of the game's own,
// created with mode 0600 and removed after each use, so no other user can
// hold it and none is left behind. Every try is non-blocking.
constexpr int LOCK_BUSY = -1;  // another copy holds it
constexpr int LOCK_NONE = -2;  // no lock can be had here; saves go on without

int TryLock() {
    const int fd =
        open(SAVE_LOCK_FILE, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LOCK_NONE;
    }
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid()) {
        close(fd);  // not ours: someone else's file cannot keep us from saving
        return LOCK_NONE;
    }
    if (!LockAtOnce(fd)) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? LOCK_BUSY : LOCK_NONE;
    }
    // The copy that held it before us may have removed it after we opened it;
    // a lock on a removed file keeps nobody out.
    struct stat named {};
    if (stat(SAVE_LOCK_FILE, &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
        close(fd);
        return LOCK_BUSY;
    }
    return fd;
}

void Unlock(int lock) {
    if (lock >= 0) {
        unlink(SAVE_LOCK_FILE);
        close(lock);
    }
}

bool IsScratchNameOf(std::string_view name, std::string_view save) {
    if (name.size() != save.size() + 1 + SCRATCH_DIGITS + SCRATCH_SUFFIX.size() ||
        !name.starts_with(save) || name[save.size()] != '.' || !name.ends_with(SCRATCH_SUFFIX)) {
        return false;
    }
    const std::string_view digits = name.substr(save.size() + 1, SCRATCH_DIGITS);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the scratch file of a save that never finished (killed, or the
// power lost) when nobody holds its lock: a writer that is alive holds it.
// Only regular files of this user under the scratch names of our saves.
void RemoveIfLeftOver(const char* name) {
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        LockAtOnce(fd) && lstat(name, &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
        unlink(name);
    }
    close(fd);
}

// Called with the lock held, after a save.
void SweepLeftovers() {
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (IsScratchNameOf(name, HISCORE_FILE) || IsScratchNameOf(name, AUTOSAVE_FILE)) {
            RemoveIfLeftOver(entry->d_name);
        }
    }
    closedir(folder);
}

// What identifies one version of a file: every save replaces it by a rename,
// so a new version is a new inode; a write in place changes size or times.
struct Version {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Version& other) const {
        return exists == other.exists &&
               (!exists ||
                (device == other.device && inode == other.inode && size == other.size &&
                 SameTime(modified, other.modified) && SameTime(changed, other.changed)));
    }
    static bool SameTime(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

Version VersionOf(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) {  // links followed, as the read follows them
        return {};
    }
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

enum class BestRead { BELIEVED, NOT_BELIEVED, BROKEN_OFF };

// The best score on file, when the file is there and believed. BROKEN_OFF
// when the read was cut off (by the wait bound or a signal): that says
// nothing of what the file holds, and another try may read it. A file that
// cannot be read at all (an I/O error) is as little believed as a damaged
// one: a new best replaces it.
BestRead ReadBestOnFile(std::int32_t& best) {
    if (IsThereButNoFile(HISCORE_FILE)) {
        return BestRead::NOT_BELIEVED;
    }
    FILE* file = std::fopen(HISCORE_FILE, "rb");
    if (file == nullptr) {
        return errno == EINTR ? BestRead::BROKEN_OFF : BestRead::NOT_BELIEVED;
    }
    // Every caller holds a bound already: this one only asks it whether it
    // ran out during the read.
    const WaitBound bound;
    std::uint8_t bytes[8];
    BestRead outcome = BestRead::NOT_BELIEVED;
    if (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
        const std::uint32_t score = ReadLittleEndian(bytes, 4);
        if (ReadLittleEndian(bytes + 4, 4) - SCORE_CHECK_ADDEND == score) {
            best = static_cast<std::int32_t>(score);
            outcome = BestRead::BELIEVED;
        }
    } else if (bound.Expired() || (std::ferror(file) && errno == EINTR)) {
        outcome = BestRead::BROKEN_OFF;
    }
    std::fclose(file);
    return outcome;
}

// FAILED when the file could not be written (a full disk, an I/O error, a
// file-size limit): like BUSY, the best stays pending for the next save.
enum class BestOutcome { DONE, BUSY, FAILED };

// Writes best unless the file holds a higher one. The file is read first,
// without the lock (a read can wait, up to the bound); then, under the lock,
// the file must still be the version that was read, or the read is made
// again: so a copy that read an older file, even one stopped for an hour
// between its read and its rename, never replaces a higher best. The lock is
// held only across calls that never wait. A write that fails is silent, as
// every save failure is, but keeps the best for the next try.
BestOutcome TryWriteBest(std::int32_t best) {
    for (int attempt = 0; attempt < BEST_ATTEMPTS; ++attempt) {
        const Version read = VersionOf(HISCORE_FILE);
        std::int32_t onFile = 0;
        const BestRead seen = ReadBestOnFile(onFile);
        if (seen == BestRead::BROKEN_OFF) {
            return BestOutcome::BUSY;  // kept pending: a higher best may be on file
        }
        if (seen == BestRead::BELIEVED && onFile > best) {
            return BestOutcome::DONE;
        }
        std::uint8_t bytes[8];
        const auto word = static_cast<std::uint32_t>(best);
        WriteLittleEndian(bytes, word, 4);
        WriteLittleEndian(bytes + 4, word + SCORE_CHECK_ADDEND, 4);
        Scratch scratch;
        if (!WriteScratch(HISCORE_FILE, bytes, sizeof bytes, scratch)) {
            return BestOutcome::FAILED;
        }
        const int lock = TryLock();
        if (lock == LOCK_BUSY) {
            FinishScratch(scratch, HISCORE_FILE, false);
            return BestOutcome::BUSY;
        }
        if (!(VersionOf(HISCORE_FILE) == read)) {
            FinishScratch(scratch, HISCORE_FILE, false);
            Unlock(lock);
            continue;
        }
        const bool renamed = FinishScratch(scratch, HISCORE_FILE, true);
        if (lock >= 0) {
            SweepLeftovers();
        }
        Unlock(lock);
        return renamed ? BestOutcome::DONE : BestOutcome::FAILED;
    }
    return BestOutcome::BUSY;
}

void KeepPending(std::int32_t best) {
    pendingBest = pendingBest.has_value() && *pendingBest > best ? *pendingBest : best;
}

void TryPendingBest() {
    if (pendingBest.has_value() && TryWriteBest(*pendingBest) == BestOutcome::DONE) {
        pendingBest.reset();
    }
}

}  // namespace

void SaveBestScore(const GameRecord& record) {
    const WaitBound bound;
    KeepPending(record.bestScore);
    TryPendingBest();
}

void WritePendingBestScore() {
    if (!pendingBest.has_value()) {
        return;
    }
    const WaitBound bound;
    TryPendingBest();
}

void FinishPendingBestScore() {
    for (int attempt = 0; attempt < EXIT_LOCK_ATTEMPTS && pendingBest.has_value(); ++attempt) {
        if (attempt > 0) {
            const timespec pause{0, LOCK_PAUSE_NS};
            nanosleep(&pause, nullptr);
        }
        WritePendingBestScore();
    }
    pendingBest.reset();
}

bool HasPendingBestScore() {
    return pendingBest.has_value();
}

void LoadBestScore(GameRecord& record) {
    const WaitBound bound;
    TryPendingBest();
    std::int32_t best = 0;
    record.bestScore = ReadBestOnFile(best) == BestRead::BELIEVED ? best : 0;
    if (pendingBest.has_value() && *pendingBest > record.bestScore) {
        record.bestScore = *pendingBest;
    }
}

void SaveAutosave(const GameRecord& record) {
    const WaitBound bound;
    TryPendingBest();
    const RecordImage image = ImageOfRecord(record);
    Scratch scratch;
    if (!WriteScratch(AUTOSAVE_FILE, image.data(), image.size(), scratch)) {
        return;
    }
    FinishScratch(scratch, AUTOSAVE_FILE, true);
    const int lock = TryLock();
    if (lock >= 0) {
        SweepLeftovers();
    }
    Unlock(lock);
}

bool LoadAutosave(GameRecord& record) {
    const WaitBound bound;
    if (IsThereButNoFile(AUTOSAVE_FILE)) {
        return false;
    }
    FILE* file = std::fopen(AUTOSAVE_FILE, "rb");
    if (file == nullptr) {
        return false;
    }
    RecordImage image;
    const bool complete = std::fread(image.data(), 1, image.size(), file) == image.size();
    std::fclose(file);
    if (!complete) {
        return false;
    }
    const GameRecord loaded = RecordFromImage(image);
    if (!IsPlausibleRecord(loaded)) {
        return false;
    }
    record = loaded;
    return true;
}
