// The real binary, headless, with one of its pictures or sounds spoiled. A bad
// picture may stop start-up (status 255, nothing written) or be converted and
// played with; a bad sound only stays silent. Either way the process ends by
// itself, with no signal and no sanitizer report, and holds no more memory
// than a few tens of MB, whatever a header claims. A FIFO, or a link to an
// idle standard input, in place of a file counts as a missing file.
//
// Every run resumes EndingGame (all four sounds, the game-over picture and the
// font are used) and plays it to its end, so a run that played writes the
// new best score of 50.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "persistence/save_files.h"
#include "reliability/real_binary.h"
#include "support/scratch_dir.h"

namespace {

std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

void PutLittle(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

struct Colour {
    std::uint8_t r, g, b;
};

// A picture as our generators write them: 24 bits a pixel, bottom-up rows.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // top row first
};

Picture ReadPicture(const std::string& bytes) {
    Picture picture;
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0 || Little(bytes, 28, 2) != 24) {
        ADD_FAILURE() << "not a 24-bit picture";
        return picture;
    }
    const std::uint32_t offset = Little(bytes, 10, 4);
    picture.width = static_cast<int>(Little(bytes, 18, 4));
    picture.height = static_cast<int>(Little(bytes, 22, 4));
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * 3 + 3) / 4 * 4;
    for (int y = 0; y < picture.height; ++y) {
        const std::size_t row = offset + stride * static_cast<std::size_t>(picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at = row + 3 * static_cast<std::size_t>(x);
            picture.pixels.push_back({static_cast<std::uint8_t>(bytes[at + 2]),
                                      static_cast<std::uint8_t>(bytes[at + 1]),
                                      static_cast<std::uint8_t>(bytes[at])});
        }
    }
    return picture;
}

// Palette index of a colour at 1, 4 or 8 bits a pixel, and the palettes.
int IndexOf(Colour c, int bits) {
    switch (bits) {
        case 1:
            return (c.r * 3 + c.g * 6 + c.b) / 10 >= 128 ? 1 : 0;
        case 4:
            return (c.r >= 128 ? 8 : 0) | (c.g >= 128 ? 4 : 0) | (c.b >= 128 ? 2 : 0) |
                   ((c.r + c.g + c.b) % 256 >= 128 ? 1 : 0);
        default:
            return (c.r >> 5) << 5 | (c.g >> 5) << 2 | c.b >> 6;
    }
}
Colour PaletteEntry(int index, int bits) {
    switch (bits) {
        case 1:
            return index == 0 ? Colour{0, 0, 0} : Colour{255, 255, 255};
        case 4: {
            const std::uint8_t level = (index & 1) != 0 ? 255 : 160;
            return {static_cast<std::uint8_t>((index & 8) != 0 ? level : 0),
                    static_cast<std::uint8_t>((index & 4) != 0 ? level : 0),
                    static_cast<std::uint8_t>((index & 2) != 0 ? level : 0)};
        }
        default:
            return {static_cast<std::uint8_t>((index >> 5) * 36),
                    static_cast<std::uint8_t>(((index >> 2) & 7) * 36),
                    static_cast<std::uint8_t>((index & 3) * 85)};
    }
}

// The picture as an uncompressed BMP of 1, 4, 8, 16 (5-5-5) or 32 bits a
// pixel; the 32-bit one carries a half-transparent alpha byte.
std::string WriteBitmap(const Picture& picture, int bits) {
    const std::uint32_t paletteEntries = bits <= 8 ? 1u << bits : 0;
    const std::uint32_t stride = (static_cast<std::uint32_t>(picture.width) * bits + 31) / 32 * 4;
    const std::uint32_t offset = 14 + 40 + 4 * paletteEntries;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(picture.height);
    std::string bytes = "BM";
    PutLittle(bytes, offset + imageSize, 4);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, offset, 4);
    PutLittle(bytes, 40, 4);
    PutLittle(bytes, static_cast<std::uint32_t>(picture.width), 4);
    PutLittle(bytes, static_cast<std::uint32_t>(picture.height), 4);
    PutLittle(bytes, 1, 2);
    PutLittle(bytes, static_cast<std::uint32_t>(bits), 2);
    PutLittle(bytes, 0, 4);  // no compression
    PutLittle(bytes, imageSize, 4);
    PutLittle(bytes, 2835, 4);
    PutLittle(bytes, 2835, 4);
    PutLittle(bytes, paletteEntries, 4);
    PutLittle(bytes, 0, 4);
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        const Colour c = PaletteEntry(static_cast<int>(i), bits);
        PutLittle(bytes, static_cast<std::uint32_t>(c.b | c.g << 8 | c.r << 16), 4);
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < picture.width; ++x) {
            const Colour c = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
            if (bits == 32) {
                row[bit / 8] = static_cast<char>(c.b);
                row[bit / 8 + 1] = static_cast<char>(c.g);
                row[bit / 8 + 2] = static_cast<char>(c.r);
                row[bit / 8 + 3] = static_cast<char>(0x80);
            } else if (bits == 16) {
                const int value = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
                row[bit / 8] = static_cast<char>(value & 0xFF);
                row[bit / 8 + 1] = static_cast<char>(value >> 8);
            } else {
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                row[bit / 8] = static_cast<char>(row[bit / 8] | IndexOf(c, bits) << shift);
            }
        }
        bytes += row;
    }
    return bytes;
}

