// The music carries the choreography: every scene of the show begins on a row where a note is struck.
#include <gtest/gtest.h>

#include "show/scene_table.h"
#include "tests/music/module_file.h"

namespace {

TEST(Choreography, EverySceneBeginsOnAStruckNote)
{
    const auto& file = built_module();
    ASSERT_EQ(file.size(), 731764u);
    for (const SceneEntry& scene : SceneTable) {
        const int order = scene.position / 100;
        const int row = scene.position % 100;
        ASSERT_LT(order, file[950]);
        const std::size_t pattern = file[952 + static_cast<std::size_t>(order)];
        bool struck = false;
        for (int channel = 0; channel < 4; ++channel) {
            const std::uint8_t* cell =
                &file[1084 + pattern * 1024 + static_cast<std::size_t>(row * 4 + channel) * 4];
            struck = struck || ((cell[0] & 0x0F) << 8 | cell[1]) != 0;
        }
        EXPECT_TRUE(struck) << "scene at position " << scene.position << " begins on a row without a note";
    }
}

}  // namespace
