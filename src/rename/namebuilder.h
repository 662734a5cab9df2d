#pragma once

#include "nsf/nsfinfo.h"
#include "settings/settings.h"
#include "util/paths.h"

// The file name a header gives under settings.RenameFormat: a bare name, never a folder, always
// ending in ".nsf" in some letter case, without the characters a file name cannot hold.
QString BuildPreviewName(const NsfInfo &info, const AppSettings &settings);

// The chip replacement texts of the bits set in info.ChipFlags, lowest bit first, run together.
QString ChipFeatureText(const NsfInfo &info, const AppSettings &settings);

// True for the characters that a file name may not hold on the most restrictive desktop system.
bool IsForbiddenNameChar(QChar c);
