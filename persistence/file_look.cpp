#include "persistence/file_look.h"

#include <sys/stat.h>

FileLook LookAtFile(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        return FileLook{false, false, 0};
    }
    return FileLook{true, S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

bool IsThereButNoFile(const char* path) {
    const FileLook look = LookAtFile(path);
    return look.exists && !look.regular;
}
