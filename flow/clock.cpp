#include "flow/clock.h"

#include <SDL.h>

Clock gameClock{SDL_GetTicks, SDL_Delay};
