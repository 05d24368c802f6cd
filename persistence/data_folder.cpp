#include "persistence/data_folder.h"

std::string DataFilePath(const char* path) {
    return path;
}
