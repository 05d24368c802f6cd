/*
 * Checks how a data file is opened behind a judge of its header, and how the reader given to that
 * judge behaves. The judge is a plain function, so it leaves what it saw in one shared record,
 * which the tests read after the open; that record has to be fresh before each open or its call
 * count would add up. The reader is also tested alone, over a stream in memory.
 */
#include "persistence/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// What the judge of a file's header was shown, and what it answers.
struct Judge {
    bool answer = true;
    int calls = 0;
    std::uint64_t fileSize = 0;
    std::string head;  // the first bytes it read, through the reader it was given
};
Judge judge;

bool Judged(const ReadAt& readAt, std::uint64_t fileSize) {
    ++judge.calls;
    judge.fileSize = fileSize;
    std::uint8_t bytes[16] = {};
    // The count readAt returns becomes the length, so a file shorter than 16 bytes gives a shorter
    // head without the zero padding.
    judge.head.assign(reinterpret_cast<const char*>(bytes), readAt(0, bytes, sizeof bytes));
    // The judge may read anywhere; the stream must still come back at its start.
    readAt(fileSize > 3 ? fileSize - 3 : 0, bytes, 3);
    return judge.answer;
}

// Reads from wherever the stream stands and does not rewind, so a stream handed over past its
// start shows up as missing bytes.
std::string ReadAll(SDL_RWops* stream) {
    std::string bytes;
    char buffer[64];
    for (int got; (got = SDL_RWread(stream, buffer, 1, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

class DataFile : public ::testing::Test {
protected:
    void SetUp() override { judge = Judge{}; }

    ScratchDir scratch;
};

TEST_F(DataFile, ABelievedFileIsHandedOverAtItsStart) {
    const std::string contents = "RIFF and then some bytes of a sound";
    WriteFileBytes("effect.wav", contents);

    SDL_RWops* stream = OpenDataFile("effect.wav", Judged);

    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(judge.calls, 1);
    EXPECT_EQ(judge.fileSize, contents.size());
    EXPECT_EQ(judge.head, contents.substr(0, 16));
    EXPECT_EQ(ReadAll(stream), contents);
    SDL_RWclose(stream);
}

TEST_F(DataFile, WhatIsNoBelievedRegularFileGivesNoStream) {
    struct Case {
        const char* name;
        void (*make)();
        // True in the cases that are no regular file, so a null stream there cannot come from the
        // judge's refusal.
        bool believed;
        int judged;  // whether the judge is asked at all
    };
    const std::vector<Case> cases = {
        {"a header that lies", [] { WriteFileBytes("file", "BM lies"); }, false, 1},
        {"no file", [] {}, true, 0},
        {"a folder", [] { fs::create_directory("file"); }, true, 0},
        // A FIFO without a writer would block the open for ever.
        {"a FIFO", [] { ASSERT_EQ(mkfifo("file", 0600), 0); }, true, 0},
        {"a link to nowhere", [] { fs::create_symlink("nowhere", "file"); }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one name, and the one before may have left a folder, a FIFO or a link
        // there.
        fs::remove_all("file");
        c.make();
        judge = Judge{};
        judge.answer = c.believed;
        SDL_RWops* stream = OpenDataFile("file", Judged);
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr) {
            SDL_RWclose(stream);
        }
        EXPECT_EQ(judge.calls, c.judged);
    }
}

TEST(StreamReader, ReadsAtAnyOffsetAndNothingBeyondTheEnd) {
    const std::string bytes = "0123456789";
    // The stream reads this memory in place, so bytes must outlive it.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(stream, nullptr);
    const ReadAt read = StreamReader(stream);
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::string wanted;
    };
    // Offset 6 has only 4 of the 10 bytes asked for. 1 << 40 cut to 32 bits would be 0 and wrongly
    // give "0123".
    for (const Case& c : {Case{0, 4, "0123"}, Case{6, 10, "6789"}, Case{3, 2, "34"},
                          Case{10, 4, ""}, Case{1ull << 40, 4, ""}}) {
        std::uint8_t into[16] = {};
        const std::size_t got = read(c.offset, into, c.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(into), got), c.wanted)
            << "at " << c.offset;
    }
    SDL_RWclose(stream);
}

}  // namespace
