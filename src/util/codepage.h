#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Header texts are Windows-1252, one byte a character. Its five unassigned bytes map to the
// C1 controls of the same value, so every byte decodes and encodes back unchanged.
QString DecodeHeaderText(const char *bytes, qsizetype size);
// The same into size characters at out.
void DecodeHeaderText(const char *bytes, qsizetype size, QChar *out);
// std::nullopt when a character has no byte in the code page.
std::optional<QByteArray> EncodeHeaderText(const QString &text);
