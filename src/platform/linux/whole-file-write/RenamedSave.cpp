#include "platform/linux/whole-file-write/RenamedSave.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/linux/whole-file-write/FileAttributes.h"
#include "platform/linux/whole-file-write/FileBytes.h"
#include "platform/linux/whole-file-write/TemporaryFileSweep.h"
#include "platform/linux/whole-file-write/WorkFile.h"

namespace keel {

namespace {

// Random hexadecimal digits: names two keels (or two threads) never share.
std::string randomPart() {
    uint64_t value = 0;
    if (getrandom(&value, sizeof(value), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(value))) {
        static std::atomic<uint64_t> counter{0};
        value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<uint64_t>(getpid()) << 40) ^ counter++;
    }
    char digits[TemporaryFileSweep::kRandomLength + 1];
    std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

} // namespace

RenamedSave::Result RenamedSave::write(const unsigned char* bytes, size_t length, const std::string& file,
                                       const struct stat* existing, FileDurability durability,
                                       FileWriteCall writeCall) {
    const std::string start = folderOf(file) + TemporaryFileSweep::nameStart(file);
    std::string temporary;
    WorkFile made;
    for (int attempt = 0; attempt < 16 && !made.valid(); ++attempt) {
        temporary = start + randomPart();
        // A new file's mode is the umask's to decide; a replacing one stays
        // private until it takes the old one's mode.
        made = WorkFile::make(temporary, O_WRONLY, existing == nullptr ? 0666 : 0600);
        if (!made.valid() && errno != EEXIST && errno != EAGAIN) {
            return Result::Failed;
        }
    }
    if (!made.valid()) {
        return Result::Failed;
    }
    if (!writeAllAt(made.fd(), 0, bytes, length, writeCall)) {
        made.removeName();
        return Result::Failed;
    }
    if (existing != nullptr && !FileAttributes::carry(file, *existing, made.fd())) {
        made.removeName();
        return Result::NotKept;
    }
    // Closing a copy of the descriptor reports what a file system keeps
    // for the close (NFS writes its bytes back then) while the lock, held
    // through the rename, stays: the name a sweep could see is gone before
    // the lock is let go.
    const int copy = fcntl(made.fd(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || close(copy) != 0 || (durability == FileDurability::Synced && fsync(made.fd()) != 0) ||
        rename(temporary.c_str(), file.c_str()) != 0) {
        made.removeName();
        return Result::Failed;
    }
    return Result::Written;
}

} // namespace keel
