/*
 * Plans renames: keys for preview issues, a check of each rename's target against its folder,
 * absolute path keys, and a table of targets already claimed. TargetChecker keeps the last folder
 * it opened, so many files of one folder checked in a row open it once. RenamePlanner keeps
 * targets in a vector and an open-addressing table of hash and index places whose size is a power
 * of two and which is kept at most half full. find() gives the place where a target is or would go
 * and claim() fills it; a slot holds only until the next find(), which may rehash.
 */
#include "rename/renameplan.h"

#include "util/filerename.h"
#include "util/nativepath.h"

#include <QDir>

#include <algorithm>
#include <cstring>

const char *PreviewIssueKey(PreviewIssue issue)
{
    switch (issue) {
    case PreviewIssue::None:
        return "none";
    case PreviewIssue::Unchanged:
        return "unchanged";
    case PreviewIssue::NameTaken:
        return "name_taken";
    case PreviewIssue::SharedPreview:
        return "shared_preview";
    case PreviewIssue::HiddenName:
        return "hidden_name";
    case PreviewIssue::TooLong:
        return "too_long";
    case PreviewIssue::Unwritable:
        return "unwritable";
    }
    // Reached only for a value outside the enumeration.
    return "none";
}

TargetChecker::TargetChecker() = default;
TargetChecker::~TargetChecker() = default;
TargetChecker::TargetChecker(TargetChecker &&) noexcept = default;
TargetChecker &TargetChecker::operator=(TargetChecker &&) noexcept = default;

PlannedName TargetChecker::check(const QString &path, const QString &preview)
{
    PlannedName name;
    // DirectoryOf without its copy: a run checks a file for every few microseconds of reading.
    QStringView folder(path);
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    qsizetype end = folder.size();
    while (end > 0 && folder.at(end - 1) != QLatin1Char('/'))
        --end;
    folder.truncate(end);
    name.target.reserve(folder.size() + preview.size());
    name.target.append(folder).append(preview);
    TargetCheck &check = name.check;
    // Opened again only when this file's folder differs from the last one checked.
    if (!m_folder || folder != m_folderPath) {
        const std::optional<NativeFs::Path> native = NativeFolderPath(folder.toString());
        if (!native) {
            // A folder whose name is not UTF-8 cannot be looked at; its files are never listed.
            m_folder.reset();
            check.occupied = true;
            return name;
        }
        m_folderPath = folder.toString();
        m_folder = std::make_unique<NativeFs::Folder>(*native);
    }
    const NativeName native(preview);
    // The first issue found in this order is the one reported, and any such issue skips the case
    // and occupancy checks below.
    if (native.length() > m_folder->maxNameLength())
        check.fixed = PreviewIssue::TooLong;
    else if (NameHidesFile(preview))
        check.fixed = PreviewIssue::HiddenName;
    else if (name.target == path)
        check.fixed = PreviewIssue::Unchanged;
    else if (!m_folder->writable())
        check.fixed = PreviewIssue::Unwritable;
    if (check.fixed == PreviewIssue::Unwritable)
        check.readOnly = m_folder->readOnly();
    if (check.fixed != PreviewIssue::None)
        return name;
    check.foldsCase = m_folder->foldsCase(NativeName(QStringView(path).mid(folder.size())).c_str());
    // An empty native name counts as taken.
    check.occupied = *native.c_str() == '\0' || m_folder->holds(native.c_str());
    // A case-insensitive file system finds the file itself under the name that only changes its
    // case: the run renames it.
    if (check.occupied && name.target.compare(path, Qt::CaseInsensitive) == 0 && IsSameEntry(name.target, path))
        check.occupied = false;
    return name;
}

PathKeys::PathKeys() : m_current(QDir::currentPath())
{
    if (!m_current.endsWith(QLatin1Char('/')))
        m_current += QLatin1Char('/');
}

QString PathKeys::key(const QString &path) const
{
    // Only a path with a "//" or a "." or ".." segment is cleaned: "/a/./b" becomes "/a/b", while
    // "/a/.hidden" is kept as it is.
    const QString absolute = QDir::isAbsolutePath(path) ? path : m_current + path;
    // Clean unless nothing would change: no "//", "/./" or "/../", and no "/." or "/.." at the end.
    const QStringView p(absolute);
    for (qsizetype i = 0; i + 1 < p.size(); ++i) {
        if (p.at(i) != QLatin1Char('/'))
            continue;
        const QChar next = p.at(i + 1);
        if (next == QLatin1Char('/'))
            return QDir::cleanPath(absolute);
        if (next != QLatin1Char('.'))
            continue;
        const QStringView rest = p.mid(i + 2);
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('/')) || rest == QLatin1String(".") ||
            rest.startsWith(QLatin1String("./")))
            return QDir::cleanPath(absolute);
    }
    return absolute;
}

void RenamePlanner::clear()
{
    m_places = {};
    m_targets = {};
}

void RenamePlanner::reserve(qsizetype rows)
{
    m_targets.reserve(size_t(rows));
    // At most half full.
    size_t places = 16;
    // Doubled until it reaches twice the rows: 20 rows give 16, 32, then 64 places.
    while (places < size_t(rows) * 2)
        places *= 2;
    if (places > m_places.size())
        rehash(places);
}

void RenamePlanner::rehash(size_t places)
{
    // Places move by their stored hash with linear probing; the mask wraps the index because the
    // size is a power of two, and a hash of 0 marks an empty place.
    std::vector<Place> table(places);
    const size_t mask = places - 1;
    for (const Place &place : m_places) {
        if (place.hash == 0)
            continue;
        size_t at = place.hash & mask;
        while (table[at].hash != 0)
            at = (at + 1) & mask;
        table[at] = place;
    }
    m_places.swap(table);
}

namespace {

// A multiply-and-fold hash of the path's UTF-16 units, eight bytes at a time: the table needs an
// even spread, not Qt's hash that withstands chosen keys, which costs several times as much.
quint32 pathHash(const QString &path)
{
    const char *bytes = reinterpret_cast<const char *>(path.constData());
    size_t left = size_t(path.size()) * sizeof(QChar);
    quint64 h = 0x9E3779B97F4A7C15ull ^ left;
    for (; left >= 8; left -= 8, bytes += 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    quint64 word = 0;
    std::memcpy(&word, bytes, left);
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    // The low bit set keeps every hash nonzero, since zero marks an empty place.
    return quint32(h) | 1;
}

} // namespace

RenamePlanner::Slot RenamePlanner::find(const QString &target)
{
    // Grown before probing so that one more target still leaves the table at most half full, which
    // also makes sure an empty place ends each probe.
    if ((m_targets.size() + 1) * 2 > m_places.size())
        rehash(std::max<size_t>(16, m_places.size() * 2));
    const quint32 hash = pathHash(target);
    const size_t mask = m_places.size() - 1;
    size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
        const Place &place = m_places[at];
        if (place.hash == 0)
            return {at, hash, false};
        // Paths are compared only when the full hashes agree.
        if (place.hash == hash && m_targets[place.target] == target)
            return {at, hash, true};
    }
}

void RenamePlanner::claim(const Slot &slot, const QString &target)
{
    // The place stores the new target's index in the vector, which push_back then fills.
    m_places[slot.at] = {slot.hash, quint32(m_targets.size())};
    m_targets.push_back(target);
}
