#include "devices/sound.h"

#include <cstring>

#include "model/little_endian.h"
#include "persistence/data_file.h"
#include "persistence/file_look.h"

std::array<Mix_Chunk*, SOUND_SLOT_COUNT> soundSlots{};

namespace {

constexpr std::array<const char*, SOUND_SLOT_COUNT> SOUND_FILES = {
    nullptr, "data/sfx1.wav", "data/sfx2.wav", "data/sfx3.wav", "data/sfx4.wav"};

// A RIFF file: "RIFF", its size, "WAVE", then chunks of an id, a size and the
// contents (padded to an even length). "fmt " holds the rate at its byte 4.
constexpr std::uint64_t FIRST_CHUNK = 12;
constexpr std::size_t CHUNK_HEAD_BYTES = 8;
constexpr std::size_t RATE_END = 8;
// Chunks looked at before the judge gives up and leaves the file to the mixer.
constexpr int MOST_CHUNKS = 64;

}  // namespace

bool StartSound() {
    if (Mix_OpenAudio(MIXER_FREQUENCY, MIXER_FORMAT, MIXER_CHANNELS, MIXER_CHUNK_SIZE) < 0) {
        return false;
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    for (int slot = 1; slot < SOUND_SLOT_COUNT; ++slot) {
        // The loader's reads are bounded too: a file that stalls after its
        // header leaves a silent slot.
        const WaitBound bound;
        soundSlots[slot] = Mix_LoadWAV_RW(OpenDataFile(SOUND_FILES[slot], SoundIsBelievable), 1);
    }
    return true;
}

void PlayRequestedSounds(GameRecord& record) {
    if (record.soundRequests == 0) {
        return;
    }
    // Ascending bit order: a higher effect on the same channel cuts off a lower one.
    for (int bit = 0; bit < SOUND_SLOT_COUNT && record.soundRequests != 0; ++bit) {
        const std::uint32_t mask = 1u << bit;
        if ((record.soundRequests & mask) != 0 && soundSlots[bit] != nullptr) {
            Mix_PlayChannelTimed(bit % 2, soundSlots[bit], 0, -1);
        }
        record.soundRequests &= ~mask;
    }
    // Bits above the last slot name no effect; they are dropped too, so that no
    // request outlives its frame.
    record.soundRequests = 0;
}

bool SoundIsBelievable(const ReadAt& readAt, std::uint64_t fileSize) {
    std::uint8_t head[FIRST_CHUNK];
    if (readAt(0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return true;
    }
    std::uint64_t at = FIRST_CHUNK;
    for (int chunk = 0; chunk < MOST_CHUNKS; ++chunk) {
        std::uint8_t chunkHead[CHUNK_HEAD_BYTES];
        if (readAt(at, chunkHead, sizeof chunkHead) != sizeof chunkHead) {
            return true;
        }
        const std::uint64_t size = ReadLittleEndian(chunkHead + 4, 4);
        const std::uint64_t contents = at + CHUNK_HEAD_BYTES;
        if (std::memcmp(chunkHead, "data", 4) == 0 && contents + size > fileSize) {
            return false;
        }
        if (std::memcmp(chunkHead, "fmt ", 4) == 0) {
            std::uint8_t format[RATE_END];
            if (size >= RATE_END && readAt(contents, format, sizeof format) == sizeof format &&
                ReadLittleEndian(format + 4, 4) < LOWEST_SOUND_RATE) {
                return false;
            }
        }
        at = contents + size + (size & 1);
    }
    return true;
}
