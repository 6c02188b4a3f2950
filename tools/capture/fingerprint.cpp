// The fingerprint of the show's sound and canvases.
#include "tools/capture/fingerprint.h"

#include <algorithm>

#include "output/wav_writer.h"
#include "tools/capture/canvas_folder.h"

void Fingerprint::add_sound(std::span<const std::int16_t> samples)
{
    std::uint8_t bytes[4096];
    for (std::size_t done = 0; done < samples.size();) {
        // Each round packs at most 2048 samples, two bytes each, into the 4096-byte buffer. For
        // example, 5000 samples go in rounds of 2048, 2048 and 904.
        const std::size_t count = std::min(samples.size() - done, sizeof bytes / 2);
        pack_wav_samples(samples.subspan(done, count), bytes);
        sound.add(bytes, 2 * count);
        done += count;
    }
}

void Fingerprint::add_canvas(const Canvas& canvas)
{
    // Each canvas is hashed with the PGM header first, as its file begins, so the concatenated
    // canvas files give the same digest.
    canvases.add(PGM_CANVAS_HEADER, sizeof PGM_CANVAS_HEADER - 1);
    canvases.add(canvas.data(), canvas.size());
}
