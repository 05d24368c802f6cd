#include "flow/pacing.h"

#include <cstdlib>
#include <cstring>

#include "flow/clock.h"

PacingMode pacingMode = PACING_EXACT;

PacingMode PacingFromEnvironment() {
    const char* setting = std::getenv("TALVEN_PACING");
    if (setting != nullptr && std::strcmp(setting, "efficient") == 0) {
        return PACING_EFFICIENT;
    }
    return PACING_EXACT;
}

void StartPacing() {
    pacingMode = PacingFromEnvironment();
}

void WaitUntilElapsed(std::uint32_t start, std::uint32_t period) {
    for (std::uint32_t elapsed; (elapsed = ReadTicks() - start) < period;) {
        Sleep(pacingMode == PACING_EFFICIENT ? period - elapsed : 1);
    }
}
