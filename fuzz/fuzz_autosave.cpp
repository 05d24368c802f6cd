// Arbitrary bytes as "autosave.tvn". The first 64 bytes (or all of a shorter
// input) are the file; when LoadAutosave accepts it, every further byte is a
// step of a play script:
//   bits 0-3  a button number 0 to 15
//   bit 4     press it before the step's first frame
//   bits 5-7  the step lasts 1 to 8 frames
// At most MAX_FRAMES frames are played, each one updated, drawn on the dummy
// screen, sounded and paced in virtual time. Leaving a game in progress saves
// it and resumes it the way the outer loop does; leaving a finished game
// starts a new one.
#include <cstdint>
#include <cstring>

#include "flow/play_loop.h"
#include "fuzz_support.h"
#include "model/board_rules.h"
#include "model/game_record.h"
#include "persistence/save_files.h"

namespace {

constexpr int MAX_FRAMES = 400;

bool SameImage(const GameRecord& a, const GameRecord& b) {
    return ImageOfRecord(a) == ImageOfRecord(b);
}

std::int32_t BestScoreOnFile() {
    GameRecord probe{};
    LoadBestScore(probe);
    return probe.bestScore;
}

// What must hold after every frame, whatever the record started as.
void CheckFrame(const GameRecord& before, const GameRecord& after) {
    FUZZ_CHECK(IsPlausibleRecord(after), &after);
    FUZZ_CHECK(after.soundRequests == 0, &after);
    FUZZ_CHECK(after.score >= before.score, &after);
    if (before.playing == 0) {
        // A finished game stays as it is: only the dissolve is drawn.
        FUZZ_CHECK(after.board == before.board && after.score == before.score &&
                       after.message == before.message && after.playing == 0,
                   &after);
    }
    if (before.playing == 1 && after.playing == 0) {
        FUZZ_CHECK(after.bestScore >= after.score, &after);
        if (after.message == MESSAGE_NEW_BEST) {
            FUZZ_CHECK(after.bestScore == after.score, &after);
            FUZZ_CHECK(BestScoreOnFile() == after.bestScore, &after);
        } else {
            FUZZ_CHECK(after.bestScore == before.bestScore, &after);
        }
    }
}

// The outer loop's part after a leave request.
void Leave(GameRecord& record, std::uint8_t result) {
    if (result == 1) {
        SaveAutosave(record);
        GameRecord resumed{};
        FUZZ_CHECK(LoadAutosave(resumed), &record);
        FUZZ_CHECK(SameImage(resumed, record), &record);
        record = resumed;
    } else {
        NewGame(record);
    }
    LoadBestScore(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzedGame(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResetGameState();
    const std::size_t fileSize = size < RECORD_SIZE ? size : RECORD_SIZE;
    WriteFileBytes(AUTOSAVE_FILE, std::string(reinterpret_cast<const char*>(data), fileSize));

    GameRecord record{};
    std::memset(&record, 0xA5, sizeof record);
    const GameRecord untouched = record;
    if (!LoadAutosave(record)) {
        FUZZ_CHECK(std::memcmp(&record, &untouched, sizeof record) == 0, &record);
        return 0;
    }
    FUZZ_CHECK(fileSize == RECORD_SIZE, &record);
    FUZZ_CHECK(std::memcmp(ImageOfRecord(record).data(), data, RECORD_SIZE) == 0, &record);

    // The outer loop takes the best score from the best-score file; here the
    // file holds whatever best score the image carried, so every value the
    // fuzzer puts there is one a real best-score file could hold.
    SaveBestScore(record);
    LoadBestScore(record);

    int frames = 0;
    for (std::size_t at = fileSize; at < size && frames < MAX_FRAMES; ++at) {
        const std::uint8_t step = data[at];
        if ((step & 0x10) != 0) {
            Push(ButtonPress(step & 0x0F));
        }
        for (int repeat = 0; repeat <= (step >> 5) && frames < MAX_FRAMES; ++repeat, ++frames) {
            const GameRecord before = record;
            const std::uint32_t start = VirtualNow();
            const LeaveRequest leave = RunPlayFrame(record);
            FUZZ_CHECK(VirtualNow() - start == FRAME_MS, &record);
            CheckFrame(before, record);
            if (leave.requested) {
                FUZZ_CHECK(leave.playing == before.playing, &record);
                Leave(record, leave.playing);
            }
        }
    }
    return 0;
}
