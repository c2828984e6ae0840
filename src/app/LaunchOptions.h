#pragma once

// The command line: keel [options] [GAME_DIR].

#include <string>
#include <vector>

namespace keel {

struct LaunchOptions {
    enum class LifecycleEvent { Pause, Resume, Terminate };
    struct LifecycleStep {
        unsigned tick;
        LifecycleEvent event;
    };

    bool headless = false;
    unsigned frames = 0;
    int width = 960;
    int height = 640;
    int scale = 1;
    std::string dataDir;
    std::string screenshot;
    std::string settingsPath;
    std::string gameDir;
    // Lifecycle changes at given display-link ticks, for tests and debugging.
    std::vector<LifecycleStep> lifecycle;
    bool help = false;
    bool version = false;

    // False with a one-line reason for a command line that cannot be used.
    static bool parse(int argc, char** argv, LaunchOptions* options, std::string* error);
    static std::string usage();
};

} // namespace keel
