/*
 * Path helpers for hot updates: they check relative names, keep resolved paths inside a root, list
 * and move folder trees, create and remove entries, and percent-encode URL parts. containedPath
 * builds on normaliseRelativePath and realpath. moveTreeInto relies on containedPath for every
 * target, so a merge cannot land outside its destination. Entries are examined with lstat, so
 * symbolic links are reported and removed as themselves instead of being followed.
 */
#include "extensions/assets-manager/HotUpdatePaths.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace keel {
namespace extension {

namespace {

std::string realPathOf(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool isSameOrBelow(const std::string& realRoot, const std::string& realPath) {
    if (realPath == realRoot) {
        return true;
    }
    // The prefix ends with "/" so that "/data/u2" is not taken as below "/data/u"; a root of "/"
    // already ends with one.
    const std::string prefix = realRoot == "/" ? realRoot : realRoot + "/";
    return realPath.compare(0, prefix.size(), prefix) == 0;
}

std::string withoutTrailingSlash(std::string path) {
    // Stops at one character so that "/" is kept.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

bool normaliseRelativePath(const std::string& path, std::string* normalised) {
    if (path.empty() || path[0] == '/') {
        return false;
    }
    for (const char c : path) {
        // Backslashes and control bytes reject the whole name instead of being treated as
        // separators or kept.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    std::string result;
    size_t start = 0;
    // Using "<=" lets a trailing "/" yield a final empty component, which is skipped like the
    // empty part of "//" and like ".".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        if (component == "..") {
            return false;
        }
        if (!component.empty() && component != ".") {
            if (!result.empty()) {
                result += '/';
            }
            result += component;
        }
        start = end + 1;
    }
    // Example: "a/./b//c/" becomes "a/b/c/", "./" normalises to nothing and is refused, and any
    // ".." component refuses the whole path.
    if (result.empty()) {
        return false;
    }
    if (path.back() == '/') {
        result += '/';
    }
    *normalised = std::move(result);
    return true;
}

std::string containedPath(const std::string& root, const std::string& relative) {
    std::string normalised;
    // root must end with "/"; the returned path is root plus the normalised name, not the resolved
    // one.
    if (root.empty() || root.back() != '/' || !normaliseRelativePath(relative, &normalised)) {
        return {};
    }
    const std::string realRoot = realPathOf(root);
    if (realRoot.empty()) {
        return {};
    }
    const std::string full = root + normalised;
    const std::string target = withoutTrailingSlash(full);
    struct stat info {};
    // The target itself may not be a link, even one that points inside root.
    if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return {};
    }
    // The nearest folder that exists decides where the path really leads:
    // a link anywhere above it is resolved there.
    std::string folder = target;
    for (;;) {
        const size_t slash = folder.rfind('/');
        // Example: root "/data/u/" and name "x/y.png" with no "x" yet. The walk tries "/data/u/x"
        // and gets ENOENT, then tries "/data/u", which exists and is resolved and checked against
        // the real root. Climbing above the root's own slash falls back to root.
        if (slash == std::string::npos || slash < root.size() - 1) {
            folder = root;
            break;
        }
        folder.resize(slash);
        if (lstat(folder.c_str(), &info) == 0) {
            break;
        }
        if (errno != ENOENT) {
            return {}; // a file in the way, or a path that cannot be examined
        }
    }
    const std::string realFolder = realPathOf(folder);
    if (realFolder.empty() || !isSameOrBelow(realRoot, realFolder)) {
        return {};
    }
    return full;
}

std::string pathBelow(const std::string& root, const std::string& path) {
    // Example: root "/a/" and path "/a/b/c" give "b/c"; the root itself or a path outside it gives
    // "".
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) {
        return {};
    }
    return path.substr(root.size());
}

namespace {

// The names in a folder, "." and ".." left out; false when it cannot be read.
bool listEntries(const std::string& folder, std::vector<std::string>* names) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    // readdir's order is unspecified; listFolderTree sorts what it collects.
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names->push_back(name);
        }
    }
    closedir(dir);
    return true;
}

} // namespace

