// The game's data files (pictures and sounds) opened as SDL streams for
// their loaders, looked at first so that no file can stall or flood a load.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to `size` bytes at `offset` of a file being judged; returns how
// many it got. Lets the judges of picture and sound headers work on any
// source.
using ReadAt =
    std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t size)>;

// Reads from an SDL stream at an offset, for the judges of file headers.
ReadAt StreamReader(SDL_RWops* stream);

// Opens a data file for its loader as SDL_RWFromFile does, or gives null, as
// for a missing file, when the file is not a regular file (it could block the
// game for ever) or when `believable` finds that its header lies. The stream
// is handed over at its start.
SDL_RWops* OpenDataFile(const char* path,
                        bool (*believable)(const ReadAt& readAt, std::uint64_t fileSize));
