// The sound effects in one table: the request bit that asks for each, the
// file it is loaded from, the mixer channel it plays on and what requests it.
// The sound player loads and plays from it, the record check takes the known
// bits from it, the sound generator names its files after it and the package
// checks list the files from it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "model/game_record.h"

struct SoundEffect {
    std::uint32_t bit;        // its request bit in soundRequests; its slot is the bit's number
    const char* file;         // relative to the working directory
    int channel;              // the mixer channel it plays on, cutting off what plays there
    const char* requestedBy;  // who sets the bit, and when
};

// In ascending order of their bits: that is the order in which one frame's
// requests start, so a higher effect on a shared channel cuts off a lower one.
constexpr std::array<SoundEffect, 4> SOUND_EFFECTS = {{
    {SOUND_TAKE, "data/sfx1.wav", 1, "the play loop, when a move raised the score"},
    {SOUND_REFUSED, "data/sfx2.wav", 0,
     "the play loop, when a move was refused; the title menu, when its selection changed"},
    {SOUND_SCROLL, "data/sfx3.wav", 1, "the play loop, when the board scrolled"},
    {SOUND_WARNING, "data/sfx4.wav", 0,
     "the play loop, when the countdown stands at the warning below the fast score"},
}};

// The slot (bit number) of an effect's request bit.
constexpr int SoundSlot(std::uint32_t bit) {
    return std::countr_zero(bit);
}

// Slots 0 to the highest effect's; a slot without an effect (slot 0) stays empty.
constexpr int SOUND_SLOT_COUNT = SoundSlot(SOUND_EFFECTS.back().bit) + 1;

// Every bit that names an effect.
constexpr std::uint32_t SOUND_REQUEST_BITS = [] {
    std::uint32_t bits = 0;
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        bits |= effect.bit;
    }
    return bits;
}();

static_assert(
    [] {
        std::uint32_t previous = 0;
        for (const SoundEffect& effect : SOUND_EFFECTS) {
            if (!std::has_single_bit(effect.bit) || effect.bit <= previous || effect.channel < 0) {
                return false;
            }
            previous = effect.bit;
        }
        return true;
    }(),
    "each effect has one request bit of its own, in ascending order, and a channel");
