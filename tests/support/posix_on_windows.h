// The few POSIX calls the harness and the suites make that Windows's C
// library lacks, for the suites cross-built for Windows (force-included by
// packaging/windows/windows_tests.cmake).
#pragma once

#include <direct.h>
#include <stdlib.h>
#include <string.h>

#include <random>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value);
}

// Windows removes a variable set to nothing.
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}

// Replaces the XXXXXX at the end of the template and makes the folder.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = strlen(pattern);
    if (length < 6) {
        return nullptr;
    }
    static std::random_device device;
    constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - 6; i < length; ++i) {
            pattern[i] = DIGITS[device() % 36];
        }
        if (_mkdir(pattern) == 0) {
            return pattern;
        }
    }
    return nullptr;
}
