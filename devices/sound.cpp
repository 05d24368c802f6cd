#include "devices/sound.h"

std::array<Mix_Chunk*, SOUND_SLOT_COUNT> soundSlots{};

namespace {

constexpr std::array<const char*, SOUND_SLOT_COUNT> SOUND_FILES = {
    nullptr, "data/sfx1.wav", "data/sfx2.wav", "data/sfx3.wav", "data/sfx4.wav"};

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
        soundSlots[slot] = Mix_LoadWAV_RW(SDL_RWFromFile(SOUND_FILES[slot], "rb"), 1);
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
