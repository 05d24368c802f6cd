#include "persistence/save_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "model/little_endian.h"
#include "persistence/file_look.h"

namespace {

// Scratch names are tried until one is free; another copy of the game may be
// saving beside us.
constexpr int SCRATCH_ATTEMPTS = 16;
// A lock on the folder held by another copy is waited for this long (in steps
// of LOCK_PAUSE_NS); a copy saving holds it for a few milliseconds only.
constexpr int LOCK_ATTEMPTS = 300;
constexpr long LOCK_PAUSE_NS = 10'000'000;
constexpr int FOLDER_UNLOCKABLE = -1;
constexpr int FOLDER_BUSY = -2;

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
// uses: O_EXCL never opens what is already there, links included.
int CreateScratch(const char* path, char* scratch, std::size_t scratchSize) {
    for (int attempt = 0; attempt < SCRATCH_ATTEMPTS; ++attempt) {
        std::snprintf(scratch, scratchSize, "%s.%016llx.tmp", path,
                      static_cast<unsigned long long>(ScratchNumber(attempt)));
        const int fd = open(scratch, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Replaces path with the given bytes without ever leaving it half written: the
// bytes go to a scratch file beside it, which is synced and then renamed over
// the target. Any failure removes the scratch file and leaves the target as it
// was. Failures are silent, as every save failure in the game is.
void ReplaceFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    char scratch[64];
    const int fd = CreateScratch(path, scratch, sizeof scratch);
    if (fd < 0) {
        return;
    }
    FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
        unlink(scratch);
        return;
    }
    bool written = std::fwrite(bytes, 1, size, stream) == size;
    written = std::fflush(stream) == 0 && written;
    written = fsync(fd) == 0 && written;
    written = std::fclose(stream) == 0 && written;
    if (!written || std::rename(scratch, path) != 0) {
        unlink(scratch);
    }
}

// The best score on file, when the file is there and believed.
bool ReadBestOnFile(std::int32_t& best) {
    if (IsThereButNoFile(HISCORE_FILE)) {
        return false;
    }
    FILE* file = std::fopen(HISCORE_FILE, "rb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t bytes[8];
    bool believed = false;
    if (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
        const std::uint32_t score = ReadLittleEndian(bytes, 4);
        if (ReadLittleEndian(bytes + 4, 4) - SCORE_CHECK_ADDEND == score) {
            best = static_cast<std::int32_t>(score);
            believed = true;
        }
    }
    std::fclose(file);
    return believed;
}

// An exclusive lock on the working directory, for the read and write of the
// best score: a descriptor to close, FOLDER_UNLOCKABLE where no lock can be
// had at all (then the save goes on without), or FOLDER_BUSY when another copy
// kept it locked for the whole wait.
int LockFolder() {
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return FOLDER_UNLOCKABLE;
    }
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        if (flock(folder, LOCK_EX | LOCK_NB) == 0) {
            return folder;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            close(folder);
            return FOLDER_UNLOCKABLE;
        }
        const timespec pause{0, LOCK_PAUSE_NS};
        nanosleep(&pause, nullptr);
    }
    close(folder);
    return FOLDER_BUSY;
}

}  // namespace

// The record's best was compared with the file as it was when the game began;
// another copy of the game in the same folder may have saved a higher one
// since. The file is therefore read again, under the folder's lock, and a best
// lower than the one on file is not written. When another copy
// holds the lock for the whole wait, nothing is written either: the file then
// keeps its best, and this one is lost as with any save that cannot be made.
void SaveBestScore(const GameRecord& record) {
    const int folder = LockFolder();
    if (folder == FOLDER_BUSY) {
        return;
    }
    std::int32_t onFile = 0;
    if (!ReadBestOnFile(onFile) || onFile <= record.bestScore) {
        std::uint8_t bytes[8];
        const auto best = static_cast<std::uint32_t>(record.bestScore);
        WriteLittleEndian(bytes, best, 4);
        WriteLittleEndian(bytes + 4, best + SCORE_CHECK_ADDEND, 4);
        ReplaceFile(HISCORE_FILE, bytes, sizeof bytes);
    }
    if (folder >= 0) {
        close(folder);
    }
}

void LoadBestScore(GameRecord& record) {
    std::int32_t best = 0;
    record.bestScore = ReadBestOnFile(best) ? best : 0;
}

void SaveAutosave(const GameRecord& record) {
    const RecordImage image = ImageOfRecord(record);
    ReplaceFile(AUTOSAVE_FILE, image.data(), image.size());
}

bool LoadAutosave(GameRecord& record) {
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
