#include "persistence/save_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "model/little_endian.h"

namespace {

// Replaces path with the given bytes without ever leaving it half written: the
// bytes go to a scratch file beside it, which is synced and then renamed over
// the target. Any failure removes the scratch file and leaves the target as it
// was. Failures are silent, as every save failure in the game is.
void ReplaceFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    char scratch[64];
    std::snprintf(scratch, sizeof scratch, "%s.tmp", path);
    // A stale scratch file (or a link planted under its name) is removed first;
    // O_EXCL | O_NOFOLLOW then guarantee that we write a file of our own.
    unlink(scratch);
    const int fd = open(scratch, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

}  // namespace

void SaveBestScore(const GameRecord& record) {
    std::uint8_t bytes[8];
    const auto best = static_cast<std::uint32_t>(record.bestScore);
    WriteLittleEndian(bytes, best, 4);
    WriteLittleEndian(bytes + 4, best + SCORE_CHECK_ADDEND, 4);
    ReplaceFile(HISCORE_FILE, bytes, sizeof bytes);
}

void LoadBestScore(GameRecord& record) {
    record.bestScore = 0;
    FILE* file = std::fopen(HISCORE_FILE, "rb");
    if (file == nullptr) {
        return;
    }
    std::uint8_t bytes[8];
    if (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
        const std::uint32_t best = ReadLittleEndian(bytes, 4);
        if (ReadLittleEndian(bytes + 4, 4) - SCORE_CHECK_ADDEND == best) {
            record.bestScore = static_cast<std::int32_t>(best);
        }
    }
    std::fclose(file);
}

void SaveAutosave(const GameRecord& record) {
    const RecordImage image = ImageOfRecord(record);
    ReplaceFile(AUTOSAVE_FILE, image.data(), image.size());
}

bool LoadAutosave(GameRecord& record) {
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
