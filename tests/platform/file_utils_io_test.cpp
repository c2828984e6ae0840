/*
 * Checks the reading, writing, listing, directory and zip-entry calls of the FileUtils instance
 * that the fixture points at a temporary game folder. Most tests run a table of cases through
 * several calls that must agree on each input, such as getContents, getStringFromFile,
 * getDataFromFile and getFileData for one name. Listing tests share FileUtilsListing's tree, which
 * mixes a hidden file, a dangling link and a link cycle. Zip tests share FileUtilsZip's archive of
 * a deflated, a stored and an empty entry. Small helpers turn Data and folder contents into
 * strings and sorted vectors so results compare directly.
 */
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_utils_fixture.h"
#include "platform/Image.h"
#include "support/FileSizeLimit.h"

namespace {

using keel::Data;
using keel::FileUtils;
using keel::ResizableBufferAdapter;
using Status = keel::FileUtils::Status;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

using FileUtilsIO = keel_test::FileUtilsFixture;

// A null Data becomes the empty string, so an empty file and a failed read both compare equal to
// "" here; tests that care check isNull on their own.
std::string dataText(const Data& data) {
    return data.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(data.getBytes()),
                                                       static_cast<size_t>(data.getSize()));
}

// The list is taken by value, so the caller's vector keeps its original order.
Strings sorted(Strings list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The names in `folder`, sorted.
Strings entriesIn(const std::string& folder) {
    Strings names;
    // Unlike listFiles, directory_iterator yields no "." or ".." and names a link by its own name,
    // so each link appears once as written.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return sorted(names);
}

TEST_F(FileUtilsIO, ReadersReportEachStatus) {
    writeFile("bundle/main.js", "console.log(1);");
    writeFile("bundle/empty.txt", "");
    fs::create_directories(bundle + "dir");
    struct stat dirStat;
    // The expected status for "dir" depends on the st_size the file system reports for a
    // directory: with a nonzero size the reader expects bytes it cannot get, and with zero there
    // is nothing to read.
    ASSERT_EQ(stat((bundle + "dir").c_str(), &dirStat), 0);

    struct Case {
        std::string name;
        Status status;
        std::string text;
    };
    // The expected statuses separate a relative name that no search path resolves (NotExists) from
    // an absolute name whose open fails (OpenFailed).
    const Case cases[] = {
        {"main.js", Status::OK, "console.log(1);"},
        {"empty.txt", Status::OK, ""},
        {"", Status::NotExists, ""},
        {"missing.js", Status::NotExists, ""},
        {"/no/such/file", Status::OpenFailed, ""},
        // A directory opens but cannot be read: a short read.
        {"dir", dirStat.st_size > 0 ? Status::ReadFailed : Status::OK, ""},
    };
    for (const Case& c : cases) {
        // The buffer starts non-empty; only the status is checked for it.
        std::string viaBuffer = "stale";
        ResizableBufferAdapter<std::string> buffer(&viaBuffer);
        EXPECT_EQ(files->getContents(c.name, &buffer), c.status) << c.name;
        EXPECT_EQ(files->getStringFromFile(c.name), c.text) << c.name;
        const Data data = files->getDataFromFile(c.name);
        // Even the empty file gives a null Data, so isNull follows whether there is text, not
        // whether the read succeeded.
        EXPECT_EQ(data.isNull(), c.text.empty()) << c.name;
        EXPECT_EQ(dataText(data), c.text) << c.name;

        // A negative starting size makes the check below prove that getFileData wrote 0 on
        // failure.
        ssize_t size = -7;
        unsigned char* bytes = files->getFileData(c.name, "rb", &size);
        // On a failed read the bytes and size are nullptr and 0, which makes the constructed
        // string empty.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)),
                  c.status == Status::OK ? c.text : "")
            << c.name;
        if (c.status != Status::OK) {
            EXPECT_EQ(bytes, nullptr) << c.name;
            EXPECT_EQ(size, 0) << c.name;
        }
        // The caller owns the bytes and frees them with free(); free(nullptr) after a failure does
        // nothing.
        free(bytes);
    }
}

