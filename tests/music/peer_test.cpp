// The peers read the file as a four-channel module of 19 orders, and play it at the show's tempo.
#include <gtest/gtest.h>
#include <xmp.h>

#ifdef VESPERINE_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

#include "content/music/song_analysis.h"
#include "show/show_end.h"
#include "tests/music/module_file.h"

namespace {

TEST(PeerLoader, LibxmpLoadsFourChannelsAndNineteenOrders)
{
    auto& file = built_module();
    ASSERT_FALSE(file.empty());
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, file.data(), static_cast<long>(file.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_EQ(info.mod->len, 19);
    EXPECT_EQ(info.mod->pat, 18);
    EXPECT_EQ(info.mod->smp, 31);
    xmp_release_module(context);
    xmp_free_context(context);
}

// The show ticks 41 times a second and other players 50 times at their default tempo; the tempo command in
// the song's first row, which the show's player passes over, brings them to the show's length.
TEST(PeerLoader, PeersPlayTheWholeSongWithinOnePercentOfTheShowsLength)
{
    auto& file = built_module();
    ASSERT_FALSE(file.empty());
    const double show_seconds =
        static_cast<double>(music::analyse_song(file, SHOW_END_POSITION + 1).pcm.size()) / 44100.0;
    EXPECT_GT(show_seconds, 165.0);

    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, file.data(), static_cast<long>(file.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const double xmp_seconds = info.seq_data[0].duration / 1000.0;
    xmp_release_module(context);
    xmp_free_context(context);
    EXPECT_NEAR(xmp_seconds / show_seconds, 1.0, 0.01)
        << "libxmp " << xmp_seconds << " s, the show " << show_seconds << " s";

#ifdef VESPERINE_HAVE_OPENMPT
    openmpt_module* module = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(module, nullptr);
    const double openmpt_seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    EXPECT_NEAR(openmpt_seconds / show_seconds, 1.0, 0.01)
        << "libopenmpt " << openmpt_seconds << " s, the show " << show_seconds << " s";
#endif
}

}  // namespace
