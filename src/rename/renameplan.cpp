#include "rename/renameplan.h"

#include "util/filerename.h"
#include "util/nativepath.h"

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
    }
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
    if (!m_folder || folder != m_folderPath) {
        m_folderPath = folder.toString();
        m_folder = std::make_unique<NativeFs::Folder>(NativePath(m_folderPath));
    }
    name.target.reserve(folder.size() + preview.size());
    name.target.append(folder).append(preview);
    const NativeName native(preview);
    TargetCheck &check = name.check;
    if (native.length() > m_folder->maxNameLength())
        check.fixed = PreviewIssue::TooLong;
    else if (NameHidesFile(preview))
        check.fixed = PreviewIssue::HiddenName;
    else if (name.target == path)
        check.fixed = PreviewIssue::Unchanged;
    if (check.fixed != PreviewIssue::None)
        return name;
    check.occupied = m_folder->holds(native.c_str());
    // A case-insensitive file system finds the file itself under the name that only changes its
    // case: the run renames it.
    if (check.occupied && name.target.compare(path, Qt::CaseInsensitive) == 0 && IsSameEntry(name.target, path))
        check.occupied = false;
    return name;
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
    while (places < size_t(rows) * 2)
        places *= 2;
    if (places > m_places.size())
        rehash(places);
}

void RenamePlanner::rehash(size_t places)
{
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
    return quint32(h) | 1;
}

} // namespace

RenamePlanner::Slot RenamePlanner::find(const QString &target)
{
    if ((m_targets.size() + 1) * 2 > m_places.size())
        rehash(std::max<size_t>(16, m_places.size() * 2));
    const quint32 hash = pathHash(target);
    const size_t mask = m_places.size() - 1;
    size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
        const Place &place = m_places[at];
        if (place.hash == 0)
            return {at, hash, false};
        if (place.hash == hash && m_targets[place.target] == target)
            return {at, hash, true};
    }
}

void RenamePlanner::claim(const Slot &slot, const QString &target)
{
    m_places[slot.at] = {slot.hash, quint32(m_targets.size())};
    m_targets.push_back(target);
}
