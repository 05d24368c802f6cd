#include "devices/sound.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "harness/media_bytes.h"
#include "harness/scratch_dir.h"
#include "support/scoped_env.h"
#include "support/sdl_session.h"

namespace fs = std::filesystem;

namespace {

// Every effect file: 300 ms of 16-bit stereo at the mixer's own rate, so the
// mixer loads the samples exactly as written. Effect n is a tone of 100 * n Hz
// and height 1000 * n, which tells the effects apart in their chunks and, by
// loudness and by its count of whole cycles, in mixed output at any rate.
constexpr int EFFECT_FRAMES = MIXER_FREQUENCY * 300 / 1000;
constexpr int BYTES_PER_FRAME = 4;
constexpr std::uint32_t EFFECT_BYTES = EFFECT_FRAMES * BYTES_PER_FRAME;

int EffectHeight(int slot) {
    return 1000 * slot;
}
int EffectCycles(int slot) {
    return 100 * slot * EFFECT_FRAMES / MIXER_FREQUENCY;
}

std::string EffectSamples(int slot) {
    const double pi = std::acos(-1.0);
    std::string samples;
    for (int frame = 0; frame < EFFECT_FRAMES; ++frame) {
        const double phase = 2 * pi * 100 * slot * frame / MIXER_FREQUENCY;
        const auto value =
            static_cast<std::int16_t>(std::lround(EffectHeight(slot) * std::sin(phase)));
        for (int side = 0; side < 2; ++side) {
            AppendLittleEndian(samples, static_cast<std::uint16_t>(value), 2);
        }
    }
    return samples;
}

std::string EffectWav(int slot) {
    const std::string samples = EffectSamples(slot);
    std::string wav = "RIFF";
    AppendLittleEndian(wav, static_cast<std::uint32_t>(36 + samples.size()), 4);
    wav += "WAVEfmt ";
    AppendLittleEndian(wav, 16, 4);                                 // fmt chunk size
    AppendLittleEndian(wav, 1, 2);                                  // PCM
    AppendLittleEndian(wav, 2, 2);                                  // stereo
    AppendLittleEndian(wav, MIXER_FREQUENCY, 4);                    // frames per second
    AppendLittleEndian(wav, MIXER_FREQUENCY * BYTES_PER_FRAME, 4);  // bytes per second
    AppendLittleEndian(wav, BYTES_PER_FRAME, 2);                    // block align
    AppendLittleEndian(wav, 16, 2);                                 // bits per sample
    wav += "data";
    AppendLittleEndian(wav, static_cast<std::uint32_t>(samples.size()), 4);
    return wav + samples;
}

// The file of the effect in the slot.
fs::path EffectFile(int slot) {
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        if (SoundSlot(effect.bit) == slot) {
            return effect.file;
        }
    }
    ADD_FAILURE() << "no effect has slot " << slot;
    return {};
}

void WriteEffects() {
    fs::create_directories("data");
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        WriteFileBytes(effect.file, EffectWav(SoundSlot(effect.bit)));
    }
}

// The left channel of 16-bit stereo bytes [begin, end).
std::vector<std::int16_t> LeftSamples(const std::string& bytes, std::size_t begin,
                                      std::size_t end) {
    std::vector<std::int16_t> samples;
    for (std::size_t at = begin; at + BYTES_PER_FRAME <= end; at += BYTES_PER_FRAME) {
        const auto low = static_cast<std::uint8_t>(bytes[at]);
        const auto high = static_cast<std::uint8_t>(bytes[at + 1]);
        samples.push_back(static_cast<std::int16_t>(low | (high << 8)));
    }
    return samples;
}

int Loudest(const std::vector<std::int16_t>& samples) {
    int loudest = 0;
    for (const std::int16_t sample : samples) {
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

// Whole cycles of a tone: swings from above +threshold to below -threshold.
// Resampling ripple and silence stay well inside the threshold.
int Swings(const std::vector<std::int16_t>& samples, int threshold) {
    int swings = 0;
    bool high = false;
    for (const std::int16_t sample : samples) {
        if (sample > threshold) {
            high = true;
        } else if (sample < -threshold && high) {
            high = false;
            ++swings;
        }
    }
    return swings;
}

// The loaded slots, e.g. "1 3 4".
std::string LoadedSlots() {
    std::string text;
    for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) {
        if (soundSlots[slot] != nullptr) {
            text += (text.empty() ? "" : " ") + std::to_string(slot);
        }
    }
    return text.empty() ? "none" : text;
}

std::string SlotName(const Mix_Chunk* chunk) {
    for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) {
        if (chunk != nullptr && soundSlots[slot] == chunk) {
            return std::to_string(slot);
        }
    }
    return "?";
}

