// Writes the inputs of the fuzz targets under the directory given (fuzz/):
// the seed corpus in corpus/<target>/ (autosave images with play scripts after
// them, best-score files, texts with their position bytes) and inputs that
// reproduce faults found earlier, kept in the corpus so they stay fixed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flow/play_loop.h"
#include "model/board_rules.h"
#include "model/little_endian.h"
#include "persistence/save_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Image(const GameRecord& record) {
    const RecordImage image = ImageOfRecord(record);
    return Bytes(image.begin(), image.end());
}

// Script steps of fuzz_autosave: a press and how many frames the step lasts.
std::uint8_t Press(int button, int frames = 1) {
    return static_cast<std::uint8_t>(0x10 | button | (frames - 1) << 5);
}
std::uint8_t Idle(int frames) {
    return static_cast<std::uint8_t>((frames - 1) << 5);
}

Bytes WithScript(Bytes image, const Bytes& script) {
    image.insert(image.end(), script.begin(), script.end());
    return image;
}

GameRecord NewGameFromSeed(unsigned seed) {
    GameRecord record{};
    std::srand(seed);
    NewGame(record);
    return record;
}

Bytes Hiscore(std::uint32_t best, std::uint32_t check) {
    Bytes bytes(8);
    WriteLittleEndian(bytes.data(), best, 4);
    WriteLittleEndian(bytes.data() + 4, check, 4);
    return bytes;
}

Bytes Text(std::int8_t x, std::int8_t y, const std::string& text) {
    Bytes bytes{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Moves in every direction, a leave (saved and resumed), idle stretches
// long enough for scrolls, and a leave by Start.
Bytes PlayScript() {
    Bytes play;
    for (const int button : {6, 0, 2, 4, 13, 15, 12, 14}) {
        play.push_back(Press(button));
    }
    play.push_back(Press(11));
    for (int i = 0; i < 12; ++i) {
        play.push_back(Idle(8));
        play.push_back(Press(i % 2 == 0 ? 0 : 6));
    }
    play.push_back(Press(8));
    for (int i = 0; i < 30; ++i) {
        play.push_back(Idle(8));
    }
    return play;
}

// Games in progress, near their ends and over, each followed by the script.
void WriteAutosaves(const fs::path& dir) {
    const Bytes play = PlayScript();
    const GameRecord fresh = NewGameFromSeed(1);
    Write(dir / "new-game", WithScript(Image(fresh), play));

    GameRecord fast = NewGameFromSeed(2);
    fast.score = FAST_SCORE + 1000;
    fast.bestScore = FAST_SCORE + 2000;
    UpdateInterval(fast);
    fast.countdown = WARNING_COUNTDOWN + 1;
    Write(dir / "fast-game", WithScript(Image(fast), play));

    // The next scroll ends it: the cell above the player holds neither half
    // of what the player carries.
    GameRecord ending = NewGameFromSeed(3);
    const int carried = ending.carriedElement;
    ending.board[CellIndex(0, 1)] =
        static_cast<Cell>((carried + 1) % ELEMENT_COUNT * 16 + (carried + 2) % ELEMENT_COUNT);
    ending.countdown = 1;
    ending.score = 120;
    ending.bestScore = 90;
    Write(dir / "about-to-end", WithScript(Image(ending), play));

    GameRecord finished = NewGameFromSeed(4);
    finished.playing = 0;
    finished.cursorRow = ROW_OFF_BOARD;
    finished.message = MESSAGE_GAME_OVER;
    finished.score = 340;
    finished.bestScore = 500;
    Write(dir / "finished-game", WithScript(Image(finished), play));

    Bytes truncated = Image(fresh);
    truncated.pop_back();
    Write(dir / "one-byte-short", truncated);

    // A take from a score with no room left for TAKE_POINTS: LoadAutosave
    // must refuse it (it once accepted it, and the take overflowed).
    GameRecord nearTheTop = NewGameFromSeed(1);
    const int element = nearTheTop.carriedElement;
    nearTheTop.board[CellIndex(1, 0)] =
        static_cast<Cell>(element * 16 + (element + 1) % ELEMENT_COUNT);
    nearTheTop.score = 0x7FFFFFFF - 5;
    Write(dir / "score-overflow-on-a-take", WithScript(Image(nearTheTop), {Press(6)}));
    // A take at the highest score an autosave may hold, then leaving: the game
    // saved must load again (the take once raised the score past it).
    GameRecord atTheTop = nearTheTop;
    atTheTop.score = MAX_PLAUSIBLE_SCORE;
    Write(dir / "take-at-the-highest-score", WithScript(Image(atTheTop), {Press(6), Press(11)}));
}

void WriteHiscores(const fs::path& dir) {
    Write(dir / "zero", Hiscore(0, SCORE_CHECK_ADDEND));
    Write(dir / "score", Hiscore(12340, 12340 + SCORE_CHECK_ADDEND));
    Write(dir / "largest", Hiscore(0x7FFFFFFF, 0x7FFFFFFFu + SCORE_CHECK_ADDEND));
    Write(dir / "negative", Hiscore(0xFFFFFF9C, 0xFFFFFF9Cu + SCORE_CHECK_ADDEND));
    Write(dir / "bad-check", Hiscore(500, 501 + SCORE_CHECK_ADDEND));
    Bytes longer = Hiscore(60, 60 + SCORE_CHECK_ADDEND);
    longer.push_back(0x42);
    Write(dir / "one-byte-long", longer);
    longer.resize(7);
    Write(dir / "one-byte-short", longer);
    Write(dir / "empty", {});
}

void WriteTexts(const fs::path& dir) {
    Write(dir / "score", Text(1, 1, "SCORE : 1234"));
    Write(dir / "game-over", Text(1, 1, "GAME OVER, SCORE : 50"));
    Write(dir / "congratulations", Text(36, 1, "CONGRATULATIONS : 2147483647"));
    Write(dir / "off-the-left-edge", Text(-2, 50, "BEST : -100"));
    std::string every;
    for (int c = 1; c < 256; ++c) {
        every.push_back(static_cast<char>(c));
    }
    Write(dir / "every-byte", Text(0, 100, every));
    Write(dir / "bottom-edge", Text(10, 117, "\x7f\x80\xff\x1f tail"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FUZZ_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::path(argv[1]) / "corpus";
    WriteAutosaves(root / "autosave");
    WriteHiscores(root / "hiscore");
    WriteTexts(root / "text");
    return 0;
}
