// game_numbers: the game's numbers and tables, read from its own headers, for
// the checks written in other languages (the walks in Python, the package
// checks in shell), so that none of them types a number of the game again.
//
//   game_numbers           everything as one JSON object (the build writes
//                          it to game_numbers.json beside the game)
//   game_numbers --data    the files the game loads from data/, one a line
//
// Every value is the constant the game itself is built with.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "flow/pacing.h"
#include "flow/play_loop.h"
#include "flow/title_menu.h"
#include "model/board_rules.h"
#include "model/game_record.h"
#include "model/sound_effects.h"
#include "persistence/save_files.h"
#include "presentation/pictures.h"
#include "presentation/renderer.h"
#include "presentation/screen_layout.h"

namespace {

// Wraps the text in double quotes and puts a backslash before each quote or backslash, so a"b
// comes out as "a\"b". Nothing else is escaped, so a text listed here must hold no control
// characters, such as a newline, for the JSON to stay valid. The pointer must not be null.
std::string Quoted(const char* text) {
    std::string quoted = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') {
            quoted += '\\';
        }
        quoted += *c;
    }
    return quoted + '"';
}

struct Number {
    const char* name;
    long long value;
};

struct Text {
    const char* name;
    const char* value;
};

// The # takes the constant's name as spelled, so that name becomes the JSON key and renaming a
// constant renames the key its readers look up. The cast lets constants of different integer types
// share one field without a narrowing error inside the braces.
#define NUMBER(name)                          \
    Number {                                  \
#name, static_cast < long long>(name) \
    }
#define TEXT(name)  \
    Text {          \
#name, name \
    }

// Listed by hand and printed in this order; a constant missing here does not reach the JSON.
const std::vector<Number> NUMBERS = {
    NUMBER(BOARD_COLUMNS),        NUMBER(BOARD_ROWS),
    NUMBER(BOARD_CELLS),          NUMBER(ELEMENT_COUNT),
    NUMBER(TAKE_POINTS),          NUMBER(START_INTERVAL),
    NUMBER(FAST_INTERVAL),        NUMBER(FAST_SCORE),
    NUMBER(PREPARED_ROWS),        NUMBER(ROW_OFF_BOARD),
    NUMBER(MESSAGE_SCORE),        NUMBER(MESSAGE_GAME_OVER),
    NUMBER(MESSAGE_NEW_BEST),     NUMBER(MAX_PLAUSIBLE_SCORE),
    NUMBER(RECORD_SIZE),          NUMBER(FRAME_MS),
    NUMBER(WARNING_COUNTDOWN),    NUMBER(MENU_PASS_MS),
    NUMBER(MENU_ENTRIES),         NUMBER(SCORE_CHECK_ADDEND),
    NUMBER(SCREEN_WIDTH),         NUMBER(SCREEN_HEIGHT),
    NUMBER(BOARD_LEFT),           NUMBER(BOARD_BOTTOM_ROW_Y),
    NUMBER(BOARD_COLUMN_SPACING), NUMBER(BOARD_ROW_SPACING),
    NUMBER(PAIR_SECOND_HALF_X),   NUMBER(PAIR_SHIELD_X),
    NUMBER(CURSOR_CARRIED_X),     NUMBER(STATUS_TEXT_X),
    NUMBER(STATUS_TEXT_Y),        NUMBER(STATUS_BEST_X),
    NUMBER(STATUS_STRIP_HEIGHT),  NUMBER(GAME_OVER_X),
    NUMBER(GAME_OVER_Y),          NUMBER(MENU_OPTION_X),
    NUMBER(MENU_OPTION_Y),        NUMBER(FONT_GLYPH_WIDTH),
    NUMBER(FONT_GLYPH_HEIGHT),    NUMBER(FONT_GLYPHS_PER_ROW),
    NUMBER(TREMBLE_COUNTDOWN),    NUMBER(TREMBLE_REACH),
    NUMBER(PICTURE_FILE_COUNT),
};

const std::vector<Text> TEXTS = {
    TEXT(HISCORE_FILE),     TEXT(AUTOSAVE_FILE),         TEXT(STATUS_SCORE_TEXT),
    TEXT(STATUS_BEST_TEXT), TEXT(STATUS_GAME_OVER_TEXT), TEXT(STATUS_NEW_BEST_TEXT),
};

