// The real binary, headless, with one of its pictures or sounds spoiled. A bad
// picture may stop start-up (status 255, nothing written) or be converted and
// played with; a bad sound only stays silent. Either way the process ends by
// itself, with no signal and no sanitizer report, and holds no more memory
// than a few tens of MB, whatever a header claims. A FIFO, or a link to an
// idle standard input, in place of a file counts as a missing file.
//
// Every run resumes EndingGame (its sound effects, the game-over picture and the
// font are used) and plays it to its end, so a run that played writes the
// new best score of 50.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "devices/sound.h"
#include "harness/media_bytes.h"
#include "harness/scratch_dir.h"
#include "model/sound_effects.h"
#include "persistence/save_files.h"
#include "presentation/pictures.h"
#include "reliability/real_binary.h"

namespace {

// The good picture at another depth.
std::string AtDepth(const std::string& good, int bits) {
    const std::optional<Picture> picture = ReadBitmap24(good);
    if (!picture) {
        ADD_FAILURE() << "not a 24-bit picture";
        return good;
    }
    return BitmapBytes(*picture, bits);
}

std::string Garbage(const std::string& magic, std::size_t size, const std::string& seedText) {
    std::seed_seq seed(seedText.begin(), seedText.end());
    std::mt19937 random(seed);
    std::string bytes = magic;
    while (bytes.size() < size) {
        bytes += static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::string Overlong(const std::string& good) {
    const std::optional<std::string> spoiled = OverlongSound(good);
    if (!spoiled) {
        ADD_FAILURE() << "no data chunk";
        return good;
    }
    return *spoiled;
}

std::string OneHertz(const std::string& good) {
    const std::optional<std::string> spoiled = SoundAtOneHertz(good);
    if (!spoiled) {
        ADD_FAILURE() << "no fmt chunk";
        return good;
    }
    return *spoiled;
}

enum class Spoil {
    Empty,
    CutInHeader,
    CutInHalf,
    LastByteMissing,
    Garbage,
    Huge,
    Bits1,
    Bits4,
    Bits8,
    Bits16,
    Bits32,
    Overlong,
    ClaimsTwentyThousandSquare,
    ClaimsLargestSquare,
    ClaimsTwoBillionRows,
    OneHertz,
    Fifo,
    LinkToIdleStdin,
    Aiff,
    SparseAtTheBound,
    SparseHuge
};

struct Case {
    std::string file;  // in data/
    Spoil spoil;
};

std::string SpoilName(Spoil spoil) {
    switch (spoil) {
        case Spoil::Empty:
            return "Empty";
        case Spoil::CutInHeader:
            return "CutInHeader";
        case Spoil::CutInHalf:
            return "CutInHalf";
        case Spoil::LastByteMissing:
            return "LastByteMissing";
        case Spoil::Garbage:
            return "Garbage";
        case Spoil::Huge:
            return "HugeSize";
        case Spoil::Bits1:
            return "OneBitPerPixel";
        case Spoil::Bits4:
            return "FourBitsPerPixel";
        case Spoil::Bits8:
            return "EightBitsPerPixel";
        case Spoil::Bits16:
            return "SixteenBitsPerPixel";
        case Spoil::Bits32:
            return "ThirtyTwoBitsPerPixelWithAlpha";
        case Spoil::Overlong:
            return "DataChunkLongerThanTheFile";
        case Spoil::ClaimsTwentyThousandSquare:
            return "ClaimsTwentyThousandSquare";
        case Spoil::ClaimsLargestSquare:
            return "ClaimsLargestSquare";
        case Spoil::ClaimsTwoBillionRows:
            return "ClaimsTwoBillionRows";
        case Spoil::OneHertz:
            return "OneSampleASecond";
        case Spoil::Fifo:
            return "Fifo";
        case Spoil::LinkToIdleStdin:
            return "LinkToIdleStandardInput";
        case Spoil::Aiff:
            return "AiffWithoutSamples";
        case Spoil::SparseAtTheBound:
            return "HonestAndAsLargeAsLoadsWithHoles";
        case Spoil::SparseHuge:
            return "HonestQuarterGibibyteWithHoles";
    }
    return "?";
}

// Files with holes whose headers tell the truth: all their size is there to
// read (as zeros), none of it on the disk. A picture of as many pixels as
// loads at 32 bits, a sound as large as loads (16-bit stereo at the mixer's
// rate), and a sound of 256 MiB.
constexpr std::uint32_t SPARSE_PICTURE_WIDTH = 1024;
constexpr std::uint32_t SPARSE_PICTURE_HEIGHT = LARGEST_PICTURE_PIXELS / SPARSE_PICTURE_WIDTH;
constexpr std::uint32_t HUGE_SOUND_BYTES = 256u << 20;

std::string SoundHead(std::uint32_t dataBytes) {
    std::string head = "RIFF";
    AppendLittleEndian(head, 36 + dataBytes, 4);
    head += "WAVEfmt ";
    for (const auto& [value, size] : {std::pair<std::uint32_t, int>{16, 4},
                                      {1, 2},
                                      {2, 2},
                                      {MIXER_FREQUENCY, 4},
                                      {MIXER_FREQUENCY * 4, 4},
                                      {4, 2},
                                      {16, 2}}) {
        AppendLittleEndian(head, value, size);
    }
    head += "data";
    AppendLittleEndian(head, dataBytes, 4);
    return head;
}

std::uint32_t SparseSoundBytes(Spoil spoil) {
    return spoil == Spoil::SparseHuge ? HUGE_SOUND_BYTES
                                      : static_cast<std::uint32_t>(LARGEST_SOUND_BYTES - 4);
}

std::string SparseHead(const Case& c) {
    if (c.file.ends_with(".bmp")) {
        return HeaderOnlyBitmap(SPARSE_PICTURE_WIDTH, SPARSE_PICTURE_HEIGHT, 32);
    }
    return SoundHead(SparseSoundBytes(c.spoil));
}

// The size a file with holes is stretched to after its head is written.
std::uint64_t SparseSize(const Case& c, const std::string& head) {
    if (c.spoil != Spoil::SparseAtTheBound && c.spoil != Spoil::SparseHuge) {
        return 0;
    }
    if (c.file.ends_with(".bmp")) {
        return head.size() + std::uint64_t{SPARSE_PICTURE_WIDTH} * SPARSE_PICTURE_HEIGHT * 4;
    }
    return head.size() + SparseSoundBytes(c.spoil);
}

std::string Spoiled(const std::string& good, const Case& c) {
    const bool picture = c.file.ends_with(".bmp");
    switch (c.spoil) {
        case Spoil::Empty:
            return "";
        case Spoil::CutInHeader:
            return good.substr(0, 20);
        case Spoil::CutInHalf:
            return good.substr(0, good.size() / 2);
        case Spoil::LastByteMissing:
            return good.substr(0, good.size() - 1);
        case Spoil::Garbage:
            return Garbage(picture ? "BM" : "RIFF", good.size(), c.file);
        case Spoil::Huge:
            return BitmapClaiming(1000000, 1000000);  // a million by a million
        case Spoil::Bits1:
            return AtDepth(good, 1);
        case Spoil::Bits4:
            return AtDepth(good, 4);
        case Spoil::Bits8:
            return AtDepth(good, 8);
        case Spoil::Bits16:
            return AtDepth(good, 16);
        case Spoil::Bits32:
            return AtDepth(good, 32);
        case Spoil::Overlong:
            return Overlong(good);
        case Spoil::ClaimsTwentyThousandSquare:
            return HeaderOnlyBitmap(20000, 20000, 32);
        case Spoil::ClaimsLargestSquare:
            return HeaderOnlyBitmap(65535, 65535, 32);
        case Spoil::ClaimsTwoBillionRows:
            return HeaderOnlyBitmap(1, 2'000'000'000, 1);
        case Spoil::OneHertz:
            return OneHertz(good);
        case Spoil::Aiff:
            // The other loader of the mixer used to read this for ever.
            return std::string(
                "FORM\0\0\0\036AIFFCOMM\0\0\0\022\0\001\0\0\0\062\0\020\100\015\254\104\0\0\0\0\0"
                "\0",
                38);
        case Spoil::SparseAtTheBound:
        case Spoil::SparseHuge:
            return SparseHead(c);
        case Spoil::Fifo:
        case Spoil::LinkToIdleStdin:
            break;  // not files at all: made by the runner
    }
    return good;
}

const char* const PICTURES[] = {"background", "element0", "element1", "element2", "element3",
                                "shield",     "cursor0",  "cursor1",  "gameover", "splash",
                                "option0",    "option1",  "option2",  "font"};
const Spoil PICTURE_SPOILS[] = {Spoil::Empty,
                                Spoil::CutInHeader,
                                Spoil::CutInHalf,
                                Spoil::LastByteMissing,
                                Spoil::Garbage,
                                Spoil::Huge,
                                Spoil::ClaimsTwentyThousandSquare,
                                Spoil::ClaimsLargestSquare,
                                Spoil::ClaimsTwoBillionRows,
                                Spoil::Fifo,
                                Spoil::LinkToIdleStdin,
                                Spoil::Bits1,
                                Spoil::Bits4,
                                Spoil::Bits8,
                                Spoil::Bits16,
                                Spoil::Bits32,
                                Spoil::SparseAtTheBound};
const Spoil SOUND_SPOILS[] = {
    Spoil::Empty,    Spoil::CutInHeader,      Spoil::CutInHalf, Spoil::Garbage,
    Spoil::Overlong, Spoil::OneHertz,         Spoil::Fifo,      Spoil::LinkToIdleStdin,
    Spoil::Aiff,     Spoil::SparseAtTheBound, Spoil::SparseHuge};

std::vector<Case> PictureCases() {
    std::vector<Case> cases;
    for (const char* name : PICTURES) {
        for (const Spoil spoil : PICTURE_SPOILS) {
            cases.push_back({std::string(name) + ".bmp", spoil});
        }
    }
    return cases;
}

std::vector<Case> SoundCases() {
    std::vector<Case> cases;
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        for (const Spoil spoil : SOUND_SPOILS) {
            cases.push_back({std::filesystem::path(effect.file).filename().string(), spoil});
        }
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.file << " " << SpoilName(c.spoil);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.file.substr(0, info.param.file.find('.'));
    return name + "_" + SpoilName(info.param.spoil);
}

// Output that is no fault: SDL's disk audio driver announces itself on
// stderr, and the sanitizer build's allocator says when it returned null for
// a request too large to meet (as the C library's malloc does silently).
std::string WithoutNotices(const std::string& output) {
    static const char* const NOTICES[] = {
        "CRITICAL: You are using the SDL disk i/o audio driver!",
        "CRITICAL:  Writing to file [",
    };
    std::istringstream lines(output);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        bool notice =
            line.starts_with("==") &&
            line.find("==WARNING: AddressSanitizer failed to allocate 0x") != std::string::npos;
        for (const char* text : NOTICES) {
            notice = notice || line.starts_with(text);
        }
        if (!notice) {
            kept += line + "\n";
        }
    }
    return kept;
}

// The most memory a run may hold, whatever its files claim: what the session
// needs (about 15 MB, 25 MB in the sanitizer build) and a few tens of MB more.
constexpr long PEAK_RESIDENT_KIB = 64 * 1024;

class SpoiledFile : public ::testing::TestWithParam<Case> {
protected:
    // Runs the session with the case's file spoiled; returns the outcome.
    Outcome Run(const std::vector<std::string>& env = {}, bool realTime = false) {
        const Kit kit(scratch.path / "kit");
        fs::create_directory(play);
        fs::copy(kit.data, play / "data");
        const fs::path file = play / "data" / GetParam().file;
        RunOptions options;
        if (GetParam().spoil == Spoil::Fifo) {
            fs::remove(file);
            EXPECT_EQ(mkfifo(file.c_str(), 0644), 0);
        } else if (GetParam().spoil == Spoil::LinkToIdleStdin) {
            // Standard input is a FIFO that the game itself holds open for
            // writing, so that a read of it waits for ever.
            fs::remove(file);
            fs::create_symlink("/dev/stdin", file);
            const fs::path idle = scratch.path / "idle";
            EXPECT_EQ(mkfifo(idle.c_str(), 0644), 0);
            options.wrapper = {"/bin/sh", "-c", "exec \"$@\" <>\"$0\"", idle.string()};
        } else {
            const std::string spoiled = Spoiled(ReadFileBytes(file), GetParam());
            WriteFileBytes(file, spoiled);
            if (const std::uint64_t size = SparseSize(GetParam(), spoiled); size != 0) {
                fs::resize_file(file, size);
            }
        }
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        options.presses = PLAY_TO_THE_END;
        options.preloads = {kit.stepShim.string()};
        options.env = env;
        options.realTime = realTime;
        options.env.push_back("TALVEN_PEAK_FILE=" + peakFile.string());
        const Outcome outcome = RunGame(kit, play, options);
        const std::string peakText = ReadFileBytes(peakFile);
        const long peak = peakText.empty() ? -1 : std::stol(peakText);
        std::printf("outcome of %s %s: %s, peak %ld KiB\n", GetParam().file.c_str(),
                    SpoilName(GetParam().spoil).c_str(), Describe(outcome).c_str(), peak);
        EXPECT_GE(peak, 0) << "no peak reported";
        EXPECT_LE(peak, PEAK_RESIDENT_KIB);
        return outcome;
    }

    bool Played() const { return ReadFileBytes(play / HISCORE_FILE) == HiscoreBytes(ENDING_SCORE); }

    ScratchDir scratch;
    fs::path play = scratch.path / "play";
    fs::path mixed = scratch.path / "mixed.raw";
    fs::path peakFile = scratch.path / "peak";
};

using SpoiledPicture = SpoiledFile;
using SpoiledSound = SpoiledFile;

TEST_P(SpoiledPicture, StopsStartUpWithStatus255OrPlaysToTheEnd) {
    const Outcome outcome = Run();
    ASSERT_TRUE(outcome.Exited(0) || outcome.Exited(255)) << Describe(outcome);
    EXPECT_EQ(WithoutNotices(outcome.output), "");
    if (outcome.status == 0) {
        EXPECT_TRUE(Played()) << "status 0, but the game did not reach its end";
    } else {
        EXPECT_FALSE(fs::exists(play / HISCORE_FILE)) << "start-up failed, yet something was saved";
    }
    EXPECT_EQ(ReadFileBytes(play / AUTOSAVE_FILE), ImageBytes(EndingGame()));
}

TEST_P(SpoiledSound, StaysSilentAndPlaysToTheEnd) {
    // The disk driver writes what the mixer made, so a run shows that its
    // sounds were really mixed. The mixer's thread runs in real time, and so
    // must the session, or it could end before the mixer ever ran.
    const Outcome outcome =
        Run({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixed.string(), "SDL_DISKAUDIODELAY=1"},
            true);
    ASSERT_TRUE(outcome.Exited(0)) << Describe(outcome);
    EXPECT_EQ(WithoutNotices(outcome.output), "");
    EXPECT_TRUE(Played());
    EXPECT_GT(fs::file_size(mixed), 0u) << "the mixer never ran";
}

INSTANTIATE_TEST_SUITE_P(Pictures, SpoiledPicture, ::testing::ValuesIn(PictureCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Sounds, SpoiledSound, ::testing::ValuesIn(SoundCases()), CaseName);

// The session itself, with nothing spoiled: what every case above is measured
// against.
TEST(UnspoiledFiles, PlayTheSessionToTheEndAndSaveTheBestScore) {
    ScratchDir scratch;
    const Kit kit(scratch.path / "kit");
    const fs::path play = scratch.path / "play";
    fs::create_directory(play);
    fs::create_directory_symlink(kit.data, play / "data");
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    RunOptions options;
    options.presses = PLAY_TO_THE_END;
    const Outcome outcome = RunGame(kit, play, options);
    ASSERT_TRUE(outcome.Exited(0)) << Describe(outcome);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
    EXPECT_EQ(ReadFileBytes(play / AUTOSAVE_FILE), ImageBytes(EndingGame()))
        << "a finished game is not saved";
}

}  // namespace
