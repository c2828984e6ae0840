#include "platform/linux/whole-file-write/WorkFile.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace keel {

namespace {

// Whether `name` in `folderFd` still names the file open at `fd`.
bool stillNamed(int folderFd, const std::string& name, int fd) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && open.st_nlink > 0 &&
           fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

} // namespace

WorkFile::WorkFile(int folderFd, std::string name, int fd) : _folderFd(folderFd), _name(std::move(name)), _fd(fd) {}

WorkFile::WorkFile(WorkFile&& other) noexcept
    : _folderFd(other._folderFd), _name(std::move(other._name)), _fd(std::exchange(other._fd, -1)) {}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
    if (this != &other) {
        release();
        _folderFd = other._folderFd;
        _name = std::move(other._name);
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

WorkFile::~WorkFile() {
    release();
}

void WorkFile::release() {
    if (_fd >= 0) {
        close(_fd);
        _fd = -1;
    }
}

WorkFile WorkFile::make(const std::string& path, int access, mode_t mode) {
    const int fd = open(path.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return WorkFile();
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        // A sweep opened it between its making and its lock: it is the
        // sweep's to remove now.
        close(fd);
        errno = EAGAIN;
        return WorkFile();
    }
    // Locked (or on a file system without locks); a sweep may still have
    // removed it just before the lock.
    if (!stillNamed(AT_FDCWD, path, fd)) {
        close(fd);
        errno = EAGAIN;
        return WorkFile();
    }
    return WorkFile(AT_FDCWD, path, fd);
}

WorkFile WorkFile::takeOver(int folderFd, const std::string& name, std::chrono::milliseconds patience) {
    // Whatever its mode lets keel open it with: flock needs no access.
    int fd = -1;
    for (const int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
        fd = openat(folderFd, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != EACCES) {
            break;
        }
    }
    if (fd < 0) {
        return WorkFile();
    }
    struct stat found {};
    int locked = -1;
    if (fstat(fd, &found) == 0 && S_ISREG(found.st_mode)) {
        // flock has no time-out: ask again until the holder is done or the
        // patience runs out.
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EINTR || errno == EWOULDBLOCK) &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (locked != 0 || !stillNamed(folderFd, name, fd)) {
        close(fd);
        return WorkFile();
    }
    return WorkFile(folderFd, name, fd);
}

bool WorkFile::removeName() {
    return _fd >= 0 && unlinkat(_folderFd, _name.c_str(), 0) == 0;
}

} // namespace keel
