#pragma once

// What the hand-written engine bindings add to the generated "FileUtils"
// class: listFilesRecursively on its prototype.

// Needs the generated class of this start; without it there is nothing to
// extend and nothing is defined. Always true.
bool register_file_utils_manual();