// What mixer channels 0 and 1 are playing, by effect slot, e.g. "ch0=4 ch1=-";
// any other busy channel is named too.
std::string PlayingNow() {
    std::string text;
    for (int channel = 0; channel < MIX_CHANNELS; ++channel) {
        const bool playing = Mix_Playing(channel) != 0;
        if (channel >= 2 && !playing) {
            continue;
        }
        text += (text.empty() ? "" : " ") + ("ch" + std::to_string(channel)) + '=' +
                (playing ? SlotName(Mix_GetChunk(channel)) : "-");
    }
    return text;
}

// Frees the effects and closes the mixer however often it was opened.
void StopSound() {
    for (Mix_Chunk*& chunk : soundSlots) {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
        }
        chunk = nullptr;
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    while (Mix_QuerySpec(&frequency, &format, &channels) != 0) {
        Mix_CloseAudio();
    }
}

// Holds the mixer thread off, so that nothing started can finish meanwhile.
struct AudioLock {
    AudioLock() { SDL_LockAudio(); }
    ~AudioLock() { SDL_UnlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

struct Request {
    std::uint32_t bits;
    const char* playing;
};

// Plays each request from silent channels and checks what plays afterwards.
void ExpectPlays(const std::vector<Request>& requests) {
    for (const Request& request : requests) {
        SCOPED_TRACE(::testing::Message() << "requests 0x" << std::hex << request.bits);
        AudioLock lock;
        Mix_HaltChannel(-1);
        GameRecord record{};
        record.soundRequests = request.bits;
        PlayRequestedSounds(record);
        EXPECT_EQ(record.soundRequests, 0u);
        EXPECT_EQ(PlayingNow(), request.playing);
    }
}

class SoundEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.started()) << sdl.error();
        WriteEffects();
    }
    void TearDown() override { StopSound(); }

    ScratchDir dir;
    SdlSession sdl;
};

TEST_F(SoundEffects, StartSoundOpensTheMixerAndLoadsEachSlotFromItsFile) {
    ASSERT_TRUE(StartSound());

    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0) << "the mixer is not open";
    EXPECT_EQ(frequency, 22000);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);

    EXPECT_EQ(LoadedSlots(), "1 2 3 4");
    for (int slot = 1; slot < SOUND_SLOT_COUNT; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        ASSERT_NE(soundSlots[slot], nullptr);
        const std::string loaded(reinterpret_cast<const char*>(soundSlots[slot]->abuf),
                                 soundSlots[slot]->alen);
        EXPECT_TRUE(loaded == EffectSamples(slot))
            << "the slot does not hold " << EffectFile(slot).string();
    }
}

TEST_F(SoundEffects, MissingOrUnreadableFilesLeaveOnlyTheirSlotsEmpty) {
    struct Case {
        const char* name;
        void (*spoil)();
        const char* loaded;
    };
    const std::vector<Case> cases = {
        {"sfx2 missing", [] { fs::remove(EffectFile(2)); }, "1 3 4"},
        {"sfx1 empty", [] { WriteFileBytes(EffectFile(1), ""); }, "2 3 4"},
        {"sfx4 not a sound", [] { WriteFileBytes(EffectFile(4), "just some text, no RIFF"); },
         "1 2 3"},
        {"no data folder", [] { fs::remove_all("data"); }, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEffects();
        c.spoil();
        EXPECT_TRUE(StartSound()) << "a missing effect is no reason to fail";
        EXPECT_EQ(LoadedSlots(), c.loaded);
        StopSound();
    }
}

TEST_F(SoundEffects, EachRequestPlaysItsEffectOnItsChannel) {
    ASSERT_TRUE(StartSound());
    ExpectPlays({
        {0x01, "ch0=- ch1=-"},  // bit 0 names no effect
        {SOUND_TAKE, "ch0=- ch1=1"},
        {SOUND_REFUSED, "ch0=2 ch1=-"},
        {SOUND_SCROLL, "ch0=- ch1=3"},
        {SOUND_WARNING, "ch0=4 ch1=-"},
        {SOUND_TAKE | SOUND_REFUSED, "ch0=2 ch1=1"},
        // Effects sharing a channel start in ascending order, so the higher one is left playing.
        {SOUND_TAKE | SOUND_SCROLL, "ch0=- ch1=3"},
        {SOUND_REFUSED | SOUND_WARNING, "ch0=4 ch1=-"},
        {0x1E, "ch0=4 ch1=3"},
        {0x1F, "ch0=4 ch1=3"},
    });
}

TEST_F(SoundEffects, EachEffectOfTheTablePlaysOnItsOwnChannelAlone) {
    ASSERT_TRUE(StartSound());
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        SCOPED_TRACE(::testing::Message()
                     << effect.file << ", requested by " << effect.requestedBy);
        const std::string slot = std::to_string(SoundSlot(effect.bit));
        std::string playing;
        for (int channel = 0; channel < std::max(2, effect.channel + 1); ++channel) {
            if (channel < 2 || channel == effect.channel) {
                playing += (channel == 0 ? "ch" : " ch") + std::to_string(channel) + '=' +
                           (channel == effect.channel ? slot : "-");
            }
        }
        ExpectPlays({{effect.bit, playing.c_str()}});
    }
}

