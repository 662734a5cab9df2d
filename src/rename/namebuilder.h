#pragma once

#include "nsf/nsfinfo.h"
#include "settings/settings.h"
#include "util/paths.h"

// The file name a header gives under settings.RenameFormat: a bare name, never a folder, always
// ending in ".nsf" in some letter case, without the characters a file name cannot hold.
QString BuildPreviewName(const NsfInfo &info, const AppSettings &settings);
// The same for a file of that form: an NSFe file's name gets an "e" after its ".nsf" ("E" after
// ".NSF"), so that a rename never gives it the other format's extension; NSF and NSF2 files get
// exactly the name above.
QString BuildPreviewName(const NsfInfo &info, NsfForm form, const AppSettings &settings);

// A name typed for a file of that form, with the extension a rename gives it: ".nsf" added when
// it has none; for an NSFe file ".nsfe", an "e" added after a ".nsf" ("E" after ".NSF").
QString WithNsfExtension(const QString &name, NsfForm form);

// The chip replacement texts of the bits set in info.ChipFlags, lowest bit first, run together.
QString ChipFeatureText(const NsfInfo &info, const AppSettings &settings);

// True for the characters that a file name may not hold on the most restrictive desktop system.
bool IsForbiddenNameChar(QChar c);
