// A file system of the tests' own: every call passes through to a backing folder, and options
// make it act like the mounts the rename must cope with but that a test machine's kernel may not
// mount: case-insensitive ones (vfat and exFAT memory cards, ext4 casefold folders), and FUSE or
// network mounts without the no-replace rename or without hard links.
//
// Usage: quorvin_testfs [--case-insensitive] [--no-noreplace] [--no-link] BACKING MOUNTPOINT [FUSE options]
//
// It runs in the foreground, single-threaded, until the mount goes (fusermount3 -u MOUNTPOINT) or
// it gets SIGTERM. Case is folded one character at a time with towlower() in the C.UTF-8 locale:
// ASCII and the Unicode letters of one-to-one case pairs, neither normalised nor fully folded (so
// "ß" and "ss" stay apart, and a precomposed "é" and "e" with a combining accent).

#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

static struct
{
    int root; // the backing folder, open
    int caseInsensitive;
    int noNoReplace;
    int noLink;
} fs = {-1, 0, 0, 0};

static int result(int returned)
{
    return returned < 0 ? -errno : 0;
}

// The next character of a name. Bytes that make no character stand for themselves, as lone
// surrogates that no decoded character can equal.
static wint_t nextCharacter(const char **text)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    wchar_t c;
    size_t used = mbrtowc(&c, *text, strnlen(*text, MB_LEN_MAX), &state);
    if (used == (size_t)-1 || used == (size_t)-2 || used == 0) {
        c = (wchar_t)(0xDC00 + (unsigned char)**text);
        used = 1;
    }
    *text += used;
    return (wint_t)c;
}

static int sameIgnoringCase(const char *a, const char *b)
{
    while (*a && *b) {
        if (towlower(nextCharacter(&a)) != towlower(nextCharacter(&b)))
            return 0;
    }
    return *a == *b;
}

// Looks in the backing folder for an entry that matches name ignoring case, its own spelling
// first, and puts the stored spelling in name. 1 when one matches.
static int findStoredName(const char *folder, char *name)
{
    const int fd = openat(fs.root, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    char match[NAME_MAX + 1] = "";
    int found = 0;
    const struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (strcmp(entry->d_name, name) == 0) {
            match[0] = '\0';
            found = 1;
            break;
        }
        if (!found && sameIgnoringCase(entry->d_name, name)) {
            snprintf(match, sizeof match, "%s", entry->d_name);
            found = 1;
        }
    }
    closedir(dir);
    if (match[0] != '\0')
        strcpy(name, match);
    return found;
}

// A mount path ("/", "/Music/a.nsf") as a path relative to the backing folder, with every part
// spelled as stored. lastExists, when asked for, tells whether the last part matched a stored
// entry ignoring case (always 0 on a case-sensitive mount, where the backing calls decide).
static int backingPath(const char *path, char out[PATH_MAX], int *lastExists)
{
    size_t used = 1;
    strcpy(out, ".");
    int exists = 0;
    while (*path) {
        path += strspn(path, "/");
        const size_t length = strcspn(path, "/");
        if (length == 0)
            break;
        if (length > NAME_MAX)
            return -ENAMETOOLONG;
        char name[NAME_MAX + 1];
        memcpy(name, path, length);
        name[length] = '\0';
        path += length;
        exists = fs.caseInsensitive && findStoredName(out, name);
        const size_t nameLength = strlen(name);
        if (used + 1 + nameLength >= PATH_MAX)
            return -ENAMETOOLONG;
        out[used++] = '/';
        memcpy(out + used, name, nameLength + 1);
        used += nameLength;
    }
    if (lastExists)
        *lastExists = exists;
    return 0;
}

// The backing path for a name about to be made: taken when an entry matches it ignoring case.
static int newPath(const char *path, char out[PATH_MAX])
{
    int exists;
    const int error = backingPath(path, out, &exists);
    return error < 0 ? error : exists ? -EEXIST : 0;
}

static void *fsInit(struct fuse_conn_info *connection, struct fuse_config *config)
{
    (void)connection;
    // The backing files' inode numbers, so that device and inode tell files apart as on a disk.
    config->use_ino = 1;
    // Ask on every look-up: the kernel's caches know nothing of case, and would otherwise answer
    // for a name that a rename has just given another spelling.
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->attr_timeout = 0;
    // Remove at once, even while open: no .fuse_hidden files left in the tests' folders.
    config->hard_remove = 1;
    return NULL;
}

