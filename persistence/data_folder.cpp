/*
 * Hands each data path back unchanged, as the caller's own pointer.
 */
#include "persistence/data_folder.h"

const char* DataFilePath(const char* path) {
    return path;
}
