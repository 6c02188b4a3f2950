// Recognises the common module formats that the player does not read, so that the renderer can name them.
#pragma once

#include <cstddef>
#include <cstdint>

// The name of the format the size bytes at image look like ("XM", "S3M", "IT", "MTM", "15-sample"), or null
// for none of them. Meant for a file the player refused: a four-byte-tag module is never asked about.
const char* name_other_module_format(const std::uint8_t* image, std::size_t size);