static int fsGetattr(const char *path, struct stat *st, struct fuse_file_info *file)
{
    if (file)
        return result(fstat((int)file->fh, st));
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(fstatat(fs.root, real, st, AT_SYMLINK_NOFOLLOW));
}

static int fsAccess(const char *path, int mask)
{
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(faccessat(fs.root, real, mask, 0));
}

static int fsReadlink(const char *path, char *buffer, size_t size)
{
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    if (error < 0)
        return error;
    const ssize_t length = readlinkat(fs.root, real, buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

static int fsReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *file,
                     enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)file;
    (void)flags;
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    if (error < 0)
        return error;
    const int fd = openat(fs.root, real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -ENOMEM;
    }
    const struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)(entry->d_type << 12);
        if (fill(buffer, entry->d_name, &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int fsMknod(const char *path, mode_t mode, dev_t device)
{
    char real[PATH_MAX];
    const int error = newPath(path, real);
    return error < 0 ? error : result(mknodat(fs.root, real, mode, device));
}

static int fsMkdir(const char *path, mode_t mode)
{
    char real[PATH_MAX];
    const int error = newPath(path, real);
    return error < 0 ? error : result(mkdirat(fs.root, real, mode));
}

static int fsSymlink(const char *target, const char *path)
{
    char real[PATH_MAX];
    const int error = newPath(path, real);
    return error < 0 ? error : result(symlinkat(target, fs.root, real));
}

static int fsUnlink(const char *path)
{
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(unlinkat(fs.root, real, 0));
}

static int fsRmdir(const char *path)
{
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(unlinkat(fs.root, real, AT_REMOVEDIR));
}

static int fsRename(const char *from, const char *to, unsigned int flags)
{
    // As many FUSE and network mounts answer a rename with flags they do not know.
    if (flags != 0 && fs.noNoReplace)
        return -EINVAL;
    char realFrom[PATH_MAX];
    char realTo[PATH_MAX];
    int toExists;
    int error = backingPath(from, realFrom, NULL);
    if (error == 0)
        error = backingPath(to, realTo, &toExists);
    if (error < 0)
        return error;
    if (toExists && strcmp(realFrom, realTo) == 0) {
        // The entry's own name in another case. The name is held (by the entry itself) for a
        // rename that must not replace; a plain rename gives the entry the new spelling.
        if (flags & RENAME_NOREPLACE)
            return -EEXIST;
        if (flags != 0)
            return 0;
        char *name = strrchr(realTo, '/') + 1;
        const size_t room = PATH_MAX - (size_t)(name - realTo);
        if ((size_t)snprintf(name, room, "%s", strrchr(to, '/') + 1) >= room)
            return -ENAMETOOLONG;
        return result(renameat(fs.root, realFrom, fs.root, realTo));
    }
    // Onto another entry that matches ignoring case: that entry is replaced and keeps its
    // spelling, as on ext4 casefold.
    return result(renameat2(fs.root, realFrom, fs.root, realTo, flags));
}

static int fsLink(const char *from, const char *to)
{
    // As vfat, exFAT and many FUSE and network mounts answer.
    if (fs.noLink)
        return -EPERM;
    char realFrom[PATH_MAX];
    char realTo[PATH_MAX];
    int error = backingPath(from, realFrom, NULL);
    if (error == 0)
        error = newPath(to, realTo);
    return error < 0 ? error : result(linkat(fs.root, realFrom, fs.root, realTo, 0));
}

static int fsChmod(const char *path, mode_t mode, struct fuse_file_info *file)
{
    if (file)
        return result(fchmod((int)file->fh, mode));
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(fchmodat(fs.root, real, mode, 0));
}

static int fsChown(const char *path, uid_t user, gid_t group, struct fuse_file_info *file)
{
    if (file)
        return result(fchown((int)file->fh, user, group));
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(fchownat(fs.root, real, user, group, AT_SYMLINK_NOFOLLOW));
}

static int fsTruncate(const char *path, off_t size, struct fuse_file_info *file)
{
    if (file)
        return result(ftruncate((int)file->fh, size));
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    if (error < 0)
        return error;
    const int fd = openat(fs.root, real, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int truncated = result(ftruncate(fd, size));
    close(fd);
    return truncated;
}

static int fsUtimens(const char *path, const struct timespec times[2], struct fuse_file_info *file)
{
    if (file)
        return result(futimens((int)file->fh, times));
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    return error < 0 ? error : result(utimensat(fs.root, real, times, AT_SYMLINK_NOFOLLOW));
}

static int fsOpen(const char *path, struct fuse_file_info *file)
{
    char real[PATH_MAX];
    const int error = backingPath(path, real, NULL);
    if (error < 0)
        return error;
    const int fd = openat(fs.root, real, file->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int fsCreate(const char *path, mode_t mode, struct fuse_file_info *file)
{
    char real[PATH_MAX];
    int exists;
    const int error = backingPath(path, real, &exists);
    if (error < 0)
        return error;
    // Without O_EXCL a match in another case is simply opened, under its stored name.
    if (exists && (file->flags & O_EXCL))
        return -EEXIST;
    const int fd = openat(fs.root, real, file->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int fsRead(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    const ssize_t done = pread((int)file->fh, buffer, size, offset);
    return done < 0 ? -errno : (int)done;
}

static int fsWrite(const char *path, const char *buffer, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    const ssize_t done = pwrite((int)file->fh, buffer, size, offset);
    return done < 0 ? -errno : (int)done;
}

static int fsRelease(const char *path, struct fuse_file_info *file)
{
    (void)path;
    close((int)file->fh);
    return 0;
}

static int fsFsync(const char *path, int dataOnly, struct fuse_file_info *file)
{
    (void)path;
    return result(dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

static int fsStatfs(const char *path, struct statvfs *st)
{
    (void)path;
    return result(fstatvfs(fs.root, st));
}

static const struct fuse_operations operations = {
    .init = fsInit,
    .getattr = fsGetattr,
    .access = fsAccess,
    .readlink = fsReadlink,
    .readdir = fsReaddir,
    .mknod = fsMknod,
    .mkdir = fsMkdir,
    .symlink = fsSymlink,
    .unlink = fsUnlink,
    .rmdir = fsRmdir,
    .rename = fsRename,
    .link = fsLink,
    .chmod = fsChmod,
    .chown = fsChown,
    .truncate = fsTruncate,
    .utimens = fsUtimens,
    .open = fsOpen,
    .create = fsCreate,
    .read = fsRead,
    .write = fsWrite,
    .release = fsRelease,
    .fsync = fsFsync,
    .statfs = fsStatfs,
};

static int usage(const char *program)
{
    fprintf(stderr, "usage: %s [--case-insensitive] [--no-noreplace] [--no-link] BACKING MOUNTPOINT [FUSE options]\n",
            program);
    return 2;
}

int main(int argc, char *argv[])
{
    int next = 1;
    for (; next < argc && strncmp(argv[next], "--", 2) == 0; ++next) {
        if (strcmp(argv[next], "--case-insensitive") == 0)
            fs.caseInsensitive = 1;
        else if (strcmp(argv[next], "--no-noreplace") == 0)
            fs.noNoReplace = 1;
        else if (strcmp(argv[next], "--no-link") == 0)
            fs.noLink = 1;
        else
            return usage(argv[0]);
    }
    if (argc - next < 2)
        return usage(argv[0]);
    if (fs.caseInsensitive && !setlocale(LC_CTYPE, "C.UTF-8"))
        fprintf(stderr, "%s: no C.UTF-8 locale: only ASCII letters fold\n", argv[0]);
    const char *backing = argv[next++];
    fs.root = open(backing, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fs.root < 0) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], backing, strerror(errno));
        return 1;
    }

    // FUSE gets the mount point and whatever follows it, in the foreground and on one thread.
    char **arguments = calloc((size_t)(argc - next) + 6, sizeof *arguments);
    if (!arguments)
        return 1;
    int count = 0;
    arguments[count++] = argv[0];
    arguments[count++] = "-f";
    arguments[count++] = "-s";
    arguments[count++] = "-ofsname=quorvin_testfs,subtype=quorvin_testfs";
    while (next < argc)
        arguments[count++] = argv[next++];
    const int status = fuse_main(count, arguments, &operations, NULL);
    free(arguments);
    close(fs.root);
    return status;
}