// A header that promises a picture of a million by a million pixels.
std::string HugeBitmap() {
    Picture tiny{1, 1, {{1, 2, 3}}};
    std::string bytes = WriteBitmap(tiny, 32);
    const std::string huge = [] {
        std::string size;
        PutLittle(size, 1000000, 4);
        return size;
    }();
    bytes.replace(18, 4, huge);
    bytes.replace(22, 4, huge);
    return bytes;
}

// A picture with no pixels whose header claims width x height: the header and
// the palette alone, 54 bytes at 32 bits a pixel and 62 at 1 bit.
std::string LyingBitmap(std::uint32_t width, std::uint32_t height, int bits) {
    Picture tiny{1, 1, {{1, 2, 3}}};
    std::string bytes = WriteBitmap(tiny, bits);
    std::string size;
    PutLittle(size, width, 4);
    PutLittle(size, height, 4);
    bytes.replace(18, 8, size);
    return bytes.substr(0, Little(bytes, 10, 4));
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

// A sound whose data chunk claims far more bytes than follow.
std::string OverlongSound(std::string bytes) {
    const std::size_t data = bytes.find("data");
    if (data == std::string::npos) {
        ADD_FAILURE() << "no data chunk";
        return bytes;
    }
    std::string length;
    PutLittle(length, 0x7FFFFFF0u, 4);
    bytes.replace(data + 4, 4, length);
    return bytes.substr(0, data + 8 + 100);
}

// A sound whose samples are read as 8-bit mono recorded at one sample a
// second, which the mixer would stretch to 22,000 a second in stereo.
std::string OneHertzSound(std::string bytes) {
    const std::size_t format = bytes.find("fmt ");
    if (format == std::string::npos) {
        ADD_FAILURE() << "no fmt chunk";
        return bytes;
    }
    std::string fields;
    PutLittle(fields, 1, 2);  // PCM
    PutLittle(fields, 1, 2);  // mono
    PutLittle(fields, 1, 4);  // samples a second
    PutLittle(fields, 1, 4);  // bytes a second
    PutLittle(fields, 1, 2);  // bytes a sample
    PutLittle(fields, 8, 2);  // bits a sample
    bytes.replace(format + 8, fields.size(), fields);
    return bytes;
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
    LinkToIdleStdin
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
    }
    return "?";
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
            return HugeBitmap();
        case Spoil::Bits1:
            return WriteBitmap(ReadPicture(good), 1);
        case Spoil::Bits4:
            return WriteBitmap(ReadPicture(good), 4);
        case Spoil::Bits8:
            return WriteBitmap(ReadPicture(good), 8);
        case Spoil::Bits16:
            return WriteBitmap(ReadPicture(good), 16);
        case Spoil::Bits32:
            return WriteBitmap(ReadPicture(good), 32);
        case Spoil::Overlong:
            return OverlongSound(good);
        case Spoil::ClaimsTwentyThousandSquare:
            return LyingBitmap(20000, 20000, 32);
        case Spoil::ClaimsLargestSquare:
            return LyingBitmap(65535, 65535, 32);
        case Spoil::ClaimsTwoBillionRows:
            return LyingBitmap(1, 2'000'000'000, 1);
        case Spoil::OneHertz:
            return OneHertzSound(good);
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
                                Spoil::Bits32};
const Spoil SOUND_SPOILS[] = {Spoil::Empty,   Spoil::CutInHeader,    Spoil::CutInHalf,
                              Spoil::Garbage, Spoil::Overlong,       Spoil::OneHertz,
                              Spoil::Fifo,    Spoil::LinkToIdleStdin};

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
    for (int slot = 1; slot <= 4; ++slot) {
        for (const Spoil spoil : SOUND_SPOILS) {
            cases.push_back({"sfx" + std::to_string(slot) + ".wav", spoil});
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
    Outcome Run(const std::vector<std::string>& env = {}) {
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
            WriteFileBytes(file, Spoiled(ReadFileBytes(file), GetParam()));
        }
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        options.presses = PLAY_TO_THE_END;
        options.preloads = {kit.stepShim.string()};
        options.env = env;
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
    // sounds were really mixed.
    const Outcome outcome = Run(
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixed.string(), "SDL_DISKAUDIODELAY=1"});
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