TEST_F(FileUtilsIO, DataAdapterKeepsContentsWhenResized) {
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    // Growing from 4 to 6 bytes keeps the first four, shrinking to 2 keeps "ab", and resizing to 0
    // leaves the Data null rather than holding an empty allocation.
    buffer.resize(4);
    memcpy(buffer.buffer(), "abcd", 4);
    buffer.resize(6);
    EXPECT_EQ(data.getSize(), 6);
    EXPECT_EQ(memcmp(data.getBytes(), "abcd", 4), 0);
    buffer.resize(2);
    EXPECT_EQ(dataText(data), "ab");
    buffer.resize(0);
    EXPECT_TRUE(data.isNull());

    std::string text;
    ResizableBufferAdapter<std::string> textBuffer(&text);
    // An adapter over an empty string reports no buffer, and growing a string fills the new room
    // with zero bytes.
    EXPECT_EQ(textBuffer.buffer(), nullptr);
    textBuffer.resize(3);
    EXPECT_EQ(text, std::string(3, '\0'));
}

// A write succeeds only when every byte reached the file; one that fails
// leaves the file that was there before.
TEST_F(FileUtilsIO, WritersReplaceWholeFilesOnly) {
    struct Case {
        const char* what;
        std::string path;
        std::string content;
        rlim_t sizeLimit; // 0: none
        bool ok;
    };
    // kept.txt is the target of the over-limit case; its final contents show that the failed
    // writes neither truncated nor partly overwrote it.
    const std::string kept = writeFile("kept.txt", "keep me");
    // The limit case writes 1 << 20 = 1048576 bytes under a 65536-byte cap, so the write cannot
    // finish; the missing-folder case must fail without creating any of its folders, which the
    // entry check at the end confirms.
    const Case cases[] = {
        {"plain", root + "out.txt", "hello\nworld", 0, true},
        {"empty", root + "empty.txt", "", 0, true},
        {"missing folder", root + "no/such/folder/out.txt", "x", 0, false},
        {"over the file-size limit", kept, std::string(1 << 20, 'z'), 65536, false},
    };
    for (const Case& c : cases) {
        Data data;
        data.copy(reinterpret_cast<const unsigned char*>(c.content.data()), static_cast<ssize_t>(c.content.size()));
        // The limit is held only around the two writes and dropped by reset() before readFile, so
        // the checks run without it.
        std::optional<keeltest::FileSizeLimit> limit;
        if (c.sizeLimit > 0) {
            limit.emplace(c.sizeLimit);
        }
        // Both writers run on the same path; the data writer runs second, so for successful cases
        // the bytes read back are its output, which equals the text writer's.
        const bool stringWritten = files->writeStringToFile(c.content, c.path);
        const bool dataWritten = files->writeDataToFile(data, c.path);
        limit.reset();
        EXPECT_EQ(stringWritten, c.ok) << c.what;
        EXPECT_EQ(dataWritten, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(readFile(c.path), c.content) << c.what;
        }
    }
    EXPECT_EQ(readFile(kept), "keep me");
    // Only the passing cases' files, bundle and kept.txt remain: no folder from the failed case
    // and no leftover temporary file.
    EXPECT_EQ(entriesIn(root), Strings({"bundle", "empty.txt", "kept.txt", "out.txt"}));
}

