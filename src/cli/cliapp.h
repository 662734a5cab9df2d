#pragma once

#include <QStringList>

#include <cstdio>

class SettingsStore;

// Where a command reads its options and writes its output.
struct CliEnvironment
{
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    // Standard output was closed when the program started: every write to it fails.
    bool outClosed = false;
    // The window's options; none means the user's own store, read on first use.
    const SettingsStore *store = nullptr;
};

// The whole program but QCoreApplication: arguments[0] is the program's name. Returns the exit
// status: 0 when every file was handled, 1 when one was not, 2 for a usage error.
int RunCli(const QStringList &arguments, const CliEnvironment &environment = CliEnvironment());
