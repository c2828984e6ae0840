#pragma once

#include <string>
#include <vector>

namespace keel {
namespace extension {

// The storage folders whose update commits may have been cut short, listed
// in a file of the data folder. A commit is recorded before its first move
// and forgotten once it left no journal behind, so that the application's
// start can finish or undo every interrupted commit (recoverCommit) before
// any game script reads those folders, whether or not a manager is ever
// made for them again.
class CommitRegistry {
public:
    // Name of the list in the data folder.
    static const char* const kFileName; // ".keel-hot-update-commits"

    // The list of the data folder `dataFolder`.
    explicit CommitRegistry(const std::string& dataFolder);

    // Records the storage folder `storagePath` (absolute, ending with "/");
    // false when it cannot be recorded, and then the commit must not start.
    bool add(const std::string& storagePath) const;
    // Forgets a folder whose commit left nothing to recover.
    bool remove(const std::string& storagePath) const;
    // Recovers every recorded folder and forgets those that are recovered;
    // false when one could not be (it stays recorded for the next start).
    bool recoverAll() const;

    // The recorded folders, in the order they were first recorded; a list
    // that cannot be read counts as empty.
    std::vector<std::string> folders() const;

private:
    bool write(const std::vector<std::string>& folders) const;

    std::string _path;
};

} // namespace extension
} // namespace keel
