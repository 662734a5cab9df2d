#pragma once

#include "nsf/nsfinfo.h"
#include "settings/settings.h"

// The file name a header gives under settings.RenameFormat: a bare name, never a folder, always
// ending in ".nsf" in some letter case, without the characters a file name cannot hold.
QString BuildPreviewName(const NsfInfo &info, const AppSettings &settings);

// The chip replacement texts of the bits set in info.ChipFlags, lowest bit first, run together.
QString ChipFeatureText(const NsfInfo &info, const AppSettings &settings);

// True when the name ends in ".nsf" in any letter case (ASCII letters only: "ſ" is no "s").
bool HasNsfExtension(const QString &name);

// True for the characters that a file name may not hold on the most restrictive desktop system.
bool IsForbiddenNameChar(QChar c);
