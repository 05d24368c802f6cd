// render_frames: draws a few typical frames with the game's own renderer and
// pictures, headless, and writes each screen as a BMP file.
//
//   render_frames OUTDIR      (run where data/ is, e.g. the repository root)
//
// The frames: a fresh game, the same game trembling after some takes, the
// game-over frame and the dissolve after it, and the title menu with each
// option selected. A fixed seed makes the files the same on every run.

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/board_rules.h"
#include "model/game_record.h"
#include "presentation/pictures.h"
#include "presentation/renderer.h"
#include "presentation/sdl_start.h"

namespace {

constexpr unsigned SEED = 20261222;

bool Save(const std::filesystem::path& folder, const char* name) {
    const std::string path = (folder / name).string();
    if (SDL_SaveBMP(pictures.screen, path.c_str()) != 0) {
        std::fprintf(stderr, "render_frames: cannot write %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// Walks the cursor with the game's own moves until `pairs` pairs are taken or
// the steps run out: a take whenever one is next to the cursor, otherwise the
// first step that is allowed, upwards first, where the pairs are.
void TakePairs(GameRecord& record, int pairs) {
    using Move = int (*)(GameRecord&);
    const Move moves[] = {MoveUp, MoveRight, MoveLeft, MoveDown};
    for (int step = 0; step < 60 && record.score < pairs * TAKE_POINTS; ++step) {
        bool took = false;
        for (const Move move : moves) {
            GameRecord trial = record;
            if (move(trial) != 0 && trial.score > record.score) {
                record = trial;
                took = true;
                break;
            }
        }
        for (const Move move : moves) {
            if (took || move(record) != 0) {
                break;
            }
        }
    }
}

void FreePictures() {
    SDL_Surface* all[] = {pictures.background, pictures.element[0], pictures.element[1],
                          pictures.element[2], pictures.element[3], pictures.shield,
                          pictures.cursor[0],  pictures.cursor[1],  pictures.gameOver,
                          pictures.splash,     pictures.option[0],  pictures.option[1],
                          pictures.option[2],  pictures.font};
    for (SDL_Surface* picture : all) {
        SDL_FreeSurface(picture);
    }
    pictures = PictureSet{};
}

bool RenderAll(const std::filesystem::path& out) {
    std::srand(SEED);
    GameRecord game{};
    game.bestScore = 1250;
    NewGame(game);
    DrawFrame(game);
    if (!Save(out, "01_new_game.bmp")) {
        return false;
    }

    TakePairs(game, 4);
    game.countdown = 5;
    DrawFrame(game);
    if (!Save(out, "02_trembling.bmp")) {
        return false;
    }

    // Pushed off the board: the game is over. Its last frame is still the
    // board; the dissolve starts with the next one.
    game.playing = 0;
    game.cursorRow = ROW_OFF_BOARD;
    game.message = MESSAGE_GAME_OVER;
    game.countdown = 40;
    DrawFrame(game);
    if (!Save(out, "03_game_over.bmp")) {
        return false;
    }
    for (int frame = 0; frame < 8; ++frame) {
        DrawFrame(game);
    }
    if (!Save(out, "04_dissolve_8_frames.bmp")) {
        return false;
    }
    for (int frame = 0; frame < 40; ++frame) {
        DrawFrame(game);
    }
    if (!Save(out, "05_dissolve_48_frames.bmp")) {
        return false;
    }

    const char* menus[] = {"06_menu_0.bmp", "07_menu_1.bmp", "08_menu_2.bmp"};
    for (std::int16_t selection = 0; selection < 3; ++selection) {
        DrawMenu(selection);
        if (!Save(out, menus[selection])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_frames OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "render_frames: cannot make %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }

    // No window and no sound device: only the screen surface matters here.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!StartVideo()) {
        std::fprintf(stderr, "render_frames: video or a picture in data/ failed: %s\n",
                     SDL_GetError());
        FreePictures();
        SDL_Quit();
        return 1;
    }
    const bool ok = RenderAll(out);
    FreePictures();
    SDL_Quit();
    return ok ? 0 : 1;
}
