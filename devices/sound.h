// The sound effects of SOUND_EFFECTS: loaded once, started from the record's
// request bits once per frame.
#pragma once

#include <SDL_mixer.h>

#include <array>
#include <cstdint>

#include "model/game_record.h"
#include "model/sound_effects.h"
#include "persistence/data_file.h"

constexpr int MIXER_FREQUENCY = 22000;
constexpr Uint16 MIXER_FORMAT = AUDIO_S16LSB;
constexpr int MIXER_CHANNELS = 2;
constexpr int MIXER_CHUNK_SIZE = 2048;

// By slot: the effect of request bit N in slot N, null where none loaded.
extern std::array<Mix_Chunk*, SOUND_SLOT_COUNT> soundSlots;

// Opens the mixer and loads every effect's file in the table's order; false
// only when the mixer cannot be opened. A missing effect just stays silent.
bool StartSound();

// Starts the effect of every requested bit on its channel, in ascending bit
// order, and clears the requests.
void PlayRequestedSounds(GameRecord& record);

// The mixer converts an effect to its own rate as it loads it, so an effect
// recorded at a few samples a second grows by thousands of times. Rates below
// this are refused before loading.
constexpr std::uint32_t LOWEST_SOUND_RATE = 4000;

// The most memory one effect may take while the mixer loads it (as read,
// decoded and converted to the mixer's rate): 8 MiB is some 95 seconds of
// the mixer's sound, where an effect lasts a second or two.
constexpr std::uint64_t LARGEST_SOUND_BYTES = 8u << 20;

// True only for a RIFF/WAVE file whose sizes hold: the RIFF size and every
// chunk within the file, a "fmt " and a "data" chunk, a rate of at least
// LOWEST_SOUND_RATE and at most LARGEST_SOUND_BYTES to load. Anything else
// (another kind of sound the mixer would try, a header that lies) counts as
// a missing effect: the mixer's other loaders are never given a file.
bool SoundIsBelievable(const ReadAt& readAt, std::uint64_t fileSize);
