#pragma once

#include <QString>
#include <QStringView>

// File names as the system stores them are bytes; Qt's paths are text. On Unix the bytes are
// meant to be UTF-8, but any bytes are allowed, and decoding a name that is not valid UTF-8
// with replacement characters would make two names one: "x\xff.nsf" would read as, and then
// be written back as, the name of another file "x\xef\xbf\xbd.nsf". Such a name is never acted
// on; to say so, it is carried as text with each byte that is not UTF-8 as a lone surrogate
// U+DC80..U+DCFF, which no valid name decodes to and no conversion turns into a real name.

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(const char *bytes, qsizetype size);

// The name's text: UTF-8, each byte that is not part of valid UTF-8 kept as U+DC00 + byte.
QString DecodeFileName(const char *bytes, qsizetype size);

// True when the text holds a lone surrogate: a byte of a name that is not UTF-8 (or text that
// no file name can come from). Such a path is never handed to the system.
bool HoldsUndecodableBytes(QStringView text);

// The text on one line for a person: each byte that is not UTF-8 as \xHH, and each control
// character as \n, \t, \r or \xHH (\u00HH for those above 0x7F), so that one name is one line.
QString EscapedForDisplay(QStringView text);

// For a path that holds the replacement character U+FFFD, as Qt's own dialogs show names that are
// not UTF-8: true when the path's folder holds such a name that shows as the path's name, so that
// the path may stand for a file other than the one the user saw. Always false elsewhere.
bool MayStandForUndecodableName(const QString &path);

// The words that say why a name cannot be used.
QString UndecodableNameText();
