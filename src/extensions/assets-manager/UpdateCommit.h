#pragma once

#include <string>
#include <vector>

namespace keel {
namespace extension {

// The folders and files one storage folder's commits use.
struct CommitFolders {
    std::string storage;      // the installed assets, ending with "/"
    std::string temp;         // the downloaded ones: storage + "_temp/"
    std::string backup;       // files replaced or removed: storage + "_backup/"
    std::string journal;      // what a running commit moves: storage + "_commit.journal"
    std::string manifest;     // the installed manifest: storage + "project.manifest"
    std::string nextManifest; // the new one until it replaces it: manifest + ".next"

    static CommitFolders of(const std::string& storagePath);
};

// Installs a downloaded update, all or nothing. Every file under the
// temporary folder (but `skipped` names at its top, links and special files)
// is moved to the same place in the storage folder, each file it replaces
// and each `removed` asset path is moved to the backup folder, and then the
// new manifest (`manifestText`) replaces the installed one by a rename: that
// rename is the moment the update is in. A journal of the moves, written
// before the first one, lets recoverCommit finish or undo a commit that a
// crash cut short. Paths that are not safe relative paths, or that lead out
// of the storage folder through a link, are refused: a file to install
// fails the commit, a path to remove is left alone.
//
// False when the update is not in: what was moved is moved back (when a
// move back fails too, the journal stays for recoverCommit).
bool commitUpdateFiles(const CommitFolders& folders, const std::vector<std::string>& skipped,
                       const std::vector<std::string>& removed, const std::string& manifestText);

// Run before the storage folder is read: when a commit was cut short, undoes
// it if the new manifest was not in yet (removing the downloaded files, which
// are then downloaded again) or else finishes its cleaning up. False when a
// journal is there but cannot be read or undone.
bool recoverCommit(const CommitFolders& folders);

// Removes a folder and everything below it, links not followed; true when it
// is gone (or was never there).
bool removeTree(const std::string& path);

} // namespace extension
} // namespace keel
