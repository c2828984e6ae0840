#pragma once

// A file keel makes for its own use beside the files it saves: a save's new
// bytes before they are renamed into place, the old bytes a save in place
// keeps aside. Its name carries keel's mark and it stays locked (flock) for
// as long as it is in use, so that a lock nobody holds tells a file left by
// a save that ended (killed, or on a machine that went down) from one still
// in use, by whichever process, in whichever PID namespace or machine.

#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <string>

namespace keel {

class WorkFile {
public:
    WorkFile() = default;
    WorkFile(WorkFile&& other) noexcept;
    WorkFile& operator=(WorkFile&& other) noexcept;
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    // Closes the file, which lets its lock go.
    ~WorkFile();

    // Makes `path` anew, open for `access` (O_WRONLY or O_RDWR) with
    // `mode`, and locked. Not valid when `path` is taken (errno EEXIST),
    // when a sweep took it over before its lock (errno EAGAIN: try another
    // name or again), or when it cannot be made. On a file system without
    // locks it is made unlocked (and no sweep removes it).
    static WorkFile make(const std::string& path, int access, mode_t mode);

    // Opens the work file `name` of the folder open at `folderFd` (AT_FDCWD
    // for a path) and takes its lock, waiting up to `patience` for its
    // holder to let it go (a stopped process may hold it for ever). Not
    // valid when the lock is still held (its save still runs), when it is
    // no plain file, or when its name no longer names it (removed or
    // renamed meanwhile).
    static WorkFile takeOver(int folderFd, const std::string& name,
                             std::chrono::milliseconds patience = std::chrono::milliseconds(0));

    bool valid() const { return _fd >= 0; }
    int fd() const { return _fd; }

    // Removes the file's name while the lock is still held: whoever takes
    // it over next finds it gone.
    bool removeName();

private:
    WorkFile(int folderFd, std::string name, int fd);
    void release();

    int _folderFd = AT_FDCWD;
    std::string _name;
    int _fd = -1;
};

} // namespace keel