// Every whole-file writer follows one rule: through a chain of links to the
// file it leads to (the links stay), and never over a file keel may not write.
TEST_F(FileUtilsIO, EveryWriterGoesThroughLinksAndLeavesReadOnlyFiles) {
    keel::Image image;
    const unsigned char pixel[4] = {10, 20, 30, 255};
    ASSERT_TRUE(image.initWithRawData(pixel, sizeof(pixel), 1, 1, 8, false));
    struct Writer {
        const char* what;
        std::function<bool(const std::string&)> write;
    };
    // The writers produce different formats, so each one's output through links and onto the
    // read-only file is compared with what the same writer put in plain.png, not with fixed text.
    const Writer writers[] = {
        {"text", [&](const std::string& path) { return files->writeStringToFile("new", path); }},
        {"data",
         [&](const std::string& path) {
             Data data;
             data.copy(reinterpret_cast<const unsigned char*>("new"), 3);
             return files->writeDataToFile(data, path);
         }},
        {"property list",
         [&](const std::string& path) {
             keel::ValueMap map = {{"k", keel::Value("new")}};
             return files->writeToFile(map, path);
         }},
        {"property list of a list",
         [&](const std::string& path) { return files->writeValueVectorToFile({keel::Value("new")}, path); }},
        {"image", [&](const std::string& path) { return image.saveToFile(path, false); }},
    };
    // The superuser writes to any file.
    const bool asRoot = geteuid() == 0;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        // Each writer gets its own folder, so the final entry list sees only that writer's files.
        const std::string folder = root + writer.what + "/";
        fs::create_directories(folder);
        ASSERT_TRUE(writer.write(folder + "plain.png"));
        // A write to a new plain file records the exact bytes this writer produces.
        const std::string written = readFile(folder + "plain.png");

        const std::string target = writeFile(folder + "target.png", "keep me");
        // link.png points by absolute path to middle.png, which points by relative path to
        // target.png, so the write must follow two links of both kinds, and afterwards the first
        // link is still a link.
        fs::create_symlink("target.png", folder + "middle.png");
        fs::create_symlink(folder + "middle.png", folder + "link.png");
        EXPECT_TRUE(writer.write(folder + "link.png"));
        EXPECT_TRUE(fs::is_symlink(folder + "link.png"));
        EXPECT_EQ(readFile(target), written);

        const std::string readOnly = writeFile(folder + "read-only.png", "keep me");
        // Mode 0444 removes write permission for everyone; the writer must fail and leave the old
        // bytes unless the test runs as the superuser.
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        EXPECT_EQ(writer.write(readOnly), asRoot);
        EXPECT_EQ(readFile(readOnly), asRoot ? written : "keep me");
        // The listing shows that no temporary file was left beside the targets.
        EXPECT_EQ(entriesIn(folder), Strings({"link.png", "middle.png", "plain.png", "read-only.png", "target.png"}));
    }
}

// tree/ holds a file, a hidden file, a dangling link, a subdirectory with a
// link back up to tree (a cycle) and a link to that subdirectory.
class FileUtilsListing : public keel_test::FileUtilsFixture {
protected:
    void SetUp() override {
        FileUtilsFixture::SetUp();
        tree = root + "tree";
        writeFile("tree/a.txt", "a");
        writeFile("tree/.hidden", "h");
        writeFile("tree/sub/b.txt", "b");
        // The dangling link is absolute, while up ("..", from sub back to tree) and linkdir
        // ("sub") are relative, so they resolve from the folder holding them.
        fs::create_symlink(tree + "/nowhere", tree + "/dangling");
        fs::create_directory_symlink("..", tree + "/sub/up");
        fs::create_directory_symlink("sub", tree + "/linkdir");
    }
    std::string tree;
};

TEST_F(FileUtilsListing, ListFilesSkipsOnlyTheDanglingLink) {
    // listFiles gives full paths, marks directories, including . and .. and the directory link,
    // with a trailing slash, keeps the hidden file and leaves out the dangling link.
    const Strings expected = {tree + "/./",     tree + "/../",  tree + "/.hidden",
                              tree + "/a.txt",  tree + "/linkdir/", tree + "/sub/"};
    EXPECT_EQ(sorted(files->listFiles(tree)), sorted(expected));
    // A trailing slash on the folder name gives the same paths, with no doubled slash.
    EXPECT_EQ(sorted(files->listFiles(tree + "/")), sorted(expected));
    EXPECT_TRUE(files->listFiles(root + "missing").empty());
    // A missing folder and a regular file both give an empty list.
    EXPECT_TRUE(files->listFiles(tree + "/a.txt").empty());
}

