#pragma once

// Records the GL calls the code under test makes. The test program is linked
// with --wrap for each GL function listed in GLRecorder.cmake: the wrappers
// note the call while recording is on and always pass it on to GL.

#include <string>
#include <vector>

namespace keeltest {

class GLRecorder {
public:
    // Records from now on, forgetting earlier calls.
    static void start();
    // Stops and hands back the calls, each as "glName(arg, arg, ...)" with
    // enums and integers in decimal, floats with %g and pointers as numbers.
    static std::vector<std::string> stop();
    // The recorded calls of one function.
    static std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& name);
    // Whether any recorded call is of this function.
    static bool contains(const std::vector<std::string>& calls, const std::string& name);

    static void record(std::string call);
};

} // namespace keeltest