TEST_F(SoundEffects, RequestsBeyondTheLastEffectAreDroppedUnread) {
    ASSERT_TRUE(StartSound());
    // soundSlots ends at the last effect's slot: looking up any higher bit
    // reads past its end, which the sanitizer build reports.
    const std::uint32_t firstBeyond = SOUND_EFFECTS.back().bit << 1;
    const std::uint32_t beyond = ~(firstBeyond - 1);
    ExpectPlays({
        {beyond | SOUND_TAKE, "ch0=- ch1=1"},
        {beyond, "ch0=- ch1=-"},
        {firstBeyond, "ch0=- ch1=-"},
        {0x80000000u, "ch0=- ch1=-"},
        {0x80000000u | SOUND_WARNING, "ch0=4 ch1=-"},
    });
}

TEST_F(SoundEffects, AMissingEffectIsClearedSilently) {
    fs::remove(EffectFile(2));
    ASSERT_TRUE(StartSound());
    ASSERT_EQ(LoadedSlots(), "1 3 4");
    ExpectPlays({
        {SOUND_REFUSED, "ch0=- ch1=-"},
        {SOUND_TAKE | SOUND_REFUSED, "ch0=- ch1=1"},
        {SOUND_TAKE | SOUND_REFUSED | SOUND_WARNING, "ch0=4 ch1=1"},
        {0x1E, "ch0=4 ch1=3"},
    });
}

