// Finding a program on PATH, as a shell would, so that it can be started without one.
#pragma once

#include <string>

// The path of an executable called `name` in a folder of PATH, or an empty string when there is none.
std::string find_on_path(const char* name);