// A field of the record: where it lies, how wide it is, and how Python's
// struct module reads it ("B", "h", "i", "I", or a run of bytes "35s").
struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::string format;
};

template <typename T>
std::string FormatOf() {
    if constexpr (std::is_integral_v<T>) {
        // Indexed by size less one: a 4-byte signed integer takes index 3, "i", and a 1-byte
        // unsigned one index 0, "B". The x entries fill the sizes 3, 5, 6 and 7, which have no
        // format letter.
        const char* const formats = std::is_signed_v<T> ? "bhxixxxq" : "BHxIxxxQ";
        return std::string(1, formats[sizeof(T) - 1]);
    } else {
        // Counts bytes, not elements, so an array of 35 bytes gives "35s".
        return std::to_string(sizeof(T)) + "s";
    }
}

// Offset, size and format all come from the compiler's view of GameRecord, so they follow a change
// of a field's type or place. decltype keeps an array an array, which sends it to the "s" branch
// of FormatOf.
#define FIELD(name)                                                  \
    Field {                                                          \
#name, offsetof(GameRecord, name), sizeof(GameRecord::name), \
            FormatOf < decltype(GameRecord::name)>()                 \
    }

// The list itself is kept by hand, fillers included: a field added to GameRecord has to be added
// here too.
std::vector<Field> RecordFields() {
    return {FIELD(cursorColumn),  FIELD(cursorRow), FIELD(carriedElement), FIELD(filler3),
            FIELD(board),         FIELD(filler39),  FIELD(score),          FIELD(bestScore),
            FIELD(countdown),     FIELD(interval),  FIELD(playing),        FIELD(filler53),
            FIELD(soundRequests), FIELD(message),   FIELD(filler61)};
}

// JSON allows no comma after the last item. The numbers and texts can each end in one because
// RECORD_FIELDS follows them; the lists below work out their commas from the index.
void PrintJson() {
    std::printf("{\n");
    for (const Number& number : NUMBERS) {
        std::printf("  \"%s\": %lld,\n", number.name, number.value);
    }
    for (const Text& text : TEXTS) {
        // The string Quoted returns lives until the end of this statement, so its c_str() stays
        // valid for the call.
        std::printf("  \"%s\": %s,\n", text.name, Quoted(text.value).c_str());
    }
    std::printf("  \"RECORD_FIELDS\": [\n");
    const std::vector<Field> fields = RecordFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::printf(
            "    {\"name\": \"%s\", \"offset\": %zu, \"size\": %zu, \"format\": \"%s\"}%s\n",
            fields[i].name, fields[i].offset, fields[i].size, fields[i].format.c_str(),
            i + 1 < fields.size() ? "," : "");
    }
    std::printf("  ],\n  \"PICTURE_FILES\": [");
    for (std::size_t i = 0; i < PICTURE_FILES.size(); ++i) {
        std::printf("%s%s", i == 0 ? "" : ", ", Quoted(PICTURE_FILES[i].path).c_str());
    }
    std::printf("],\n  \"SOUND_EFFECTS\": [\n");
    for (std::size_t i = 0; i < SOUND_EFFECTS.size(); ++i) {
        const SoundEffect& effect = SOUND_EFFECTS[i];
        std::printf(
            "    {\"bit\": %u, \"slot\": %d, \"file\": %s, \"channel\": %d, "
            "\"requestedBy\": %s}%s\n",
            effect.bit, SoundSlot(effect.bit), Quoted(effect.file).c_str(), effect.channel,
            Quoted(effect.requestedBy).c_str(), i + 1 < SOUND_EFFECTS.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
}

// Keeps only the last part of each path, so "data/a.bmp" would print as "a.bmp". Passing c_str()
// to %s relies on paths being stored as char, as on POSIX systems.
void PrintDataFiles() {
    for (const PictureFile& picture : PICTURE_FILES) {
        std::printf("%s\n", std::filesystem::path(picture.path).filename().c_str());
    }
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        std::printf("%s\n", std::filesystem::path(effect.file).filename().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        PrintJson();
    } else if (argc == 2 && std::strcmp(argv[1], "--data") == 0) {
        PrintDataFiles();
    } else {
        std::fprintf(stderr, "usage: game_numbers [--data]\n");
        return 2;
    }
    // Output is buffered, so a failed write, for example on a full disk, may show only at this
    // flush; exit code 1 then tells the calling script, while 2 means wrong arguments.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