TEST_F(FileUtilsListing, RecursiveWalkEndsOnLinkCycles) {
    Strings walked;
    files->listFilesRecursively(tree, &walked);
    // Unlike listFiles, the walk leaves out ., .., the hidden file and the dangling link; sub/up/
    // and linkdir/up/ are listed but not entered, while linkdir/ is entered even though it reaches
    // sub a second time.
    const Strings expected = {
        tree + "/a.txt",         tree + "/sub/",        tree + "/sub/b.txt",    tree + "/sub/up/",
        tree + "/linkdir/",      tree + "/linkdir/b.txt", tree + "/linkdir/up/",
    };
    EXPECT_EQ(sorted(walked), sorted(expected));
    // Pre-order: a directory comes before its entries.
    const auto at = [&](const std::string& path) { return std::find(walked.begin(), walked.end(), path); };
    // Iterators into one vector compare by position, so these checks test order; a missing path
    // would give end() and is already caught by the sorted check.
    EXPECT_LT(at(tree + "/sub/"), at(tree + "/sub/b.txt"));
    EXPECT_LT(at(tree + "/linkdir/"), at(tree + "/linkdir/b.txt"));
}

TEST_F(FileUtilsListing, RelativeDirectoriesResolveInTheGameFolder) {
    writeFile("bundle/levels/1.json", "{}");
    // A relative folder name is resolved in the game folder, and the results are full paths under
    // bundle.
    EXPECT_EQ(sorted(files->listFiles("levels")),
              sorted({bundle + "levels/./", bundle + "levels/../", bundle + "levels/1.json"}));
    Strings walked;
    // The walk of a one-file folder gives just that file, with no . or .. entries.
    files->listFilesRecursively("levels", &walked);
    EXPECT_EQ(walked, Strings{bundle + "levels/1.json"});
}

TEST_F(FileUtilsListing, RemoveDirectoryRemovesLinksNotTheirTargets) {
    const std::string kept = writeFile("outside/keep.txt", "keep");
    // sub/out links to a folder outside tree that holds a file; removing tree must delete the link
    // and keep the file.
    fs::create_directory_symlink(root + "outside", tree + "/sub/out");
    EXPECT_TRUE(files->removeDirectory(tree));
    // symlink_status does not follow links, so this confirms that nothing at all, link or
    // otherwise, remains at the path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(readFile(kept), "keep");
    // Removing a folder that is already gone, or the empty path, reports failure.
    EXPECT_FALSE(files->removeDirectory(tree));
    EXPECT_FALSE(files->removeDirectory(""));
}

