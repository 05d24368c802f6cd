#include "flow/entry.h"

namespace {
// The one game record of the program, zero at start.
GameRecord record;
}  // namespace

int main(int, char**) {
    return RunProgram(record);
}
