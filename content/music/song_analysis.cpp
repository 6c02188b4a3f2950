// Offline playback of a module through the show's player and mixer, with its levels per order.
#include "content/music/song_analysis.h"

#include <cmath>
#include <stdexcept>

#include "player/replay.h"
#include "sound/device.h"

namespace music {

namespace {

// The audio callback starts a tick every 44100 / 41 = 1075 samples from sample 0, so tick k's chunk is
// samples k x 1075 onwards: recording the position after each tick places every sample in its order.
constexpr std::int32_t TICK_RATE = 41;
constexpr std::int64_t SAMPLES_PER_TICK = TICK_CLOCK_SAMPLES / TICK_RATE;

struct TickLog {
    std::vector<std::int32_t> orders;     // play order after each tick
    std::vector<std::int32_t> positions;  // order x 100 + row after each tick
};
TickLog tick_log;

void logged_tick()
{
    pt_tick();
    const ReplayStatus status = pt_status();
    tick_log.orders.push_back(status.play_order);
    tick_log.positions.push_back(status.play_order * 100 + status.play_row);
}

}  // namespace

SongAnalysis analyse_song(std::span<const std::uint8_t> module, int end_position)
{
    if (module.size() < 1084) {
        throw std::runtime_error("not a module: shorter than its header");
    }
    // The image stays in place while it plays, with zeros after it for samples that loop to its end.
    std::vector<std::uint8_t> image(module.begin(), module.end());
    image.resize(module.size() + 64, 0);

    tick_log = TickLog{};
    reset_audio_device();
    audio_start_virtual();
    set_tick_function(logged_tick);
    if (pt_load(image.data(), module.size()) != 1) {
        throw std::runtime_error("the player refused the module");
    }
    playback_start(TICK_RATE);

    SongAnalysis result;
    std::vector<std::int16_t> buffer(DEVICE_BUFFER_SAMPLES);
    // Play until the song has gone past its last order entry (it then restarts), with a generous bound.
    const std::size_t tick_bound = static_cast<std::size_t>(TICK_RATE) * 60 * 30;
    for (;;) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), DEVICE_BUFFER_BYTES);
        result.pcm.insert(result.pcm.end(), buffer.begin(), buffer.end());
        const auto& orders = tick_log.orders;
        if (orders.size() > 1 && orders.back() < orders[orders.size() - 2] && orders.back() != -1) {
            break;
        }
        if (orders.size() > tick_bound) {
            throw std::runtime_error("the song does not come to the end of its order list");
        }
    }
    // Keep the samples of the ticks before the one that went back to the restart position.
    std::size_t ticks = 1;
    while (ticks < tick_log.orders.size() && tick_log.orders[ticks] >= tick_log.orders[ticks - 1]) {
        ++ticks;
    }
    result.pcm.resize(static_cast<std::size_t>(static_cast<std::int64_t>(ticks) * SAMPLES_PER_TICK));
    set_tick_function(nullptr);
    reset_audio_device();

    for (std::size_t k = 0; k < ticks; ++k) {
        if (tick_log.positions[k] >= end_position) {
            result.samples_to_end = static_cast<std::int64_t>(k) * SAMPLES_PER_TICK;
            result.seconds_to_end = static_cast<double>(result.samples_to_end) / DEVICE_RATE;
            break;
        }
    }

    double square_sum = 0.0;
    double sum = 0.0;
    std::int64_t count = 0;
    double total_sum = 0.0;
    OrderLevels current;
    auto close_order = [&]() {
        if (current.samples > 0) {
            current.rms_dbfs = 20.0 * std::log10(std::sqrt(square_sum / current.samples) / 32768.0 + 1e-12);
            current.dc = sum / current.samples;
            result.orders.push_back(current);
        }
        square_sum = 0.0;
        sum = 0.0;
    };
    for (std::size_t k = 0; k < ticks; ++k) {
        if (k == 0 || tick_log.orders[k] != current.order) {
            close_order();
            current = OrderLevels{};
            current.order = tick_log.orders[k];
        }
        for (std::int64_t j = 0; j < SAMPLES_PER_TICK; ++j) {
            const int value =
                result.pcm[static_cast<std::size_t>(static_cast<std::int64_t>(k) * SAMPLES_PER_TICK + j)];
            const int magnitude = value < 0 ? -value : value;
            current.peak = magnitude > current.peak ? magnitude : current.peak;
            current.clipped += (value == 32767 || value == -32768) ? 1 : 0;
            current.samples += 1;
            square_sum += static_cast<double>(value) * value;
            sum += value;
        }
    }
    close_order();
    for (const OrderLevels& order : result.orders) {
        result.peak = order.peak > result.peak ? order.peak : result.peak;
        result.clipped += order.clipped;
        count += order.samples;
        total_sum += order.dc * static_cast<double>(order.samples);
    }
    result.clipped_share = count > 0 ? static_cast<double>(result.clipped) / static_cast<double>(count) : 0.0;
    result.dc = count > 0 ? total_sum / static_cast<double>(count) : 0.0;
    return result;
}

}  // namespace music
