// The tick records: a ring of the positions the player's ticks published, by tick number.
//
// Threads: record_tick runs on the thread that makes the sound (the sound queue's, the capture's or the
// page's); heard_position reads on any other. The ring is fixed in size and lock-free: a record is written
// before the count of ticks made is published (release), and read after the count is loaded (acquire).
#include "show/heard_ticks.h"

#include <array>
#include <atomic>

#include "player/replay.h"

namespace {

struct TickRecords {
    std::array<std::atomic<SongPosition>, TICK_RECORDS> positions{};
    std::atomic<std::int64_t> made{0};
};
TickRecords records;

}  // namespace

void reset_tick_records()
{
    records.made.store(0, std::memory_order_release);
}

void record_tick()
{
    pt_tick();
    const std::int64_t k = records.made.load(std::memory_order_relaxed);
    records.positions[static_cast<std::size_t>(k % TICK_RECORDS)].store(pt_songpos(),
                                                                        std::memory_order_relaxed);
    records.made.store(k + 1, std::memory_order_release);
}

std::int64_t ticks_made()
{
    return records.made.load(std::memory_order_acquire);
}

SongPosition heard_position(std::int64_t sample)
{
    const std::int64_t made = records.made.load(std::memory_order_acquire);
    if (made == 0) {
        return pt_songpos();
    }
    std::int64_t tick = sample < 0 ? 0 : sample / TICK_SAMPLES;
    if (tick >= made) {
        tick = made - 1;
    }
    if (tick < made - TICK_RECORDS) {
        tick = made - TICK_RECORDS;
    }
    return records.positions[static_cast<std::size_t>(tick % TICK_RECORDS)].load(std::memory_order_relaxed);
}

SongPosition frame_position(std::int32_t clock)
{
    return heard_position(frame_heard_sample(clock));
}
