// Full screen on a desktop, at the player's request (F11 or Alt+Enter).
#pragma once

// Switches the one window between its own size and the whole display. The
// screen surface stays the same, pixels and all, so the next frame carries
// on where the last one left off. Where SDL 1.2 runs on SDL 2 (through the
// compatibility layer), the full screen shows the game scaled by the largest
// whole step that fits, centred on black, and leaving it brings back the
// window's own scaling. In a browser the browser's own full screen applies,
// and this does nothing.
void ToggleFullScreen();
