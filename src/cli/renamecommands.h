#pragma once

#include "cli/clioutput.h"
#include "cli/runfiles.h"
#include "settings/settings.h"

// Prints the name each file's header gives it; with json, also what the rename run would do to it.
void RunPreview(const RunFiles &files, const AppSettings &settings, bool json, CliStreams &streams);

// Renames each file to its preview as the window's run does without confirmation; a dry run
// changes nothing and prints what the preview predicts the run will print.
void RunRename(const RunFiles &files, const AppSettings &settings, bool json, bool dryRun, CliStreams &streams);
