#include "platform/linux/whole-file-write/OpenDescriptorWrite.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/linux/whole-file-write/FileBytes.h"

namespace keel {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

bool isDescriptorNumber(const std::string& name) {
    return !name.empty() && name.size() <= 9 && name.find_first_not_of("0123456789") == std::string::npos;
}

// /proc/self/fd (which /dev/fd leads to), or a thread's view of the same
// table, /proc/PID/task/TID/fd (which /proc/thread-self/fd leads to).
bool isOwnDescriptorFolder(const std::string& folder) {
    struct stat at {};
    struct stat own {};
    if (stat(folder.empty() ? "." : folder.c_str(), &at) != 0 || stat("/proc/self/fd", &own) != 0 ||
        at.st_dev != own.st_dev) {
        return false;
    }
    if (at.st_ino == own.st_ino) {
        return true;
    }
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) {
        return false;
    }
    const std::string text = resolved;
    const std::string tasks = "/proc/" + std::to_string(getpid()) + "/task/";
    const std::string end = "/fd";
    if (text.size() <= tasks.size() + end.size() || text.compare(0, tasks.size(), tasks) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0) {
        return false;
    }
    return isDescriptorNumber(text.substr(tasks.size(), text.size() - tasks.size() - end.size()));
}

// The descriptor `number`, when it is open and is what `entry` leads to.
int openDescriptor(const std::string& entry, const std::string& number) {
    const int fd = std::atoi(number.c_str());
    struct stat named {};
    struct stat open {};
    if (fcntl(fd, F_GETFD) < 0 || stat(entry.c_str(), &named) != 0 || fstat(fd, &open) != 0 ||
        named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        return -1;
    }
    return fd;
}

// Whether the file `found`, open at `fd`, can take `length` more bytes at
// `at`: within the file-size limit, and with the disk's blocks reserved, so
// that a full disk refuses the write before most of it is made. Within the
// file's old end, only the blocks wholly inside the write's range: a block
// it shares with bytes outside it is taken by the write itself, if at all,
// as a failed write cannot give such a block back (another program may
// have written there meanwhile).
bool reserveRoom(int fd, const struct stat& found, off_t at, size_t length) {
    if (at < 0 || length > static_cast<size_t>(LLONG_MAX - at)) {
        return false;
    }
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(at) + length > limit.rlim_cur) {
        return false;
    }
    const off_t block = found.st_blksize > 0 ? found.st_blksize : 4096;
    const off_t end = at + static_cast<off_t>(length);
    const off_t from = at >= found.st_size || at % block == 0 || at > LLONG_MAX - block ? at : at - at % block + block;
    const off_t to = end > found.st_size ? end : end - end % block;
    if (to <= from || fallocate(fd, FALLOC_FL_KEEP_SIZE, from, to - from) == 0) {
        return true;
    }
    // A file system that reserves nothing ahead is written unreserved.
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

// Stretches of a file, each from its first byte to the one past its last.
using Stretches = std::vector<std::pair<off_t, off_t>>;

// The holes of the file `found`, open at `fd`, within the `length` bytes a
// write at `at` goes over: the room reserved there, or the bytes written,
// take blocks a failed write must give back. Only its own range: a block it
// shares with bytes outside it may hold what another program wrote there
// meanwhile, and keeps them (a hole punched in part frees no block and
// zeroes only the write's own bytes). Past the file's end the cut gives
// back the room. None where the file system tells no holes. The offset
// stays where it stood.
Stretches holesUnder(int fd, const struct stat& found, off_t at, size_t length) {
    Stretches holes;
    const off_t within = std::min(at + static_cast<off_t>(length), found.st_size);
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    for (off_t from = at; from < within;) {
        const off_t hole = lseek(fd, from, SEEK_HOLE);
        if (hole < 0 || hole >= within) {
            break;
        }
        off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO) {
            break;
        }
        data = data < 0 ? within : std::min(data, within);
        holes.emplace_back(hole, data);
        from = data;
    }
    lseek(fd, offset, SEEK_SET);
    return holes;
}

