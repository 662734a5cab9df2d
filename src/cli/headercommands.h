#pragma once

#include "cli/clioutput.h"
#include "cli/runfiles.h"

#include <QString>

#include <optional>

// Prints what each file's header holds: texts, number of songs and expansion chips.
void RunInfo(const RunFiles &files, bool json, CliStreams &streams);

// The texts a set writes; a field not given keeps its bytes.
struct HeaderTexts
{
    std::optional<QString> title, artist, copyright;
};

// Writes the given texts as the information dialog's Save does, or nothing at all.
void RunSet(const QString &path, const HeaderTexts &texts, CliStreams &streams);
