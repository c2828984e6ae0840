#include "extensions/assets-manager/UpdateCommit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "extensions/assets-manager/HotUpdatePaths.h"
#include "platform/AtomicFile.h"

namespace keel {
namespace extension {

namespace {

const char* const kJournalHeader = "keel-commit 1";

// One path the commit moves: its installed version to the backup folder
// (when there is one) and, for a file of the update, the new one in.
struct Move {
    std::string path;
    bool hadOld = false;
    bool isNew = false;
    bool oldMoved = false;
    bool newMoved = false;
};

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Moves `from` to `to`, making `to`'s folder first.
bool moveEntry(const std::string& from, const std::string& to) {
    const std::string folder = parentOf(to);
    return (folder.empty() || makeFolders(folder)) && std::rename(from.c_str(), to.c_str()) == 0;
}

// Puts a backed-up entry back; an entry of the update in its way goes first
// when the two cannot replace each other (a file where a folder was).
bool restoreEntry(const std::string& backup, const std::string& installed) {
    if (moveEntry(backup, installed)) {
        return true;
    }
    return removeTree(installed) && moveEntry(backup, installed);
}

std::string journalText(const std::vector<Move>& moves) {
    std::string text = std::string(kJournalHeader) + "\n";
    for (const Move& move : moves) {
        text += move.hadOld ? '1' : '0';
        text += move.isNew ? '1' : '0';
        text += ' ';
        text += move.path;
        text += '\n';
    }
    return text;
}

bool readJournal(const std::string& path, std::vector<Move>* moves) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kJournalHeader) {
        return false;
    }
    while (std::getline(in, line)) {
        Move move;
        std::string safe;
        if (line.size() < 4 || line[2] != ' ' || !normaliseRelativePath(line.substr(3), &safe)) {
            return false;
        }
        move.hadOld = line[0] == '1';
        move.isNew = line[1] == '1';
        move.path = safe;
        moves->push_back(std::move(move));
    }
    return true;
}

// Undoes the moves made so far, newest first. A new file that cannot go
// back to the temporary folder is removed, and the temporary folder with it
// (its manifest would claim the file). False when an installed file could
// not be put back.
bool undoMoves(const CommitFolders& folders, const std::vector<Move>& moves) {
    bool restored = true;
    bool downloadsKept = true;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        if (it->newMoved && !moveEntry(folders.storage + it->path, folders.temp + it->path)) {
            downloadsKept = false;
            restored = removeTree(folders.storage + it->path) && restored;
        }
        if (it->oldMoved) {
            restored = restoreEntry(folders.backup + it->path, folders.storage + it->path) && restored;
        }
    }
    if (!downloadsKept) {
        removeTree(folders.temp);
    }
    return restored;
}

// The moves of a commit: removals first, so that a file may take the place
// of a folder that goes, then the update's files in path order.
bool planMoves(const CommitFolders& folders, const std::vector<std::string>& skipped,
               const std::vector<std::string>& removed, std::vector<Move>* moves,
               std::vector<std::string>* directories) {
    FolderTree tree;
    if (!listFolderTree(folders.temp, &tree)) {
        return false;
    }
    for (const std::string& directory : tree.directories) {
        if (!containedPath(folders.storage, directory).empty()) {
            directories->push_back(directory);
        }
    }
    std::set<std::string> incoming;
    for (const std::string& file : tree.files) {
        bool skip = false;
        for (const std::string& name : skipped) {
            skip = skip || file == name;
        }
        if (skip) {
            continue;
        }
        if (containedPath(folders.storage, file).empty() || containedPath(folders.temp, file).empty()) {
            return false;
        }
        incoming.insert(file);
    }
    for (const std::string& path : removed) {
        std::string safe;
        if (!normaliseRelativePath(path, &safe) || safe.back() == '/' || incoming.count(safe) != 0) {
            continue;
        }
        if (!containedPath(folders.storage, safe).empty() && entryExists(folders.storage + safe)) {
            Move move;
            move.path = safe;
            move.hadOld = true;
            moves->push_back(std::move(move));
        }
    }
    for (const std::string& file : incoming) {
        Move move;
        move.path = file;
        move.hadOld = entryExists(folders.storage + file);
        move.isNew = true;
        moves->push_back(std::move(move));
    }
    return true;
}

} // namespace

