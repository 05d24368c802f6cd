#include "devices/sound.h"

#include <cstring>

#include "model/little_endian.h"
#include "persistence/data_file.h"
#include "persistence/file_look.h"

std::array<Mix_Chunk*, SOUND_SLOT_COUNT> soundSlots{};

namespace {

static_assert(
    [] {
        for (const SoundEffect& effect : SOUND_EFFECTS) {
            if (effect.channel >= MIX_CHANNELS) {
                return false;
            }
        }
        return true;
    }(),
    "every effect's channel is one the mixer opens by default");

// The slot that holds the effect; the table's own check keeps it in range.
Mix_Chunk*& SlotOf(const SoundEffect& effect) {
    return soundSlots[static_cast<std::size_t>(SoundSlot(effect.bit)) % SOUND_SLOT_COUNT];
}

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
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        // The loader's reads are bounded too: a file that stalls after its
        // header leaves a silent slot.
        const WaitBound bound;
        SlotOf(effect) = Mix_LoadWAV_RW(OpenDataFile(effect.file, SoundIsBelievable), 1);
    }
    return true;
}

void PlayRequestedSounds(GameRecord& record) {
    if (record.soundRequests == 0) {
        return;
    }
    // Ascending bit order: a higher effect on the same channel cuts off a lower one.
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        Mix_Chunk* const chunk = SlotOf(effect);
        if ((record.soundRequests & effect.bit) != 0 && chunk != nullptr) {
            Mix_PlayChannelTimed(effect.channel, chunk, 0, -1);
        }
        record.soundRequests &= ~effect.bit;
    }
    // Bits that name no effect are dropped too, so that no request outlives
    // its frame.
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
