// Where the pictures and sounds are found. On Linux and in the page the game
// is started in a folder with data/ in it (the launchers link it there), so a
// data file's path is taken as it is given. On Windows the game is started
// from anywhere (a shortcut, a double-click) in the folder of its saves, and
// data/ lies beside the program.
#pragma once

// The path to open for the data file at `path` (such as "data/font.bmp"):
// `path` itself, or on Windows a path kept until the next call.
const char* DataFilePath(const char* path);