CommitFolders CommitFolders::of(const std::string& storagePath) {
    CommitFolders folders;
    folders.storage = storagePath;
    const std::string base = withoutTrailingSlash(storagePath);
    folders.temp = base + "_temp/";
    folders.backup = base + "_backup/";
    folders.journal = base + "_commit.journal";
    folders.manifest = storagePath + "project.manifest";
    folders.nextManifest = folders.manifest + ".next";
    return folders;
}

bool removeTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(withoutTrailingSlash(path), error);
    return !error && !entryExists(path);
}

bool commitUpdateFiles(const CommitFolders& folders, const std::vector<std::string>& skipped,
                       const std::vector<std::string>& removed, const std::string& manifestText) {
    if (manifestText.empty() || entryExists(folders.journal) || !removeTree(folders.backup)) {
        return false;
    }
    std::vector<Move> moves;
    std::vector<std::string> directories;
    if (!planMoves(folders, skipped, removed, &moves, &directories)) {
        return false;
    }
    // The new manifest goes first, so that a journal always has it beside
    // it until the update is in.
    if (!writeFileAtomically(manifestText.data(), manifestText.size(), folders.nextManifest, FileDurability::Synced)) {
        removeEntry(folders.nextManifest);
        return false;
    }
    const std::string journal = journalText(moves);
    if (!writeFileAtomically(journal.data(), journal.size(), folders.journal, FileDurability::Synced)) {
        removeEntry(folders.nextManifest);
        return false;
    }
    bool moved = true;
    for (Move& move : moves) {
        if (move.hadOld) {
            move.oldMoved = moveEntry(folders.storage + move.path, folders.backup + move.path);
            moved = move.oldMoved;
        }
        if (moved && move.isNew) {
            move.newMoved = moveEntry(folders.temp + move.path, folders.storage + move.path);
            moved = move.newMoved;
        }
        if (!moved) {
            break;
        }
    }
    // Folders of the update that hold no file (an archive's empty ones).
    for (size_t i = 0; moved && i < directories.size(); ++i) {
        makeFolders(folders.storage + directories[i]);
    }
    if (moved && std::rename(folders.nextManifest.c_str(), folders.manifest.c_str()) == 0) {
        // In. What is left over is cleaned up here or by the next recovery.
        if (removeEntry(folders.journal)) {
            removeTree(folders.backup);
        }
        return true;
    }
    if (undoMoves(folders, moves)) {
        removeEntry(folders.nextManifest);
        removeEntry(folders.journal);
        removeTree(folders.backup);
    }
    return false;
}

bool recoverCommit(const CommitFolders& folders) {
    if (!entryExists(folders.journal)) {
        // A commit that stopped before its journal moved nothing; one that
        // ended after removing it left only its backups.
        removeEntry(folders.nextManifest);
        removeTree(folders.backup);
        return true;
    }
    std::vector<Move> moves;
    if (!readJournal(folders.journal, &moves)) {
        return false;
    }
    bool recovered = true;
    if (entryExists(folders.nextManifest)) {
        // Not in: every path gets back what it had before.
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
            const std::string installed = folders.storage + it->path;
            const std::string backup = folders.backup + it->path;
            if (it->hadOld && entryExists(backup)) {
                recovered = restoreEntry(backup, installed) && recovered;
            } else if (!it->hadOld && entryExists(installed)) {
                recovered = removeTree(installed) && recovered;
            }
        }
        if (!recovered) {
            return false;
        }
        removeEntry(folders.nextManifest);
        // Which downloads went back is not known: they are fetched again.
        removeTree(folders.temp);
    }
    removeTree(folders.backup);
    return removeEntry(folders.journal) && recovered;
}

} // namespace extension
} // namespace keel
