#pragma once

#include <string>
#include <vector>

namespace keel {
namespace extension {

// Paths that come from a downloaded manifest or zip archive are hostile: they
// are used only in the normalised, relative form these helpers give, and only
// where they stay inside the folder they belong to.

// Joins the components of a relative path with "/", dropping empty and "."
// components and keeping a trailing "/" (a directory). False for an empty
// result, an absolute path, a ".." component, a backslash or a control
// character.
bool normaliseRelativePath(const std::string& path, std::string* normalised);

// `root` (ending with "/") followed by the normalised `relative`, when that
// path stays inside `root` on the disk as well: the nearest existing folder
// on its way resolves (links followed) to `root` itself or below it, and the
// path itself is not a link. Empty when refused or when `root` does not exist.
std::string containedPath(const std::string& root, const std::string& relative);

// `path` without `root` in front of it, or empty when it does not start with
// `root` (which ends with "/").
std::string pathBelow(const std::string& root, const std::string& path);

// Entries found under a folder, by their paths relative to it.
struct FolderTree {
    std::vector<std::string> files;       // regular files, dot files included
    std::vector<std::string> directories; // each ending with "/"
    std::vector<std::string> others;      // links and special files: never followed nor moved
};

// Lists `folder` (ending with "/") and everything below it without following
// links, sorted by path. False when a folder cannot be read.
bool listFolderTree(const std::string& folder, FolderTree* tree);

// A relative path as it may stand in a URL: bytes that a URL path cannot
// carry (spaces, "?", "#", non-ASCII bytes, ...) percent-encoded; "%" and
// "/" are kept.
std::string encodeUrlPath(const std::string& path);
// Text as it may stand in a URL query value: all but letters, digits and
// "-._~" percent-encoded.
std::string encodeUrlQueryValue(const std::string& text);

// Moves everything below the folder `from` to the same place below `to`
// (both ending with "/"), links not followed: an entry that is not at its
// destination yet is moved whole (a folder in one rename), folders that are
// on both sides are merged, and anything else replaces what is in its way.
// A destination that would lead out of `to` is refused. False when anything
// could not be moved; what was moved stays moved.
bool moveTreeInto(const std::string& from, const std::string& to);

// Creates `path` and its missing parents (as `mkdir -p`); true when it is a
// folder afterwards.
bool makeFolders(const std::string& path);

// Removes a file, a link or an empty folder; true also when nothing was there.
bool removeEntry(const std::string& path);

// True when something (even a dangling link) is at `path`.
bool entryExists(const std::string& path);

} // namespace extension
} // namespace keel
