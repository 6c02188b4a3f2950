// The song as the show plays it: through the show's own player and mixer at 41 ticks per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/music/song_analysis.h"
#include "show/show_end.h"
#include "tests/music/module_file.h"

namespace {

const music::SongAnalysis& played_song()
{
    static const music::SongAnalysis song = music::analyse_song(built_module(), SHOW_END_POSITION + 1);
    return song;
}

TEST(Playback, SongPassesTheShowsEndWithinItsLength)
{
    const music::SongAnalysis& song = played_song();
    ASSERT_EQ(song.orders.size(), 19u);
    ASSERT_GE(song.samples_to_end, 0) << "the song never passes the show's end";
    EXPECT_GE(song.seconds_to_end, 165.0);
    EXPECT_LE(song.seconds_to_end, 185.0);
}

TEST(Playback, NoSampleClipsAndNoDcOffset)
{
    const music::SongAnalysis& song = played_song();
    EXPECT_EQ(song.clipped, 0) << "clipped samples";
    EXPECT_LT(song.peak, 32767);
    // A DC offset below -50 dB of full scale.
    EXPECT_LT(std::fabs(song.dc), 32768.0 * std::pow(10.0, -50.0 / 20.0));
    for (const music::OrderLevels& order : song.orders) {
        EXPECT_EQ(order.clipped, 0) << "order " << order.order;
    }
}

TEST(Playback, EveryOrderKeepsTheLoudnessOfTheMix)
{
    // Each order's K-weighted loudness (LUFS) as the song is mixed: the body about 1 LU below the top of its
    // range, the finale (orders 16 and 17) above the choruses. A change of balance may move an order by less
    // than half a loudness unit; a larger one is a new mix, judged by the content report first.
    constexpr double MixedLoudness[19] = {-18.3, -17.0, -16.6, -15.7, -15.0, -14.8, -15.4,
                                          -15.1, -14.8, -15.1, -16.8, -15.2, -15.4, -15.1,
                                          -14.7, -15.0, -13.3, -13.2, -21.6};
    const music::SongAnalysis& song = played_song();
    ASSERT_EQ(song.orders.size(), 19u);
    for (std::size_t order = 0; order < song.orders.size(); ++order) {
        EXPECT_NEAR(song.orders[order].loudness_lufs, MixedLoudness[order], 0.5) << "order " << order;
    }
}

TEST(Playback, LoudnessStaysSteadyFromTheDrumsToTheFinale)
{
    // K-weighted loudness, as the ear weighs it: from the drums' entry (order 2) to the finale (order 17)
    // every order stays within 4 LU of the middle; the intro and the outro may be quieter, never louder.
    const music::SongAnalysis& song = played_song();
    ASSERT_EQ(song.orders.size(), 19u);
    std::vector<double> body;
    for (int order = 2; order <= 17; ++order) {
        body.push_back(song.orders[static_cast<std::size_t>(order)].loudness_lufs);
    }
    std::sort(body.begin(), body.end());
    const double middle = body[body.size() / 2];
    for (int order = 2; order <= 17; ++order) {
        EXPECT_NEAR(song.orders[static_cast<std::size_t>(order)].loudness_lufs, middle, 4.0)
            << "order " << order;
    }
    for (int order : {0, 1, 18}) {
        EXPECT_LT(song.orders[static_cast<std::size_t>(order)].loudness_lufs, middle + 1.0)
            << "order " << order;
        EXPECT_GT(song.orders[static_cast<std::size_t>(order)].loudness_lufs, -40.0) << "order " << order;
    }
}

}  // namespace
