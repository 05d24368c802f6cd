#include "devices/sound.h"

#include <algorithm>
#include <cstdint>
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

// A RIFF file: "RIFF", the size of what follows, "WAVE", then chunks of an
// id, a size and the contents (padded to an even length). "fmt " holds the
// channel count at its byte 2, the rate at byte 4, the bits a sample at 14.
constexpr std::uint64_t FIRST_CHUNK = 12;
constexpr std::uint64_t RIFF_HEAD_BYTES = 8;
constexpr std::size_t CHUNK_HEAD_BYTES = 8;
constexpr std::size_t FORMAT_BYTES = 16;
// Chunks looked at before the judge gives up on finding "fmt " and "data".
constexpr int MOST_CHUNKS = 64;

// What a WAV's chunks say about its samples.
struct WaveShape {
    bool hasFormat = false;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bits = 0;
    bool hasData = false;
    std::uint64_t dataBytes = 0;
};

// "RIFF" and "WAVE", with a declared size that the file really holds.
bool IsRiffWave(const ReadAt& readAt, std::uint64_t fileSize) {
    std::uint8_t head[FIRST_CHUNK];
    return readAt(0, head, sizeof head) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0 &&
           RIFF_HEAD_BYTES + ReadLittleEndian(head + 4, 4) <= fileSize;
}

bool ReadWaveFormat(const ReadAt& readAt, std::uint64_t at, std::uint64_t size, WaveShape& shape) {
    std::uint8_t format[FORMAT_BYTES];
    if (size < FORMAT_BYTES || readAt(at, format, sizeof format) != sizeof format) {
        return false;
    }
    shape.hasFormat = true;
    shape.channels = ReadLittleEndian(format + 2, 2);
    shape.rate = ReadLittleEndian(format + 4, 4);
    shape.bits = ReadLittleEndian(format + 14, 2);
    return true;
}

// Walks the chunks up to the first "fmt " and "data"; false when a chunk
// cannot be read or runs past the end of the file.
bool ReadWaveShape(const ReadAt& readAt, std::uint64_t fileSize, WaveShape& shape) {
    std::uint64_t at = FIRST_CHUNK;
    for (int chunk = 0; chunk < MOST_CHUNKS && !(shape.hasFormat && shape.hasData); ++chunk) {
        std::uint8_t chunkHead[CHUNK_HEAD_BYTES];
        if (readAt(at, chunkHead, sizeof chunkHead) != sizeof chunkHead) {
            return false;
        }
        const std::uint64_t size = ReadLittleEndian(chunkHead + 4, 4);
        const std::uint64_t contents = at + CHUNK_HEAD_BYTES;
        if (contents + size > fileSize) {
            return false;
        }
        if (std::memcmp(chunkHead, "data", 4) == 0 && !shape.hasData) {
            shape.hasData = true;
            shape.dataBytes = size;
        } else if (std::memcmp(chunkHead, "fmt ", 4) == 0 && !shape.hasFormat &&
                   !ReadWaveFormat(readAt, contents, size, shape)) {
            return false;
        }
        at = contents + size + (size & 1);
    }
    return shape.hasFormat && shape.hasData;
}

// The most the mixer holds of the sound while it loads it: the file's
// samples, them decoded (to 16 bits a sample, or 32 above 16), and them
// converted to the mixer's rate and layout. A sample of 0 bits counts as
// without end.
std::uint64_t LoadedSoundBytes(const WaveShape& shape) {
    if (shape.channels == 0 || shape.bits == 0 || shape.rate == 0) {
        return UINT64_MAX;
    }
    const std::uint64_t frames = shape.dataBytes * 8 / (shape.channels * shape.bits);
    const std::uint64_t decoded = frames * shape.channels * (shape.bits <= 16 ? 2 : 4);
    const std::uint64_t converted =
        frames * MIXER_CHANNELS * 2 * MIXER_FREQUENCY / shape.rate + MIXER_CHANNELS * 2;
    return std::max({shape.dataBytes, decoded, converted});
}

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
    WaveShape shape;
    return IsRiffWave(readAt, fileSize) && ReadWaveShape(readAt, fileSize, shape) &&
           shape.rate >= LOWEST_SOUND_RATE && LoadedSoundBytes(shape) <= LARGEST_SOUND_BYTES;
}
