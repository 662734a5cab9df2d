#pragma once

// Folders made from a short description, and read back in the same form, for the tests of what
// a rename run does and of what the list predicts it will do.

#include "nsffixture.h"
#include "windowfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// The folder's contents made from a list of entries: "name=title" an NSF file with that song
// name, "name~title" an NSFe file with that song name, "name/" a folder, "name->target" a symbolic
// link, "name=>target" a hard link. Returns each file's bytes with the name it was made under.
inline QMap<QByteArray, QString> makeEntries(const WindowFixture &f, const QStringList &entries)
{
    QMap<QByteArray, QString> origins;
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir(f.filesDir.path()).mkpath(entry))
                qFatal("cannot make folder %s", qPrintable(entry));
        } else if (entry.contains(QStringLiteral("->"))) {
            const QStringList link = entry.split(QStringLiteral("->"));
            if (!QFile::link(link.at(1), f.file(link.at(0))))
                qFatal("cannot make link %s", qPrintable(entry));
#ifdef Q_OS_UNIX
        } else if (entry.contains(QStringLiteral("=>"))) {
            const QStringList link = entry.split(QStringLiteral("=>"));
            if (::link(QFile::encodeName(f.file(link.at(1))).constData(),
                       QFile::encodeName(f.file(link.at(0))).constData()) != 0)
                qFatal("cannot make hard link %s", qPrintable(entry));
#endif
        } else if (entry.contains(QLatin1Char('~')) && !entry.contains(QLatin1Char('='))) {
            const qsizetype tilde = entry.indexOf(QLatin1Char('~'));
            const QString name = entry.left(tilde);
            if (!f.writeNsfe(name, entry.mid(tilde + 1).toLatin1()))
                qFatal("cannot write %s", qPrintable(name));
            origins.insert(NsfFixture::ReadBytes(f.file(name)), name);
        } else {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            const QString name = entry.left(eq);
            if (!f.writeNsf(name, entry.mid(eq + 1).toLatin1()))
                qFatal("cannot write %s", qPrintable(name));
            origins.insert(NsfFixture::ReadBytes(f.file(name)), name);
        }
    }
    return origins;
}

// What the folder holds now, in the form of makeEntries, but each file named with the name its
// bytes were made under: "new name=old name". A file of unknown bytes shows as "name=?".
inline QStringList diskState(const WindowFixture &f, const QMap<QByteArray, QString> &origins)
{
    QStringList state;
    const QDir root(f.filesDir.path());
    QDirIterator it(f.filesDir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = root.relativeFilePath(entry.filePath());
        if (entry.isSymLink())
            state.append(name + QStringLiteral("->") +
                         QFile::symLinkTarget(entry.filePath()).section(QLatin1Char('/'), -1));
        else if (entry.isDir())
            state.append(name + QLatin1Char('/'));
#ifdef Q_OS_UNIX
        else if (struct stat st; ::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 &&
                                 !S_ISREG(st.st_mode))
            state.append(name + QLatin1Char('|')); // a pipe or device: opening it could wait
#endif
        else
            state.append(name + QLatin1Char('=') +
                         origins.value(NsfFixture::ReadBytes(entry.filePath()), QStringLiteral("?")));
    }
    state.sort();
    return state;
}
