#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A UTF-16 text as UTF-8: null gives an empty text, only the first 32767 units count, and a text that is not
// valid UTF-16 (a lone surrogate) gives an empty text.
std::string WideToUtf8(const wchar_t *text);

// The process's arguments without the program name, in UTF-8.
std::vector<std::string> ReadCommandLineUtf8();
// The same for a given command line (the process's own in ReadCommandLineUtf8).
std::vector<std::string> ReadCommandLineUtf8(const wchar_t *commandLine);

// Opens a new console and points the standard streams, and then the engine's, at it.
void OpenDebugConsole();
