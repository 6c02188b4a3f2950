// The fingerprint of the show: SHA-256 of its sound as the WAV file's samples (16-bit little-endian) and of
// all its canvases in order as the canvas files hold them, so that `tail -c +45 show.wav | sha256sum` and
// `cat DIR/canvas-*.pgm | sha256sum` give the same digests.
#pragma once

#include <cstdint>
#include <span>

#include "effects/canvas.h"
#include "tools/capture/sha256.h"

struct Fingerprint {
    Sha256 sound;
    Sha256 canvases;
    void add_sound(std::span<const std::int16_t> samples);
    void add_canvas(const Canvas& canvas);
};
