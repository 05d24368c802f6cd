// A fresh temporary working directory for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path path;
    std::filesystem::path previous;
};

// Whole content of a file, or an empty string when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Number of open file descriptors of this process.
int OpenDescriptorCount();
