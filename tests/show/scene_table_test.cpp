// The scene and overlay lookups: which entry each song position selects.
#include "show/scene_table.h"

#include <gtest/gtest.h>

namespace {

// One song position, paired with the scene and overlay indexes expected at it.
struct LookupCase {
    SongPosition position;
    int scene;
    int overlay;
};

TEST(SceneTable, LookupsSelectTheLastEntryReachedInTableOrder)
{
    // An entry stays selected from its own position until the next entry's position. Position 99
    // still gives entry 0, and 100 gives entry 1. At 132 the overlay moves to 2 while the scene
    // stays 1.
    const LookupCase cases[] = {
        {0, 0, 0},      {63, 0, 0},     {99, 0, 0},     {100, 1, 1},    {131, 1, 1},    {132, 1, 2},
        {147, 1, 2},    {148, 2, 2},    {463, 11, 5},   {500, 12, 6},   {1100, 34, 21}, {1101, 35, 21},
        {1131, 37, 22}, {1699, 65, 33}, {1700, 66, 40}, {1702, 68, 40}, {1712, 69, 40}, {1742, 75, 40},
        {1799, 75, 40}, {1800, 76, 40}, {1841, 76, 40}, {1863, 76, 40},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(lookup_scene(c.position), c.scene) << "position " << c.position;
        EXPECT_EQ(lookup_overlay(c.position), c.overlay) << "position " << c.position;
    }
}

TEST(SceneTable, EveryEntryIsSelectedAtItsOwnPositionExceptTheHiddenOverlays)
{
    for (int i = 0; i < SCENE_COUNT; ++i) {
        EXPECT_EQ(lookup_scene(SceneTable[i].position), i);
    }
    for (int i = 0; i < OVERLAY_COUNT; ++i) {
        // At the positions of overlay entries 34 through 39 the lookup returns 40, so those
        // entries are never the ones selected.
        const int expected = (i >= 34 && i <= 39) ? 40 : i;
        EXPECT_EQ(lookup_overlay(OverlayTable[i].position), expected) << "overlay entry " << i;
    }
}

TEST(SceneTable, NoEntryBeforeTheFirstPosition)
{
    // Any position before the first entry gives -1, including -37, which a reset player reads
    // before its first tick.
    EXPECT_EQ(lookup_scene(-37), -1);
    EXPECT_EQ(lookup_overlay(-1), -1);
}

TEST(SceneTable, EntriesHoldOnlyTheValuesTheShowReads)
{
    for (const SceneEntry& e : SceneTable) {
        EXPECT_GE(e.look, 0);
        EXPECT_LE(e.look, 25) << "every entry draws a clip";
    }
    for (const OverlayEntry& e : OverlayTable) {
        EXPECT_TRUE(e.picture == NO_PICTURE || (e.picture >= 0 && e.picture <= 10));
    }
    const SceneEntry& last = SceneTable[SCENE_COUNT - 1];
    EXPECT_EQ(last.events, EVENT_MARK_ROLL | EVENT_FLIP_DIRECTION);
    EXPECT_EQ(last.modes, MODE_ROLL);
}

}  // namespace
