#pragma once

#include "cli/clioutput.h"
#include "cli/runfiles.h"
#include "nsf/headertext.h"

#include <QStringList>

class NamePattern;

// Prints what each file's header holds: texts, number of songs and expansion chips.
void RunInfo(const RunFiles &files, bool json, CliStreams &streams);

// Writes the given texts into each file as the information dialog's Save does, or nothing at all
// into a file; a field not given keeps its bytes.
void RunSet(const QStringList &paths, const HeaderTexts &texts, CliStreams &streams);

// Writes into each file the texts its name gives under the pattern, as Save writes a text; a file
// whose name does not match, or whose texts the header cannot hold, is passed over and named. A
// dry run writes nothing and prints what the run would print.
void RunFill(const RunFiles &files, const NamePattern &pattern, bool json, bool dryRun, CliStreams &streams);
