#include "rename/renameplan.h"

#include "util/filerename.h"
#include "util/nativepath.h"
#include "util/paths.h"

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
    const QString folder = DirectoryOf(path);
    if (!m_folder || folder != m_folderPath) {
        m_folder = std::make_unique<NativeFs::Folder>(NativePath(folder));
        m_folderPath = folder;
    }
    name.target = folder + preview;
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
    if (check.occupied && name.target.compare(path, Qt::CaseInsensitive) == 0 && IsSameFile(name.target, path))
        check.occupied = false;
    return name;
}