bool listFolderTree(const std::string& folder, FolderTree* tree) {
    // A stack of folders still to list, relative to folder and ending with "/", starting at the
    // folder itself; the walk is depth-first without recursion.
    std::vector<std::string> pending{""};
    bool complete = true;
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> names;
        // An unreadable folder or entry marks the tree incomplete, but the walk goes on with the
        // rest.
        if (!listEntries(folder + relative, &names)) {
            complete = false;
            continue;
        }
        for (const std::string& name : names) {
            const std::string entryPath = relative + name;
            struct stat info {};
            if (lstat((folder + entryPath).c_str(), &info) != 0) {
                complete = false;
                continue;
            }
            // lstat sees a link as neither folder nor regular file, so links go to others and are
            // never descended into.
            if (S_ISDIR(info.st_mode)) {
                tree->directories.push_back(entryPath + "/");
                pending.push_back(entryPath + "/");
            } else if (S_ISREG(info.st_mode)) {
                tree->files.push_back(entryPath);
            } else {
                tree->others.push_back(entryPath);
            }
        }
    }
    // The vectors are appended to, not cleared, so anything already in tree is sorted along with
    // the new names.
    std::sort(tree->files.begin(), tree->files.end());
    std::sort(tree->directories.begin(), tree->directories.end());
    std::sort(tree->others.begin(), tree->others.end());
    return complete;
}

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percentEncode(const std::string& text, const char* kept) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte != 0 test is needed because strchr also finds the terminator when asked for
        // '\0', which would keep a NUL byte unencoded.
        if (isUnreserved(byte) || (byte != 0 && std::strchr(kept, c) != nullptr)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0f];
        }
    }
    return encoded;
}

} // namespace

std::string encodeUrlPath(const std::string& path) {
    // "/" and "%" are kept so folders stay separate and an already encoded "%20" passes through
    // unchanged; a space still becomes "%20".
    return percentEncode(path, "/%!$&'()*+,;=:@");
}

std::string encodeUrlQueryValue(const std::string& text) {
    // Only unreserved bytes are kept: "a/b c" becomes "a%2Fb%20c".
    return percentEncode(text, "");
}

bool makeFolders(const std::string& path) {
    const std::string target = withoutTrailingSlash(path);
    if (target.empty()) {
        return false;
    }
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        // An existing entry that is not a folder, after following links, fails instead of being
        // replaced.
        return S_ISDIR(info.st_mode);
    }
    const size_t slash = target.rfind('/');
    // Parents are made first, recursively; a slash at index 0 stops at the filesystem root.
    if (slash != std::string::npos && slash > 0 && !makeFolders(target.substr(0, slash))) {
        return false;
    }
    if (mkdir(target.c_str(), 0777) == 0) {
        return true;
    }
    // EEXIST after a failed mkdir is accepted when a folder now stands there, as when one appeared
    // between the stat and the mkdir.
    return errno == EEXIST && stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return lstat(withoutTrailingSlash(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Moves the entries of `root` + `relative` (a folder, "" or ending with "/").
bool moveEntriesBelow(const std::string& from, const std::string& to, const std::string& relative) {
    std::vector<std::string> names;
    if (!listEntries(from + relative, &names)) {
        return false;
    }
    bool moved = true;
    for (const std::string& name : names) {
        const std::string entryPath = relative + name;
        const std::string source = from + entryPath;
        const std::string target = containedPath(to, entryPath);
        if (target.empty()) {
            moved = false;
            continue;
        }
        // A folder meeting an existing folder is merged entry by entry; the source folder itself
        // stays behind, emptied of what moved.
        if (isFolder(source) && isFolder(target)) {
            moved = moveEntriesBelow(from, to, entryPath + "/") && moved;
            continue;
        }
        if (entryExists(target)) {
            // Anything else at the target, a file, a link or a folder facing a file, is deleted
            // first so rename can take its place; the removal's error is not checked, and rename's
            // result decides.
            std::error_code error;
            std::filesystem::remove_all(target, error);
        }
        // One failed entry does not stop the others; the result is false if any failed.
        moved = rename(source.c_str(), target.c_str()) == 0 && moved;
    }
    return moved;
}

} // namespace

bool moveTreeInto(const std::string& from, const std::string& to) {
    if (from.empty() || from.back() != '/' || to.empty() || to.back() != '/' || !isFolder(from) ||
        !makeFolders(to)) {
        return false;
    }
    return moveEntriesBelow(from, to, "");
}

bool removeEntry(const std::string& path) {
    const std::string target = withoutTrailingSlash(path);
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) {
        // An entry that is already gone counts as removed.
        return errno == ENOENT;
    }
    // Folders go through rmdir, so only an empty one is removed; a link is unlinked without
    // touching what it points to.
    return (S_ISDIR(info.st_mode) ? rmdir(target.c_str()) : unlink(target.c_str())) == 0;
}

bool entryExists(const std::string& path) {
    struct stat info {};
    // Because of lstat, a link whose target is missing still exists.
    return lstat(withoutTrailingSlash(path).c_str(), &info) == 0;
}

} // namespace extension
} // namespace keel
