// The song position, shared between the player's tick and the show without a lock.
#include "player/song_position.h"

#include <atomic>

namespace {

std::atomic<SongPosition> published_position{0};
static_assert(std::atomic<SongPosition>::is_always_lock_free);

}  // namespace

void publish_song_position(std::int32_t order, std::int32_t row)
{
    published_position.store(order * 100 + row, std::memory_order_release);
}

SongPosition pt_songpos()
{
    return published_position.load(std::memory_order_acquire);
}
