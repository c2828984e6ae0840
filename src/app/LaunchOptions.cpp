/*
 * Turns the command line into LaunchOptions and provides the help text. parse walks the arguments
 * once, left to right, and takes the next argument as the value of each option that needs one;
 * small helpers check positive numbers, a WxH size and the comma list of lifecycle steps. Any bad
 * argument stops the walk with false and a reason. A repeated --frames, --size, --scale or path
 * option overwrites the earlier value, while a second --lifecycle adds its steps after the first.
 * Only one game folder may be given, and help and version only set flags here.
 */
#include "app/LaunchOptions.h"

#include <cstdlib>
#include <sstream>

namespace keel {

namespace {

// Accepts decimal text from 1 to maximum: "12" passes, while "12x", "", "0" and "-3" fail. strtol
// also accepts leading whitespace and a plus sign, so " +5" passes.
bool parsePositive(const std::string& text, long maximum, long* out) {
    char* end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol leaves end at the start of an empty text, which
    // already points at the terminator and would look like a full parse.
    if (text.empty() || *end != '\0' || value < 1 || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

// Splits at the first lowercase x: "960x640" gives 960 and 640, while "960x640x2" fails because
// "640x2" is not a number. Each side must be from 1 to 16384, and the outputs are written only on
// success.
bool parseSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !parsePositive(text.substr(0, x), 16384, &w) ||
        !parsePositive(text.substr(x + 1), 16384, &h)) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool parseLifecycle(const std::string& text, std::vector<LaunchOptions::LifecycleStep>* steps) {
    std::istringstream list(text);
    std::string item;
    // getline yields no item for an empty text or after a trailing comma, so "10:pause," gives one
    // step, while ",10:pause" fails on its empty first item. Steps are appended to those already
    // in the list.
    while (std::getline(list, item, ',')) {
        const size_t colon = item.find(':');
        long tick = 0;
        // Ticks run from 1 to 2^30, so the cast to unsigned below cannot wrap.
        if (colon == std::string::npos || !parsePositive(item.substr(0, colon), 1L << 30, &tick)) {
            return false;
        }
        const std::string name = item.substr(colon + 1);
        LaunchOptions::LifecycleEvent event;
        if (name == "pause") {
            event = LaunchOptions::LifecycleEvent::Pause;
        } else if (name == "resume") {
            event = LaunchOptions::LifecycleEvent::Resume;
        } else if (name == "terminate") {
            event = LaunchOptions::LifecycleEvent::Terminate;
        } else {
            return false;
        }
        steps->push_back({static_cast<unsigned>(tick), event});
    }
    // Checks the whole list, so an empty text passes only when an earlier --lifecycle already
    // added steps.
    return !steps->empty();
}

} // namespace

std::string LaunchOptions::usage() {
    return "usage: keel [options] [GAME_DIR]\n"
           "Runs the game in GAME_DIR (the bundled sample game without it).\n"
           "  --headless          no window (the default when no display is available)\n"
           "  --frames N          run N active frames, then end with status 0\n"
           "  --size WxH          view size in pixels (default 960x640)\n"
           "  --scale S           content scale, an integer >= 1 (default 1)\n"
           "  --data-dir DIR      the writable folder (default $XDG_DATA_HOME/keel/<game>/)\n"
           "  --screenshot FILE   write the last presented frame as PNG\n"
           "  --settings FILE     JSON settings: keys, tokens, device values\n"
           "  --lifecycle LIST    lifecycle changes at display-link ticks, e.g. 10:pause,20:resume,30:terminate\n"
           "  --help              this text\n"
           "  --version           the version\n";
}

bool LaunchOptions::parse(int argc, char** argv, LaunchOptions* options, std::string* error) {
    // error is written only on failure, and it must come in empty for the option messages below to
    // appear; a message already set by value(), such as "--frames needs a value", is kept.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value it takes, so that value is never read as an option. At the
        // last argument it sets "<option> needs a value" instead.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string text;
        long number = 0;
        if (arg == "--headless") {
            options->headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--frames") {
            if (!value(&text) || !parsePositive(text, 1L << 30, &number)) {
                *error = error->empty() ? "--frames needs a positive number" : *error;
                return false;
            }
            options->frames = static_cast<unsigned>(number);
        } else if (arg == "--size") {
            if (!value(&text) || !parseSize(text, &options->width, &options->height)) {
                *error = error->empty() ? "--size needs WxH in pixels" : *error;
                return false;
            }
        } else if (arg == "--scale") {
            // Scale accepts only integers from 1 to 8.
            if (!value(&text) || !parsePositive(text, 8, &number)) {
                *error = error->empty() ? "--scale needs an integer from 1 to 8" : *error;
                return false;
            }
            options->scale = static_cast<int>(number);
        } else if (arg == "--data-dir") {
            // A missing path returns false with the message from value(); any text, even empty, is
            // taken as given.
            if (!value(&options->dataDir)) {
                return false;
            }
        } else if (arg == "--screenshot") {
            if (!value(&options->screenshot)) {
                return false;
            }
        } else if (arg == "--settings") {
            if (!value(&options->settingsPath)) {
                return false;
            }
        } else if (arg == "--lifecycle") {
            if (!value(&text) || !parseLifecycle(text, &options->lifecycle)) {
                *error = error->empty() ? "--lifecycle needs TICK:pause|resume|terminate,..." : *error;
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            *error = "unknown option " + arg;
            // Any argument that starts with '-' and is not listed above is rejected, including "-"
            // alone.
            return false;
        } else if (options->gameDir.empty()) {
            // The first bare argument is the game folder. An empty argument leaves the folder
            // unset, so a later folder is still accepted.
            options->gameDir = arg;
        } else {
            *error = "only one game folder can be given";
            return false;
        }
    }
    // No option is required: with no arguments the options keep their defaults and true is
    // returned.
    return true;
}

} // namespace keel
