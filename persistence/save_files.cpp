#include "persistence/save_files.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "model/little_endian.h"
#include "persistence/file_calls.h"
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

// Creates a scratch file of our own beside path, under a name no other save
// uses: O_EXCL never opens what is already there, links included. The file is
// locked for as long as its descriptor stays open, which tells a sweep by
// another copy (SweepLeftovers) that its writer is alive. A sweep that took
// the lock first, in the instant between the create and our lock, is removing
// the file: then another name is tried.
int CreateScratch(const char* path, char* scratch, std::size_t scratchSize) {
    for (int attempt = 0; attempt < SCRATCH_ATTEMPTS; ++attempt) {
        std::snprintf(scratch, scratchSize, "%s.%0*llx%s", path, SCRATCH_DIGITS,
                      static_cast<unsigned long long>(UnlikelyNumber(attempt)),
                      SCRATCH_SUFFIX.data());
        const int fd = OpenNewFile(scratch);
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
        if (IsStillNamed(fd)) {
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

#if defined(SIGXFSZ)
void OnFileSizeLimit(int) {}
#endif

// A file-size limit (ulimit -f) sends SIGXFSZ to a write past it, which would
// end the game in the middle of a save; caught, the write fails with EFBIG
// like that of a full disk. Left alone when the game was started with it
// ignored, and (being caught, not ignored) back to its default for whatever
// program replaces the game.
void CatchFileSizeLimit() {
#if defined(SIGXFSZ)
    CatchSignalAtDefault(SIGXFSZ, OnFileSizeLimit, true);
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
        RemoveFile(out.name);
        close(out.fd);
        return false;
    }
    bool written = std::fwrite(bytes, 1, size, stream) == size;
    written = std::fflush(stream) == 0 && written;
    written = SyncFile(out.fd) && written;
    written = std::fclose(stream) == 0 && written;
    if (streamFd == out.fd) {
        out.fd = -1;  // closed with the stream
    }
    if (!written) {
        RemoveFile(out.name);
        if (out.fd >= 0) {
            close(out.fd);
        }
    }
    return written;
}

// Renames the scratch file over path, or removes it; either way it is done.
// True when it was renamed.
bool FinishScratch(Scratch& scratch, const char* path, bool keep) {
    const bool renamed = keep && RenameOver(scratch.name, path);
    if (!renamed) {
        RemoveFile(scratch.name);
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
    const int fd = OpenLockFile(SAVE_LOCK_FILE);
    if (fd < 0) {
        return errno == EWOULDBLOCK ? LOCK_BUSY : LOCK_NONE;
    }
    if (!IsOwnRegularFile(fd)) {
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
    if (!VersionOfPath(SAVE_LOCK_FILE, true).SameFile(VersionOfOpenFile(fd))) {
        close(fd);
        return LOCK_BUSY;
    }
    return fd;
}

void Unlock(int lock) {
    if (lock >= 0) {
        RemoveFile(SAVE_LOCK_FILE);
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
    const int fd = OpenExistingFile(name);
    if (fd < 0) {
        return;
    }
    if (IsOwnRegularFile(fd) && LockAtOnce(fd) &&
        VersionOfPath(name, false).SameFile(VersionOfOpenFile(fd))) {
        RemoveFile(name);
    }
    close(fd);
}

// Called with the lock held, after a save.
void SweepLeftovers() {
    ListWorkingFolder([](const char* name) {
        if (IsScratchNameOf(name, HISCORE_FILE) || IsScratchNameOf(name, AUTOSAVE_FILE)) {
            RemoveIfLeftOver(name);
        }
    });
}

// What identifies one version of a file: every save replaces it by a rename,
// so a new version is a new file; a write in place changes size or times.
FileVersion VersionOf(const char* path) {
    return VersionOfPath(path, true);  // links followed, as the read follows them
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
    FILE* file = OpenReadStream(HISCORE_FILE);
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
        const FileVersion read = VersionOf(HISCORE_FILE);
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
            PauseNanoseconds(LOCK_PAUSE_NS);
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
    FILE* file = OpenReadStream(AUTOSAVE_FILE);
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
