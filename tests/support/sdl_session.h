// SDL started for the length of one test and shut down again afterwards, so
// that every test meets a fresh event queue and a closed audio device.
#pragma once

#include <SDL.h>

#include <string>

class SdlSession {
public:
    static constexpr Uint32 EVERYTHING =
        SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_AUDIO | SDL_INIT_TIMER;

    explicit SdlSession(Uint32 subsystems = EVERYTHING);
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    bool started() const { return started_; }
    // SDL's message when SDL_Init failed.
    const std::string& error() const { return error_; }

private:
    bool started_ = false;
    std::string error_;
};
