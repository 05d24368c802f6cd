// Windows alone: the program's own file, which data/ lies beside.
#pragma once

#include <string>

// The full path of the running program; empty when Windows cannot say.
std::wstring ProgramFilePath();
