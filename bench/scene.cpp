/*
 * Turns a scene name into a fixed game state and runs single frames of it, so that repeated runs
 * do the same work. SceneNamed parses the name, EnterScene builds the start record and resets the
 * shared renderer, input and screen state, and RunSceneFrame then runs one frame per call.
 * EnterScene must come before the first frame, and the screen surface must exist before either.
 * ScreenBytes copies out the pixels a frame left behind.
 */
#include "bench/scene.h"

#include <cstdlib>
#include <cstring>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/play_loop.h"
#include "presentation/pictures.h"
#include "presentation/renderer.h"
#include "presentation/video_mode.h"

namespace {

// The twelve pairs of two different elements, in the order boards use them.
constexpr Cell PAIRS[] = {0x01, 0x02, 0x03, 0x10, 0x12, 0x13, 0x20, 0x21, 0x23, 0x30, 0x31, 0x32};
constexpr int PAIR_KINDS = sizeof PAIRS / sizeof PAIRS[0];

constexpr std::int16_t CALM_COUNTDOWN = 40;
constexpr std::int16_t TREMBLING_SCENE_COUNTDOWN = 5;

// Starts from a full board, then marks play as over and moves the cursor off the board, so the
// frame is drawn with the game-over message.
GameRecord DissolveRecord() {
    GameRecord record = BoardRecord(BOARD_CELLS, CALM_COUNTDOWN);
    record.playing = 0;
    record.cursorRow = ROW_OFF_BOARD;
    record.message = MESSAGE_GAME_OVER;
    return record;
}

}  // namespace

std::optional<Scene> SceneNamed(const std::string& name) {
    const struct {
        const char* prefix;
        SceneKind kind;
    } withPairs[] = {{"board-", SceneKind::Board},
                     {"trembling-", SceneKind::Trembling},
                     {"play-", SceneKind::Play}};
    for (const auto& entry : withPairs) {
        const std::size_t length = std::strlen(entry.prefix);
        if (name.compare(0, length, entry.prefix) != 0) {
            continue;
        }
        char* end = nullptr;
        const long pairs = std::strtol(name.c_str() + length, &end, 10);
        // Rejects a missing number ("board-"), trailing text ("board-35x") and counts outside 0 to
        // BOARD_CELLS. A number too large for long comes back from strtol as LONG_MAX and fails
        // the range check too.
        if (end == name.c_str() + length || *end != '\0' || pairs < 0 || pairs > BOARD_CELLS) {
            return std::nullopt;
        }
        return Scene{entry.kind, static_cast<int>(pairs), name};
    }
    if (name == "dissolve")
        return Scene{SceneKind::Dissolve, BOARD_CELLS, name};
    if (name == "menu")
        return Scene{SceneKind::Menu, 0, name};
    if (name == "present")
        return Scene{SceneKind::Present, 0, name};
    return std::nullopt;
}

std::vector<std::string> HeadlineScenes() {
    return {"board-0", "board-35", "trembling-35", "dissolve", "menu", "present", "play-35"};
}

// Fills cells from index 0 and repeats the twelve pairs: with 35, cells 0 to 11 and 12 to 23 each
// get the whole list and cells 24 to 34 its first eleven. The remaining cells stay zero. The
// caller must keep pairs within BOARD_CELLS.
GameRecord BoardRecord(int pairs, std::int16_t countdown) {
    GameRecord record{};
    for (int i = 0; i < pairs; ++i) {
        record.board[i] = PAIRS[i % PAIR_KINDS];
    }
    record.cursorColumn = 2;
    record.cursorRow = 0;
    record.carriedElement = 1;
    record.score = 12340;
    record.bestScore = 56780;
    record.countdown = countdown;
    record.interval = CALM_COUNTDOWN;
    record.playing = 1;
    record.message = MESSAGE_SCORE;
    return record;
}

void EnterScene(const Scene& scene, SceneState& state) {
    // Reseeding on each entry makes any rand() sequence drawn by the scene repeat from run to run.
    std::srand(SCENE_SEED);
    state = SceneState{};
    switch (scene.kind) {
        case SceneKind::Trembling:
            state.start = BoardRecord(scene.pairs, TREMBLING_SCENE_COUNTDOWN);
            break;
        case SceneKind::Dissolve:
            state.start = DissolveRecord();
            break;
        default:
            state.start = BoardRecord(scene.pairs, CALM_COUNTDOWN);
            break;
    }
    state.record = state.start;
    state.selection = 1;
    // The flag follows the start record: 0 for dissolve, 1 for every other scene.
    rendererState = RendererState{static_cast<std::uint8_t>(state.start.playing), 0};
    inputState.buttonLatches.fill(0);
    inputState.desktopRequests.fill(0);
    SDL_FillRect(pictures.screen, nullptr, 0);
}

void RunSceneFrame(const Scene& scene, SceneState& state) {
    switch (scene.kind) {
        case SceneKind::Board:
        case SceneKind::Trembling:
        case SceneKind::Dissolve:
            DrawFrame(state.record);
            break;
        case SceneKind::Menu:
            DrawMenu(state.selection);
            break;
        case SceneKind::Present:
            PresentFrame();
            break;
        case SceneKind::Play:
            // Every frame starts from the same record, with a press of left
            // latched: the player takes the pair on the left, which sounds.
            state.record = state.start;
            inputState.buttonLatches[LATCH_LEFT] = 1;
            UpdatePlayFrame(state.record);
            DrawFrame(state.record);
            PresentFrame();
            PlayRequestedSounds(state.record);
            break;
    }
}

std::vector<std::uint8_t> ScreenBytes() {
    SDL_Surface* screen = pictures.screen;
    std::vector<std::uint8_t> bytes;
    SDL_LockSurface(screen);
    const auto* pixels = static_cast<const std::uint8_t*>(screen->pixels);
    const std::size_t row = static_cast<std::size_t>(screen->w) * screen->format->BytesPerPixel;
    for (int y = 0; y < screen->h; ++y) {
        // Copies only the visible bytes of each row: pitch may exceed width times pixel size, and
        // that padding would otherwise end up in the result.
        bytes.insert(bytes.end(), pixels + y * screen->pitch, pixels + y * screen->pitch + row);
    }
    SDL_UnlockSurface(screen);
    return bytes;
}
