// Skeletons loaded from files and uuids: what a missing or broken file gives
// (no skeleton, one line saying why), and a file-loaded atlas whose pages
// get no texture (no graphics device here): nothing drawn, nothing broken.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "scripting/support/EngineFixture.h"

namespace keeltest {
namespace {

using spine::SkeletonAnimation;

// Each test gets a fresh directory made by mkdtemp; every file made through write is recorded so
// TearDown can delete it before removing the directory, because rmdir removes only an empty
// directory.
class SkeletonFiles : public SkeletonFrame {
protected:
    void SetUp() override {
        SkeletonFrame::SetUp();
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable array rather
        // than a pointer to a literal.
        char pattern[] = "/tmp/keel-spine-filesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Files go first: rmdir fails on a directory that still holds anything.
        for (const std::string& file : written) {
            std::remove(file.c_str());
        }
        rmdir(dir.c_str());
        SkeletonFrame::TearDown();
    }

    // Opened in binary mode so bytes such as the broken skeleton's control bytes reach the file
    // unchanged; the full path is returned and recorded, and writing one name twice just records
    // it twice, the second remove then failing harmlessly.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        written.push_back(path);
        return path;
    }

    // The lines that start with "Spine:".
    static std::vector<std::string> spineLines(const std::string& out) {
        std::vector<std::string> lines;
        size_t start = 0;
        // Splits on '\n'; a last line without a newline runs to the end of the string, and an
        // empty string yields no lines.
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) {
                end = out.size();
            }
            const std::string line = out.substr(start, end - start);
            // rfind from position 0 can only match at the start, so this is a prefix test.
            if (line.rfind("Spine:", 0) == 0) {
                lines.push_back(line);
            }
            // Skips the newline; when end was set to out.size() this passes the end and stops the
            // loop.
            start = end + 1;
        }
        return lines;
    }

    std::string dir;
    std::vector<std::string> written;
};

// One failing load: a label for failure messages, the call that should fail, and the start of the
// single "Spine:" line it must print.
struct FailureCase {
    const char* what;
    std::function<void(SkeletonAnimation*, const std::string& dir)> load;
    std::string line;
};

TEST_F(SkeletonFiles, AMissingOrBrokenSkeletonGivesNoSkeletonAndOneLine) {
    // A newline-only atlas reads without error, so the cases using it fail on the skeleton file
    // alone.
    const std::string emptyAtlas = write("empty.atlas", "\n");
    write("broken.json", "{\"bones\": [");
    // The length is given explicitly as 11, four raw bytes plus the seven letters, so the leading
    // bytes are kept as they are.
    write("broken.skel", std::string("\x01\x02\x03\x04garbage", 11));
    const FailureCase cases[] = {
        {"missing atlas",
         [](SkeletonAnimation* a, const std::string& d) { a->initWithJsonFile(d + "/none.json", d + "/none.atlas"); },
         "Spine: cannot read the atlas " + dir + "/none.atlas: Cannot read atlas file: " + dir + "/none.atlas"},
        {"missing skeleton",
         [](SkeletonAnimation* a, const std::string& d) { a->initWithJsonFile(d + "/none.json", d + "/empty.atlas"); },
         "Spine: cannot read the skeleton " + dir + "/none.json"},
        {"broken JSON",
         [](SkeletonAnimation* a, const std::string& d) {
             a->initWithJsonFile(d + "/broken.json", d + "/empty.atlas");
         },
         "Spine: cannot read the skeleton " + dir + "/broken.json"},
        {"broken binary",
         [](SkeletonAnimation* a, const std::string& d) {
             a->initWithBinaryFile(d + "/broken.skel", d + "/empty.atlas");
         },
         "Spine: cannot read the skeleton " + dir + "/broken.skel"},
        {"no atlas object",
         [](SkeletonAnimation* a, const std::string& d) { a->initWithJsonFile(d + "/broken.json", static_cast<spine::Atlas*>(nullptr)); },
         "Spine: no atlas for the skeleton " + dir + "/broken.json"},
        {"unknown uuid", [](SkeletonAnimation* a, const std::string&) { a->initWithUUID("nope"); },
         "Spine: no skeleton data under the uuid nope"},
    };
    (void)emptyAtlas;
    // A fresh animation per case, so one failure leaves nothing behind for the next.
    for (const FailureCase& c : cases) {
        auto* animation = new SkeletonAnimation();
        const CapturedOutput output = captureOutput([&] { c.load(animation, dir); });
        const std::vector<std::string> lines = spineLines(output.out);
        // Exactly one "Spine:" line: neither silence nor a second message for the same failure.
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << output.out;
        // Only the expected prefix is compared, so any reason text after it does not matter.
        EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line) << c.what;
        EXPECT_EQ(animation->getSkeleton(), nullptr) << c.what;
        EXPECT_EQ(animation->getState(), nullptr) << c.what;
        EXPECT_EQ(animation->setAnimation(0, "a", true), nullptr) << c.what;
        // The failed animation is still bound, given an effect, updated and drawn: this must not
        // break and must record no batch.
        animation->bindNodeProxy(node);
        animation->setEffect(effect);
        animation->update(0.1f);
        frame();
        EXPECT_EQ(iaCount(), 0u) << c.what;
        animation->release();
    }
}

TEST_F(SkeletonFiles, PagesWithoutTexturesDrawNothing) {
    write("pages.atlas", kPagesAtlas);
    const std::string json = write(
        "hero.json",
        skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "m", "bone": "root", "attachment": "m"})",
                     "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}, \"m\": {" +
                         squareMeshJson("m", "blue", 0, 0, 2, 2) + "}",
                     R"("idle": {"bones": {"root": {"rotate": [{"angle": 0}, {"time": 1, "angle": 90}]}}})"));
    SkeletonAnimation* animation = nullptr;
    const CapturedOutput output = captureOutput([&] {
        animation = SkeletonAnimation::createWithJsonFile(json, dir + "/pages.atlas");
    });
    // One line per page that got no texture.
    EXPECT_EQ(spineLines(output.out).size(), 3u) << output.out;
    // Missing textures do not stop the skeleton from loading.
    ASSERT_NE(animation->getSkeleton(), nullptr);
    animation->bindNodeProxy(node);
    animation->setEffect(effect);
    ASSERT_NE(animation->setAnimation(0, "idle", true), nullptr);
    // Advances the animation a quarter second so the frame has a moved pose to draw.
    manager()->update(0.25f);
    frame();
    // Nothing is drawn at all: no batches and no vertices reach the shared buffer.
    EXPECT_EQ(iaCount(), 0u);
    EXPECT_EQ(vertexCount(), 0u);
    animation->destroy();
}

// The binary skeleton here has two slots, the one named "mesh" set to additive blending.
TEST_F(SkeletonFiles, BinaryFilesLoadThroughTheBinaryReader) {
    write("pages.atlas", kPagesAtlas);
    const std::vector<unsigned char> bytes = binarySkeleton();
    const std::string path = write("hero.skel", std::string(bytes.begin(), bytes.end()));
    auto* renderer = new spine::SkeletonRenderer();
    // The output is captured only to keep the log quiet; it is not checked.
    captureOutput([&] { renderer->initWithBinaryFile(path, dir + "/pages.atlas"); });
    ASSERT_NE(renderer->getSkeleton(), nullptr);
    EXPECT_EQ(renderer->getSkeleton()->getSlots().size(), 2u);
    EXPECT_EQ(renderer->findSlot("mesh")->getData().getBlendMode(), spine::BlendMode_Additive);
    renderer->release();
}

} // namespace
} // namespace keeltest