TEST_F(FileUtilsIO, CreateDirectoryMakesIntermediates) {
    writeFile("plain.txt", "x");
    struct Case {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {root + "a/b/c", true},
        {root + "a/b/c", true}, // already there
        {root + "d/e/", true},
        {root + "plain.txt/sub", false},
        {root + "plain.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files->createDirectory(c.path), c.ok) << c.path;
        EXPECT_EQ(fs::is_directory(c.path), c.ok) << c.path;
    }
}

TEST_F(FileUtilsIO, SizesRemovalAndRenaming) {
    const std::string main = writeFile("bundle/main.js", "12345");
    struct Case {
        std::string path;
        int64_t size;
    };
    // A relative name found in the game folder gives its size, a relative name that is not found
    // gives 0, and an absolute path to a missing file gives -1.
    const Case cases[] = {
        {"main.js", 5},
        {main, 5},
        {"missing.js", 0},
        {root + "missing.js", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files->getFileSize(c.path), c.size) << c.path;
    }

    // The three-argument form renames inside one folder; the two-argument form takes full paths
    // and can move a file between folders.
    EXPECT_TRUE(files->renameFile(bundle, "main.js", "game.js"));
    EXPECT_EQ(readFile(bundle + "game.js"), "12345");
    EXPECT_TRUE(files->renameFile(bundle + "game.js", root + "moved.js"));
    // game.js has already been moved, so renaming it again fails, just as removeFile fails the
    // second time.
    EXPECT_FALSE(files->renameFile(bundle + "game.js", root + "again.js"));
    EXPECT_TRUE(files->removeFile(root + "moved.js"));
    EXPECT_FALSE(files->removeFile(root + "moved.js"));
}

class FileUtilsZip : public keel_test::FileUtilsFixture {
protected:
    static constexpr const char* kStoredContent = "STORED-CONTENT-0123456789";

    void SetUp() override {
        FileUtilsFixture::SetUp();
        zipPath = root + "assets.zip";
        // APPEND_STATUS_CREATE makes a new archive at the path.
        zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        // a.txt is deflated, dir/b.bin is stored uncompressed (method 0) and empty.txt has no
        // bytes, so reads cover both storage methods and the empty case.
        addEntry(zip, "a.txt", std::string(5000, 'a') + "end", Z_DEFLATED);
        addEntry(zip, "dir/b.bin", kStoredContent, 0);
        addEntry(zip, "empty.txt", "", Z_DEFLATED);
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }

    static void addEntry(zipFile zip, const char* name, const std::string& content, int method) {
        zip_fileinfo info{};
        // A stored entry is given level 0; a deflated one uses zlib's default level.
        ASSERT_EQ(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                                      method == 0 ? 0 : Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }

    // The entry's bytes, or "<null>" when the read failed.
    std::string read(const std::string& zip, const std::string& entry) const {
        ssize_t size = -1;
        unsigned char* bytes = files->getFileDataFromZip(zip, entry, &size);
        if (bytes == nullptr) {
            // A failed read must also report size 0, not leave the -1 set above.
            EXPECT_EQ(size, 0);
            return "<null>";
        }
        std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        // Bytes from getFileDataFromZip belong to the caller and are released with free().
        free(bytes);
        return text;
    }

    std::string zipPath;
};

TEST_F(FileUtilsZip, ReadsEntriesByExactName) {
    const std::string notZip = writeFile("not.zip", "this is not a zip archive");
    struct Case {
        std::string zip;
        std::string entry;
        std::string expected;
    };
    // Entry names match exactly and case-sensitively; an empty, missing or non-zip archive path
    // gives a failed read, which differs from the empty string that empty.txt gives.
    const Case cases[] = {
        {zipPath, "a.txt", std::string(5000, 'a') + "end"},
        {zipPath, "dir/b.bin", kStoredContent},
        {zipPath, "empty.txt", ""},
        {zipPath, "A.TXT", "<null>"},
        {zipPath, "missing", "<null>"},
        {"", "a.txt", "<null>"},
        {root + "missing.zip", "a.txt", "<null>"},
        {notZip, "a.txt", "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.zip, c.entry), c.expected) << c.zip << " " << c.entry;
    }
}

TEST_F(FileUtilsZip, CorruptEntryFailsItsChecksum) {
    std::string archive = readFile(zipPath);
    // The stored entry's bytes appear verbatim in the archive, which is why it can be found and
    // changed here; a deflated entry's text would not be.
    const size_t at = archive.find(kStoredContent);
    ASSERT_NE(at, std::string::npos);
    // Changing one byte keeps the entry's size but breaks its CRC, so only that entry fails while
    // a.txt still reads.
    archive[at] = 'X';
    writeFile(zipPath, archive);
    EXPECT_EQ(read(zipPath, "dir/b.bin"), "<null>");
    EXPECT_EQ(read(zipPath, "a.txt"), std::string(5000, 'a') + "end");
}

} // namespace