// A caller may hand keel a non-blocking pipe: it waits for room as a
// blocking one would. `done` counts what was written, all or not.
bool writeAll(int fd, const unsigned char* bytes, size_t length, FileWriteCall writeCall, size_t* done) {
    *done = 0;
    while (*done < length) {
        const ssize_t written = writeCall(fd, bytes + *done, length - *done);
        if (written > 0) {
            *done += static_cast<size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room = {fd, POLLOUT, 0};
            if (poll(&room, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
        } else if (written == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The bytes of a file that a write is about to write over, read before it
// begins so that a failed write can put them back. In memory: never more
// than the write itself holds.
struct OverwrittenBytes {
    std::unique_ptr<unsigned char[]> bytes;
    size_t length = 0;
};

// A descriptor open to write only is read through a new one opened by its
// /proc entry, which leads to the very file it has open (whatever name that
// file has now) and lets keel read it only where its permissions do; an
// entry that yields another file is not read.
int readableTwin(int fd, int flags, const struct stat& found) {
    if ((flags & O_ACCMODE) == O_RDWR) {
        return fd;
    }
    // Non-blocking: a lease another process holds refuses, not waits.
    const int twin =
        open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (twin >= 0 && (fstat(twin, &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)) {
        close(twin);
        return -1;
    }
    return twin;
}

// Keeps the bytes of the file `found`, open at `fd`, that `length` bytes
// written at `at` go over. False when they cannot be read: such a write
// could not be taken back.
bool keepOverwrittenBytes(int fd, int flags, const struct stat& found, off_t at, size_t length,
                          OverwrittenBytes* kept) {
    if (at >= found.st_size || length == 0) {
        return true;
    }
    kept->length = static_cast<size_t>(std::min<off_t>(found.st_size - at, static_cast<off_t>(length)));
    kept->bytes.reset(new (std::nothrow) unsigned char[kept->length]);
    const int source = kept->bytes == nullptr ? -1 : readableTwin(fd, flags, found);
    if (source < 0) {
        return false;
    }
    const bool read = readAllAt(source, at, kept->bytes.get(), kept->length);
    if (source != fd) {
        close(source);
    }
    return read;
}

// Takes back the `written` bytes of a failed write of `length` bytes that
// began at `at` of the file open at `fd`, which was `before`, with `holes`
// in reach: what it added past the old end, the gap before a write that
// began past it included, is cut off (unless something else wrote there
// since), the bytes it wrote over are put back, and the offset goes back to
// where the write began, or to the file's end for a descriptor that
// appends. The blocks it took where the file had none, reserved or written,
// are given back: past the old end with the cut, in the old holes within its
// range by punching them again (where the file system cannot, their zeros
// are put back); a block it shares with bytes outside its range keeps them,
// and stays. The cut and the holes come first: on a file system that writes
// every change to new blocks, the blocks they free are what putting the old
// bytes back needs.
void takeBack(int fd, int flags, const struct stat& before, off_t at, size_t length, size_t written,
              const OverwrittenBytes& kept, const Stretches& holes) {
    const off_t oldSize = before.st_size;
    const off_t end = at + static_cast<off_t>(written);
    struct stat now {};
    const bool looked = fstat(fd, &now) == 0;
    const bool tookBlocks = looked && now.st_blocks > before.st_blocks;
    const bool tookRoomPastEnd = tookBlocks && static_cast<off_t>(length) > oldSize - at;
    if (looked && now.st_size == std::max(end, oldSize) && (end > oldSize || tookRoomPastEnd)) {
        // A file system keeps blocks reserved past the end until a cut, even
        // one to the length the file has.
        (void)!ftruncate(fd, oldSize);
    }
    Stretches punched;
    for (const auto& hole : holes) {
        if (tookBlocks &&
            fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, hole.first, hole.second - hole.first) == 0) {
            punched.push_back(hole);
        }
    }
    // Only as far as the write got: bytes it never reached are as they were.
    const off_t overwritten = at + static_cast<off_t>(std::min(written, kept.length));
    off_t from = at;
    for (const auto& hole : punched) {
        const off_t to = std::min(hole.first, overwritten);
        if (to > from) {
            (void)!writeAllAt(fd, from, kept.bytes.get() + (from - at), static_cast<size_t>(to - from));
        }
        from = std::max(from, hole.second);
    }
    if (overwritten > from) {
        (void)!writeAllAt(fd, from, kept.bytes.get() + (from - at), static_cast<size_t>(overwritten - from));
    }
    if ((flags & O_APPEND) != 0) {
        lseek(fd, 0, SEEK_END);
    } else {
        lseek(fd, at, SEEK_SET);
    }
}

} // namespace

NamedDescriptor descriptorNamedBy(const std::string& path) {
    std::string entry = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        const size_t slash = entry.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
        const std::string name = entry.substr(folder.size());
        if (isDescriptorNumber(name) && isOwnDescriptorFolder(folder)) {
            return {true, openDescriptor(entry, name)};
        }
        struct stat found {};
        if (lstat(entry.c_str(), &found) != 0 || !S_ISLNK(found.st_mode)) {
            return {};
        }
        char target[PATH_MAX];
        const ssize_t size = readlink(entry.c_str(), target, sizeof(target));
        if (size <= 0 || static_cast<size_t>(size) >= sizeof(target)) {
            return {};
        }
        const std::string text(target, static_cast<size_t>(size));
        entry = text[0] == '/' ? text : folder + text;
    }
    return {};
}

bool writeIntoDescriptor(int fd, const void* bytes, size_t length, FileDurability durability,
                         PipesAndTerminals pipes, FileWriteCall writeCall) {
    struct stat found {};
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0 || (bytes == nullptr && length > 0) ||
        fstat(fd, &found) != 0) {
        return false;
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    size_t written = 0;
    if (S_ISREG(found.st_mode)) {
        const off_t at = (flags & O_APPEND) != 0 ? found.st_size : lseek(fd, 0, SEEK_CUR);
        // Appending writes over nothing.
        // Room is reserved only for a write that can be taken back: a
        // refused one leaves the file as it was, its disk blocks too.
        OverwrittenBytes kept;
        if (at < 0 || length > static_cast<size_t>(LLONG_MAX - at) ||
            ((flags & O_APPEND) == 0 && !keepOverwrittenBytes(fd, flags, found, at, length, &kept))) {
            return false;
        }
        // Found before the room is reserved in them.
        const Stretches holes = holesUnder(fd, found, at, length);
        if (!reserveRoom(fd, found, at, length)) {
            return false;
        }
        // A disk that reserves nothing ahead may still fill up midway.
        if (!writeAll(fd, data, length, writeCall, &written) ||
            (durability == FileDurability::Synced && fsync(fd) != 0)) {
            takeBack(fd, flags, found, at, length, written, kept, holes);
            return false;
        }
        return true;
    }
    if (S_ISFIFO(found.st_mode) || S_ISCHR(found.st_mode) || S_ISSOCK(found.st_mode)) {
        return pipes == PipesAndTerminals::WrittenInto && writeAll(fd, data, length, writeCall, &written);
    }
    // A folder or a block device.
    return false;
}

} // namespace keel
