#include "persistence/data_file.h"

#include <climits>

#include "persistence/data_folder.h"
#include "persistence/file_look.h"

ReadAt StreamReader(SDL_RWops* stream) {
    return [stream](std::uint64_t offset, std::uint8_t* into, std::size_t size) -> std::size_t {
        if (offset > INT_MAX || size > INT_MAX ||
            SDL_RWseek(stream, static_cast<int>(offset), RW_SEEK_SET) < 0) {
            return 0;
        }
        const int got = SDL_RWread(stream, into, 1, static_cast<int>(size));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    };
}

SDL_RWops* OpenDataFile(const char* path,
                        bool (*believable)(const ReadAt& readAt, std::uint64_t fileSize)) {
    path = DataFilePath(path);
#if defined(__EMSCRIPTEN__)
    // The browser's stand-in streams have no read or seek functions to look
    // with; the page's pictures and sounds are its own preloaded package.
    static_cast<void>(believable);
    return SDL_RWFromFile(path, "rb");
#else
    const FileLook look = LookAtFile(path);
    if (look.exists && !look.regular) {
        return nullptr;
    }
    // A file swapped for a FIFO after the look waits in the open, a "regular"
    // file such as /proc/kmsg in the read: the bound cuts either off, and the
    // file then counts as missing.
    const WaitBound bound;
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    if (stream == nullptr || !look.exists) {
        return stream;
    }
    bool cutOff = false;
    const ReadAt readHead = [&cutOff, &bound, reader = StreamReader(stream)](
                                std::uint64_t offset, std::uint8_t* into, std::size_t size) {
        const std::size_t got = reader(offset, into, size);
        cutOff = cutOff || (got < size && bound.Expired());
        return got;
    };
    const bool honest = believable(readHead, look.size);
    if (!honest || cutOff || SDL_RWseek(stream, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(stream);
        return nullptr;
    }
    return stream;
#endif
}
