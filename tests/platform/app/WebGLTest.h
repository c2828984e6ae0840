#pragma once

// The `__gl` binding through the real module table, on the test app's GL
// view: scripts run with the output captured, GL read back directly.

#include <GLES3/gl3.h>

#include <string>

#include "TestApp.h"

namespace keeltest {

class WebGLTest : public AppTest {
public:
    struct Output {
        std::string result;
        std::string out;
        std::string err;
    };

    // Runs the code and returns its result's text with what it printed.
    static Output run(const std::string& code);
    // The pending error, then GL's own, as the script's getError sees it.
    static int getError() { return eval("gl.getError()").toInt32(); }
    // Collects unreachable script objects and drains the autorelease pool,
    // as the end of a frame does; returns what that printed.
    static std::string collect();
    // One RGBA pixel of the bound frame buffer as "r,g,b,a".
    static std::string pixel(int x, int y);
    static GLint integer(GLenum name);

protected:
    void SetUp() override;
};

} // namespace keeltest
