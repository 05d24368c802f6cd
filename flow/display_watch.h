// The X display of a desktop can go away under the game: at logout, when the
// server crashes or restarts, or when the window is killed. Xlib then calls
// its I/O error handler, whose default ends the process with exit(); the exit
// handler's SDL_Quit would then wait for ever on the dead connection. This
// installs a handler of our own instead, and one for protocol errors (whose
// default also ends the process, unsaved), through the Xlib that SDL already has
// loaded, and does nothing where there is none (the handheld, or an SDL
// without X11).
#pragma once

// The process's status when the display was lost: the one Xlib's own handler
// gives.
constexpr int DISPLAY_LOST_STATUS = 1;

// Called on the thread that met the lost connection; must not return. The
// connection is dead: it may not call anything that talks to the display.
using DisplayLostHandler = void (*)();

// True when the handler was installed; SIGPIPE is then ignored too, so that a
// write to the dead connection reaches the handler.
bool WatchDisplay(DisplayLostHandler onLost);

// Puts SIGPIPE back as the game was started with it, for a program the game
// is replaced with (an ignored signal stays ignored across exec).
void RestoreBrokenPipes();