TEST_F(SoundEffects, NoRequestWritesNothingAndPlaysNothing) {
    // Two records in a page that is then made read-only: any store into one,
    // even of the value already there, kills the process.
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* page =
        mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    auto* idle = new (page) GameRecord{};
    auto* busy = new (static_cast<char*>(page) + sizeof(GameRecord)) GameRecord{};
    busy->soundRequests = SOUND_TAKE;
    ASSERT_EQ(mprotect(page, pageSize, PROT_READ), 0);

    // SDL runs threads of its own; the child starts afresh rather than from a fork of them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // No effect is loaded yet, so neither call reaches the mixer in the child.
    EXPECT_EXIT(
        {
            PlayRequestedSounds(*idle);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The same page does catch the store that clears a real request.
    EXPECT_DEATH(
        {
            PlayRequestedSounds(*busy);
            _exit(0);
        },
        "");
    munmap(page, pageSize);

    ASSERT_TRUE(StartSound());
    ExpectPlays({{0, "ch0=- ch1=-"}});
    EXPECT_EQ(Mix_GetChunk(0), nullptr);
    EXPECT_EQ(Mix_GetChunk(1), nullptr);
}

// A driver that SDL does not have: the mixer cannot open.
class SoundStart : public ::testing::Test {
protected:
    void TearDown() override { StopSound(); }

    ScratchDir dir;
    ScopedEnv driver{"SDL_AUDIODRIVER", "no-such-driver"};
    SdlSession sdl{SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_TIMER};
};

TEST_F(SoundStart, FailsWithoutLoadingWhenTheMixerCannotOpen) {
    ASSERT_TRUE(sdl.started()) << sdl.error();
    ASSERT_NE(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << "SDL accepted the made-up audio driver";
    WriteEffects();

    // Markers that a load would overwrite; they are never dereferenced.
    std::array<Mix_Chunk, SOUND_SLOT_COUNT> markers{};
    for (int slot = 1; slot < SOUND_SLOT_COUNT; ++slot) {
        soundSlots[slot] = &markers[slot];
    }
    const bool started = StartSound();
    std::array<bool, SOUND_SLOT_COUNT> untouched{};
    for (int slot = 1; slot < SOUND_SLOT_COUNT; ++slot) {
        untouched[slot] = soundSlots[slot] == &markers[slot];
        soundSlots[slot] = nullptr;
    }

    EXPECT_FALSE(started);
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
    for (int slot = 1; slot < SOUND_SLOT_COUNT; ++slot) {
        EXPECT_TRUE(untouched[slot]) << "slot " << slot << " was loaded after the open failed";
    }
}

// SDL's disk driver writes everything the mixer produces to a file.
class SoundOutput : public ::testing::Test {
protected:
    void TearDown() override { StopSound(); }

    ScratchDir dir;
    fs::path output = dir.path / "mixed.raw";
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file{"SDL_DISKAUDIOFILE", output.string()};
    SdlSession sdl{SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_TIMER};
};

// Size of the file once it has reached at least `bytes`, whole frames only.
// The mixer writes in real time, so this waits for it; only a driver that has
// stopped writing for good (a minute, far beyond any load) gives less.
std::size_t WaitForBytes(const fs::path& path, std::size_t bytes) {
    const Uint32 deadline = SDL_GetTicks() + 60000;
    std::error_code error;
    std::size_t size = 0;
    while (true) {
        const auto now = fs::file_size(path, error);
        size = error ? 0 : static_cast<std::size_t>(now);
        if (size >= bytes || SDL_GetTicks() >= deadline) {
            break;
        }
        SDL_Delay(10);
    }
    return size - size % BYTES_PER_FRAME;
}

TEST_F(SoundOutput, ARequestedEffectReachesTheMixedOutput) {
    ASSERT_TRUE(sdl.started()) << sdl.error();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        GTEST_SKIP() << "this SDL has no disk audio driver: " << SDL_GetError();
    }
    WriteEffects();
    ASSERT_TRUE(StartSound());
    char name[32] = {};
    ASSERT_NE(SDL_AudioDriverName(name, sizeof name), nullptr) << SDL_GetError();
    ASSERT_STREQ(name, "disk");
    ASSERT_NE(soundSlots[3], nullptr);

    // A tenth of a second of output before anything is requested.
    const std::size_t tenth = MIXER_FREQUENCY / 10 * BYTES_PER_FRAME;
    const std::size_t before = WaitForBytes(output, tenth);
    ASSERT_GE(before, tenth) << "the disk driver wrote nothing";
    GameRecord record{};
    record.soundRequests = SOUND_SCROLL;
    PlayRequestedSounds(record);

    // Everything up to the effect's end, with half a second to spare.
    const std::size_t wanted = before + EFFECT_BYTES + 5 * tenth;
    const std::size_t after = WaitForBytes(output, wanted);
    ASSERT_GE(after, wanted) << "the disk driver stopped writing";
    const std::string bytes = ReadFileBytes(output);
    ASSERT_GE(bytes.size(), after);

    // The output may run at another rate than the mixer; the compat layer resamples.
    EXPECT_EQ(Loudest(LeftSamples(bytes, 0, before)), 0) << "sound before the request";
    const std::vector<std::int16_t> played = LeftSamples(bytes, before, after);
    EXPECT_NEAR(Loudest(played), EffectHeight(3), EffectHeight(3) / 10)
        << "not the scroll effect's loudness";
    EXPECT_EQ(Swings(played, EffectHeight(3) / 3), EffectCycles(3))
        << "not the scroll effect played once from start to end";
}

std::string Chunk(const std::string& id, const std::string& contents) {
    std::string chunk = id;
    AppendLittleEndian(chunk, static_cast<std::uint32_t>(contents.size()), 4);
    chunk += contents;
    if (contents.size() % 2 != 0) {
        chunk += '\0';
    }
    return chunk;
}

// 16-bit mono unless told otherwise.
std::string FormatChunk(std::uint32_t rate, std::uint16_t channels = 1, std::uint16_t bits = 16);

std::string Riff(const std::string& chunks) {
    std::string wav = "RIFF";
    AppendLittleEndian(wav, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return wav + "WAVE" + chunks;
}

std::string FormatChunk(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    std::string format;
    AppendLittleEndian(format, 1, 2);  // PCM
    AppendLittleEndian(format, channels, 2);
    AppendLittleEndian(format, rate, 4);
    AppendLittleEndian(format, rate * channels * bits / 8, 4);
    AppendLittleEndian(format, channels * bits / 8, 2);
    AppendLittleEndian(format, bits, 2);
    return Chunk("fmt ", format);
}

// The head of a WAV whose data chunk claims `dataBytes` that the file (as
// one with holes, whose size is all there is to see) really holds.
struct Sparse {
    std::string head;
    std::uint64_t fileSize;
};
Sparse SparseWav(const std::string& format, std::uint32_t dataBytes) {
    std::string chunks = format + "data";
    AppendLittleEndian(chunks, dataBytes, 4);
    std::string head = "RIFF";
    AppendLittleEndian(head, static_cast<std::uint32_t>(4 + chunks.size() + dataBytes), 4);
    head += "WAVE" + chunks;
    return {head, head.size() + dataBytes};
}

// Only a RIFF/WAVE file whose declared sizes hold reaches the mixer: one
// that runs past the end of the file, claims an absurd rate, or would take
// more than LARGEST_SOUND_BYTES to load is refused, and so is anything that is
// no WAV at all, which the mixer would hand to another loader.
TEST(SoundHeaders, AreBelievedUnlessTheyClaimMoreThanTheFileOrAnAbsurdRate) {
    const std::string samples(200, 'a');
    std::string overlong = Riff(FormatChunk(MIXER_FREQUENCY) + Chunk("data", samples));
    overlong = overlong.substr(0, overlong.size() - 1);  // one sample byte short
    std::string riffTooLong = Riff(FormatChunk(MIXER_FREQUENCY) + Chunk("data", samples));
    riffTooLong[4] = static_cast<char>(riffTooLong[4] + 2);
    // The loader of another kind of sound used to spin on this for ever.
    const std::string aiffWithoutSamples(
        "FORM\0\0\0\036AIFFCOMM\0\0\0\022\0\001\0\0\0\062\0\020\100\015\254\104\0\0\0\0\0\0", 38);
    // The most that loads: 16-bit stereo at the mixer's rate, as much as the bound.
    const std::uint32_t largest = LARGEST_SOUND_BYTES - MIXER_CHANNELS * 2;
    const std::pair<const char*, Sparse> believed[] = {
        {"one of ours", {EffectWav(1), EffectWav(1).size()}},
        {"at the lowest rate", {Riff(FormatChunk(LOWEST_SOUND_RATE) + Chunk("data", samples)), 0}},
        {"a list chunk first",
         {Riff(Chunk("LIST", std::string(33, 'i')) + FormatChunk(8000) + Chunk("data", samples)),
          0}},
        {"data before fmt", {Riff(Chunk("data", samples) + FormatChunk(11025)), 0}},
        {"as large as loads", SparseWav(FormatChunk(MIXER_FREQUENCY, 2, 16), largest)},
    };
    for (const auto& [name, file] : believed) {
        const std::uint64_t size = file.fileSize != 0 ? file.fileSize : file.head.size();
        EXPECT_TRUE(SoundIsBelievable(BytesReader(file.head), size)) << name;
    }
    const std::pair<const char*, Sparse> refused[] = {
        {"data chunk past the end", {overlong, 0}},
        {"RIFF size past the end", {riffTooLong, 0}},
        {"a list chunk past the end",
         {Riff(std::string("LIST\xe8\x03\0\0ab", 10) + FormatChunk(8000) + Chunk("data", samples)),
          0}},
        {"one sample a second", {Riff(FormatChunk(1) + Chunk("data", samples)), 0}},
        {"just below the lowest rate",
         {Riff(FormatChunk(LOWEST_SOUND_RATE - 1) + Chunk("data", samples)), 0}},
        {"rate after the data", {Riff(Chunk("data", samples) + FormatChunk(10)), 0}},
        {"not a WAV", {"OggS" + std::string(100, 'o'), 0}},
        {"an AIFF", {aiffWithoutSamples, 0}},
        {"RIFF but no WAVE", {"RIFF" + std::string("\x04\0\0\0AVI ", 8), 0}},
        {"cut inside the header", {EffectWav(1).substr(0, 20), 0}},
        {"no data chunk", {Riff(FormatChunk(22050)), 0}},
        {"no fmt chunk", {Riff(Chunk("data", samples)), 0}},
        {"0 bits a sample", {Riff(FormatChunk(8000, 1, 0) + Chunk("data", samples)), 0}},
        {"one byte more than loads", SparseWav(FormatChunk(MIXER_FREQUENCY, 2, 16), largest + 4)},
        {"256 MiB with holes", SparseWav(FormatChunk(MIXER_FREQUENCY, 2, 16), 256u << 20)},
        {"stretched past the bound",
         SparseWav(FormatChunk(LOWEST_SOUND_RATE, 1, 8), LARGEST_SOUND_BYTES / 16)},
    };
    for (const auto& [name, file] : refused) {
        const std::uint64_t size = file.fileSize != 0 ? file.fileSize : file.head.size();
        EXPECT_FALSE(SoundIsBelievable(BytesReader(file.head), size)) << name;
    }
}

}  // namespace
