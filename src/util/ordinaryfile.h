#pragma once

#include <QString>

#include <optional>

// The directory look-up the header writer and the rename run rely on: a regular file that is not
// hidden (folders, devices, sockets, dangling links and hidden files count as missing), and the
// entry's name as stored on disk, which differs from the asked name in letter case on a
// case-insensitive file system.
std::optional<QString> OrdinaryFileName(const QString &path);
