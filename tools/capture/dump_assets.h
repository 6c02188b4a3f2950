// --dump-assets: the embedded content as files, for a look at what the show is made of.
#pragma once

#include <string>

// Writes module.mod, texture.tga, strip.tga and clip0.bin ... clip9.bin into dir (made when missing), each
// file complete under its name or not there. A folder that holds any of these files already is refused
// unless force, which replaces them (and touches nothing else). Unless quiet, one line says what was
// written. Returns the exit status: 0, or 1 after saying what failed. Main thread.
int dump_assets(const std::string& dir, bool force, bool quiet);
