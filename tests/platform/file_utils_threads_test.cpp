/*
 * Stress-tests the file utility object from several threads at once. Six reader threads resolve,
 * read and check for bundle files, while one more thread keeps purging the cache and swapping
 * search paths and resolution orders. Any wrong answer, or an empty search list, adds to one
 * shared atomic counter, which must end at zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_utils_fixture.h"

namespace {

using FileUtilsThreads = keel_test::FileUtilsFixture;

// Image-loading threads resolve and read files while the main thread purges the
// cache and swaps in search lists that find the same files.
TEST_F(FileUtilsThreads, ParallelLookupsWithPurgesAndSearchListChanges) {
    constexpr int kFiles = 32;
    constexpr int kReaders = 6;
    constexpr int kLookupsPerReader = 1500;
    for (int i = 0; i < kFiles; ++i) {
        // Files 0.png to 31.png each hold "image-" plus their index, so a read can be checked
        // against the name that was asked for.
        writeFile("bundle/res/" + std::to_string(i) + ".png", "image-" + std::to_string(i));
    }
    // A search path that exists but holds none of the files, so every lookup must still end in the
    // bundle.
    std::filesystem::create_directories(root + "empty");

    std::atomic<int> wrong{0};
    // Each reader decrements this when it finishes, and the purging loop runs until it reaches
    // zero.
    std::atomic<int> readersLeft{kReaders};
    std::vector<std::thread> threads;
    for (int reader = 0; reader < kReaders; ++reader) {
        threads.emplace_back([&, reader] {
            for (int n = 0; n < kLookupsPerReader; ++n) {
                // Since 7 and 32 share no factor, each reader visits all 32 files in every 32
                // lookups, offset by its number; for example, reader 2 at n = 5 asks for (35 + 2)
                // % 32 = 5.
                const int index = (n * 7 + reader) % kFiles;
                const std::string name = "res/" + std::to_string(index) + ".png";
                if (files->fullPathForFilename(name) != bundle + name) {
                    ++wrong;
                }
                if (n % 8 == 0 && files->getStringFromFile(name) != "image-" + std::to_string(index)) {
                    ++wrong;
                }
                if (n % 5 == 0 && !files->isFileExist(name)) {
                    ++wrong;
                }
            }
            --readersLeft;
        });
    }
    // The main-thread side, run until the readers are done.
    threads.emplace_back([&] {
        for (int n = 0; readersLeft.load() > 0; ++n) {
            files->purgeCachedEntries();
            if (n % 2 == 0) {
                files->setSearchPaths({root + "empty"});
                files->setSearchResolutionsOrder({"none"});
            } else {
                files->setSearchPaths({});
                files->setSearchResolutionsOrder({});
            }
            // The test expects neither getter to be empty, even on odd passes right after empty
            // lists were set.
            if (files->getSearchPaths().empty() || files->getSearchResolutionsOrder().empty()) {
                ++wrong;
            }
            std::this_thread::yield();
        }
    });
    // The purging thread is last in the vector, and it ends only after every reader has
    // decremented readersLeft.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
