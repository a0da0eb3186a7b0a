/*
 * Converts the process's command line to UTF-8 arguments and redirects output to a newly opened
 * console. Text passes from Windows' UTF-16 splitting through WideToUtf8, one argument at a time.
 */
#include "command_line.h"

#include "engine_api.h"
#include "host/rules/host_rules.h"

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

std::string WideToUtf8(const wchar_t *text)
{
    if (!text) return {};
    const int units = static_cast<int>(wcsnlen(text, 0x7FFF));
    // The first call just measures. As the length is passed explicitly, no terminator is counted
    // and the string gets exactly this size. Zero stands for an empty text as well as an invalid
    // one.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (size == 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), size, nullptr, nullptr) == 0) {
        return {};
    }
    return utf8;
}

std::vector<std::string> ReadCommandLineUtf8(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **args = CommandLineToArgvW(commandLine, &count);
    if (!args) return {};
    auto utf8 = corvane::host::entryArguments(args, count, WideToUtf8);
    // The array and its strings are one block, freed once, after the arguments have been copied
    // out.
    LocalFree(args);
    return utf8;
}

std::vector<std::string> ReadCommandLineUtf8()
{
    return ReadCommandLineUtf8(GetCommandLineW());
}

void OpenDebugConsole()
{
    if (!AllocConsole()) return;
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // Comes last, when the process's streams already point at the new console.
    CorvaneEngineResyncOutputStreams();
}
