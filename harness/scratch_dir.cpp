/*
 * Gives a test its own working directory, plus helpers for whole files and a descriptor count. The
 * working directory belongs to the whole process, so scopes must nest.
 */
#include "harness/scratch_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : previous(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "talven-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
    fs::current_path(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Steps out of the directory before deleting it; the error_code overloads keep failures from
    // throwing out of the destructor.
    fs::current_path(previous, ignored);
    fs::remove_all(path, ignored);
}

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int OpenDescriptorCount() {
    int count = 0;
    // The iterator's own descriptor is counted too, which cancels out when two counts are
    // compared.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}
