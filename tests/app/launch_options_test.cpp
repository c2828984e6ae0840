/*
 * Checks LaunchOptions::parse on command lines built as strings, and Settings::load with its
 * environment overrides. The parse cases cover every option, the defaults, and lines that must be
 * refused with a message. The SettingsFile cases write a per-process JSON file and load it. They
 * clear the two environment variables before and after each case, so one case's overrides cannot
 * reach another.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/LaunchOptions.h"
#include "app/Settings.h"

namespace {

using keel::LaunchOptions;

// args is taken by value and the program name is put in front. The char pointers point into these
// strings, which stay alive until parse returns.
bool parse(std::vector<std::string> args, LaunchOptions* options, std::string* error) {
    args.insert(args.begin(), "keel");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    return LaunchOptions::parse(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(LaunchOptions, ParsesEveryOption) {
    LaunchOptions options;
    std::string error;
    // Every option is given once, and the last bare word is taken as the game folder.
    ASSERT_TRUE(parse({"--headless", "--frames", "12", "--size", "400x300", "--scale", "2", "--data-dir", "/d",
                       "--screenshot", "shot.png", "--settings", "s.json", "--lifecycle", "3:pause,6:resume,9:terminate",
                       "game"},
                      &options, &error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.frames, 12u);
    EXPECT_EQ(options.width, 400);
    EXPECT_EQ(options.height, 300);
    EXPECT_EQ(options.scale, 2);
    EXPECT_EQ(options.dataDir, "/d");
    EXPECT_EQ(options.screenshot, "shot.png");
    EXPECT_EQ(options.settingsPath, "s.json");
    EXPECT_EQ(options.gameDir, "game");
    ASSERT_EQ(options.lifecycle.size(), 3u);
    // The lifecycle list keeps its order, so the second entry is the resume at tick 6.
    EXPECT_EQ(options.lifecycle[1].tick, 6u);
    EXPECT_EQ(options.lifecycle[2].event, LaunchOptions::LifecycleEvent::Terminate);
}

TEST(LaunchOptions, DefaultsAndRefusals) {
    LaunchOptions defaults;
    std::string error;
    // With only the program name, the parse succeeds and keeps every default.
    ASSERT_TRUE(parse({}, &defaults, &error));
    EXPECT_EQ(defaults.width, 960);
    EXPECT_EQ(defaults.height, 640);
    EXPECT_EQ(defaults.scale, 1);
    EXPECT_EQ(defaults.frames, 0u);

    // Refused lines include a missing value, a zero count, size or scale, a non-integer, a size
    // without its second number, an unknown lifecycle event, an empty lifecycle list, an unknown
    // flag, and two bare words.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},          {"--frames", "0"},        {"--frames", "x"},     {"--size", "400"},
        {"--size", "0x10"},    {"--scale", "0"},         {"--scale", "1.5"},    {"--lifecycle", "3:jump"},
        {"--lifecycle", ""},   {"--bogus"},              {"a", "b"},
    };
    for (const auto& args : bad) {
        LaunchOptions options;
        error.clear();
        // A refusal must always come with a message, and the first argument labels the failing
        // case.
        EXPECT_FALSE(parse(args, &options, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // The two variables would override the file's values, so none may be left over from the
        // outside or from an earlier case.
        unsetenv("KEEL_XXTEA_KEY");
        unsetenv("KEEL_ATTRIBUTION_TOKEN");
    }
    void TearDown() override {
        unsetenv("KEEL_XXTEA_KEY");
        unsetenv("KEEL_ATTRIBUTION_TOKEN");
        std::remove(path.c_str());
    }
    void write(const std::string& text) { std::ofstream(path) << text; }

    // One file per process: ctest runs the cases of this suite side by side.
    std::string path = testing::TempDir() + "keel-settings-" + std::to_string(getpid()) + ".json";
};

TEST_F(SettingsFile, FileThenEnvironment) {
    write(R"({"xxteaKey": "from-file", "attributionToken": "t1",
             "device": {"idiom": "pad", "systemVersion": "15.6", "rotation": 1}})");
    keel::Settings settings;
    std::string error;
    ASSERT_TRUE(keel::Settings::load(path, &settings, &error)) << error;
    EXPECT_EQ(settings.xxteaKey, "from-file");
    // The idiom "pad" sets padIdiom.
    EXPECT_TRUE(settings.padIdiom);
    EXPECT_EQ(settings.systemVersion, "15.6");
    EXPECT_EQ(settings.rotation, 1);

    // The variable wins over the file's xxteaKey.
    setenv("KEEL_XXTEA_KEY", "from-env", 1);
    keel::Settings overridden;
    ASSERT_TRUE(keel::Settings::load(path, &overridden, &error));
    EXPECT_EQ(overridden.xxteaKey, "from-env");
    // With its variable unset, attributionToken still comes from the file.
    EXPECT_EQ(overridden.attributionToken, "t1");
}

TEST_F(SettingsFile, BadFilesAreRefusedWithAReason) {
    // The cases are text that is not JSON, an array at the top level, a wrong type, an unknown
    // idiom, a rotation of 4, and a device that is not an object.
    const char* cases[] = {"not json", "[1, 2]", R"({"xxteaKey": 5})", R"({"device": {"idiom": "watch"}})",
                           R"({"device": {"rotation": 4}})", R"({"device": 3})"};
    for (const char* text : cases) {
        write(text);
        keel::Settings settings;
        std::string error;
        EXPECT_FALSE(keel::Settings::load(path, &settings, &error)) << text;
        // The error names the settings file.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    keel::Settings settings;
    std::string error;
    EXPECT_FALSE(keel::Settings::load("/nonexistent/keel.json", &settings, &error));
    // An unreadable path gives exactly this message.
    EXPECT_EQ(error, "cannot read settings file /nonexistent/keel.json");
    // No file at all is fine: only the environment counts then.
    EXPECT_TRUE(keel::Settings::load("", &settings, &error));
}

} // namespace
