// The situations the performance tools measure, each a named scene: the game
// started headless in a scratch directory, a record, and one frame of our own
// code for it. The benchmarks, the call recorder and the callgrind driver all
// build their scenes here, so that "the same case" means the same code path
// and the same random draws in every one of them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/headless_game.h"
#include "model/game_record.h"

enum class SceneKind {
    Board,      // DrawFrame, board mode, no tremble
    Trembling,  // DrawFrame, board mode, countdown at the tremble threshold
    Dissolve,   // DrawFrame after the game ended
    Menu,       // DrawMenu
    Present,    // PresentFrame
    Play,  // UpdatePlayFrame (with a taking move) + DrawFrame + PresentFrame + PlayRequestedSounds
};

struct Scene {
    SceneKind kind;
    int pairs;  // pairs on the board (board, trembling and play scenes)
    std::string name;
};

// "board-P", "trembling-P" and "play-P" (P from 0 to 35), "dissolve", "menu",
// "present"; nothing for any other name.
std::optional<Scene> SceneNamed(const std::string& name);

// The scenes the benchmark table reports, apart from the board sweep.
std::vector<std::string> HeadlineScenes();

struct SceneState {
    GameRecord start;   // the record every play frame starts from
    GameRecord record;  // the record drawn
    std::int16_t selection;
};

// Board of the given number of pairs (filled cell by cell in board order),
// the player at (2, 0) carrying element 1 next to a pair that holds a 1, and
// a five-digit score and best score in the status line.
GameRecord BoardRecord(int pairs, std::int16_t countdown);

// Puts the program into the scene's first state: seeds rand(), resets the
// renderer and the latches, clears the screen, fills the state.
void EnterScene(const Scene& scene, SceneState& state);

// One frame of our code for the scene.
void RunSceneFrame(const Scene& scene, SceneState& state);

// The seed EnterScene gives rand().
constexpr unsigned SCENE_SEED = 20240601u;

// Bytes of the screen's pixels.
std::vector<std::uint8_t> ScreenBytes();
