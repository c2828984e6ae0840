#pragma once

#include <string>

// Serves as the input method's server NAME, answering keys as MODE says
// (see input_method_server.cpp), until the display goes or it is ended.
int serveInputMethod(const std::string& name, const std::string& mode);
