#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileUtils.h"
#include "platform/linux/FileUtilsLinux.h"

namespace keel_test {

// A fresh process-wide FileUtils whose game folder is <tmp>/bundle/ and whose
// documents folder is <tmp>/docs/, in a temporary folder removed afterwards.
class FileUtilsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::string(pattern) + "/";
        bundle = root + "bundle/";
        docs = root + "docs/";
        std::filesystem::create_directories(bundle);
        keel::FileUtilsLinux::setBundlePath(bundle);
        keel::FileUtilsLinux::setDocumentsPath(docs);
        keel::FileUtils::setDelegate(nullptr);
        files = keel::FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
    }

    void TearDown() override {
        keel::FileUtils::setDelegate(nullptr);
        keel::FileUtilsLinux::setBundlePath("");
        keel::FileUtilsLinux::setDocumentsPath("");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored); // does not follow links
    }

    // Writes `content` at `path` (relative to the temporary root unless absolute),
    // creating the parent folders.
    std::string writeFile(const std::string& path, const std::string& content) const {
        const std::string full = path[0] == '/' ? path : root + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Replaces "{root}" and "{bundle}" in a table's expected text.
    std::string expand(std::string text) const {
        for (const auto& [token, value] : {std::pair<std::string, std::string>{"{root}", root}, {"{bundle}", bundle}}) {
            for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
                text.replace(at, token.size(), value);
            }
        }
        return text;
    }

    std::string root;
    std::string bundle;
    std::string docs;
    keel::FileUtils* files = nullptr;
};

} // namespace keel_test
