// One frame of the show: frame rule, scene events and their marks, input, and the end of the show.
#include "show/frame.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "assets/assets.h"
#include "effects/clip.h"
#include "effects/zoomer.h"

namespace {

// Sets both the outer type and the key event's own type and state, so code reading either field
// sees a press; every other field is zeroed by the value-initialization.
SDL_Event key_down(SDLKey sym)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    return event;
}

// An event with nothing but its type, for events whose payload the show does not read.
SDL_Event of_type(Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

std::vector<SDL_Event> keys(std::initializer_list<SDLKey> syms)
{
    std::vector<SDL_Event> events;
    for (SDLKey sym : syms) {
        events.push_back(key_down(sym));
    }
    return events;
}

// A rewound clip has moved at most one frame's advance from 0, forwards, or backwards into the wrap that the
// clip player adds to a negative position.
bool rewound(const Clip& clip)
{
    // For a 10-frame clip the wrap is 10 * 1000 = 10000, so a rewound clip lies below 5 or in
    // (9995, 10000]; the band of 5 is the allowance for one frame's advance.
    const float wrap = static_cast<float>(clip.frame_count) * 1000.0f;
    return clip.position < 5.0f || (clip.position > wrap - 5.0f && clip.position <= wrap);
}

// Effect tables are built once for the whole suite; each test starts from a reset show with every
// clip at position 0, so clock, marks and clip places do not carry over between tests.
class Frame : public testing::Test {
protected:
    static void SetUpTestSuite() { build_effect_tables(); }

    void SetUp() override
    {
        reset_show();
        for (int i = 0; i < CLIP_COUNT; ++i) {
            clips()[i].position = 0.0f;
        }
    }

    // Renders the next frame two clock units after the last one.
    void render(SongPosition position, const std::vector<SDL_Event>& events = {})
    {
        // Stepping from last_clock by FRAME_CLOCK_STEP makes every call land on a due frame, so
        // tests need not track the clock.
        render_frame(show_state().last_clock + FRAME_CLOCK_STEP, position, events);
    }
};

TEST_F(Frame, FirstFrameIsDueAtClockTwoAndThenEveryTwoUnits)
{
    // As the checks below show, a frame is due once the clock is FRAME_CLOCK_STEP past the last
    // rendered frame's clock; before any frame that base is 0, so clock 2 is the first due one.
    EXPECT_FALSE(frame_due(0));
    EXPECT_FALSE(frame_due(1));
    EXPECT_TRUE(frame_due(2));
    render_frame(2, 0, {});
    EXPECT_FALSE(frame_due(3));
    EXPECT_TRUE(frame_due(4));
    // A late frame becomes the new base: after clock 9 the next frame is due at 11, not at 10.
    render_frame(9, 0, {});  // a slow frame: the next one follows at once with the clock it finds
    EXPECT_EQ(show_state().last_clock, 9);
    EXPECT_FALSE(frame_due(10));
    EXPECT_TRUE(frame_due(11));
}

TEST_F(Frame, SettingsAreDecodedFromTheSceneEntry)
{
    const FrameSettings lens = decode_frame_settings(SceneTable[45]);  // look 24, speed 80, level 100
    EXPECT_TRUE(lens.lens);
    EXPECT_TRUE(lens.clip_on);
    EXPECT_EQ(lens.clip_selector, 8);
    // The expected speed repeats the decoder's arithmetic, 80 * 0.01 in double then cast to float,
    // so exact equality holds.
    EXPECT_EQ(lens.clip_speed, static_cast<float>(80 * 0.01));
    EXPECT_EQ(lens.level, 1.0f);
    const FrameSettings roll = decode_frame_settings(SceneTable[76]);
    EXPECT_EQ(roll.roll, 1);
    EXPECT_EQ(roll.events, 9);
    EXPECT_EQ(roll.level, static_cast<float>(10 * 0.01));
    EXPECT_EQ(decode_frame_settings(SceneTable[11]).zoom_mode, 1);
    EXPECT_EQ(decode_frame_settings(SceneTable[24]).blur, 1);
    EXPECT_EQ(decode_frame_settings(SceneTable[62]).glow_mode, 1);
    // LOOK_NO_CLIP turns the clip off while the low bits still give selector 3; the fifth field
    // sets bits 2 and 5, which must change none of the mode fields.
    const FrameSettings no_clip = decode_frame_settings({0, LOOK_NO_CLIP | 3, 100, 0, 4 | 32, -7});
    EXPECT_FALSE(no_clip.clip_on);
    EXPECT_EQ(no_clip.clip_selector, 3);
    EXPECT_EQ(no_clip.zoom_mode + no_clip.blur + no_clip.glow_mode + no_clip.roll, 0)
        << "bits 2 and 5 unread";
}

// A scripted walk through the song: which events fire, and the marks they leave.
TEST_F(Frame, EventsFireOnTheFirstFrameOfTheirEntryByTheMarks)
{
    // The starting direction is kept so each flip can be checked as a sign change, whatever the
    // sign was at first.
    const float forward = clip_state().direction;
    render(0);
    EXPECT_EQ(show_state().shared_mark, -1);
    EXPECT_EQ(show_state().flip_mark, -1);

    render(148);  // entry 2: flip
    // The flip mark keeps the entry whose flip last fired, so staying in entry 2 or returning to
    // it straight after does not flip again; only another flip entry in between (13 at 502) lets
    // entry 2 fire anew.
    EXPECT_EQ(show_state().flip_mark, 2);
    EXPECT_EQ(clip_state().direction, -forward);
    render(160);  // still entry 2: no second flip
    EXPECT_EQ(clip_state().direction, -forward);
    render(50);  // entry 0, then back to entry 2: the flip mark still names it
    render(148);
    EXPECT_EQ(clip_state().direction, -forward);
    render(502);  // entry 13 flips, and coming back to entry 2 after it flips again
    render(148);
    EXPECT_EQ(clip_state().direction, -forward);
    EXPECT_EQ(show_state().flip_mark, 2);

    render(431);  // entry 10: clear feedback
    EXPECT_EQ(show_state().shared_mark, 10);

    // Clip 0 is moved away from 0 so its rewind by entry 31 can be seen; rewound() allows for the
    // advance made in the same frame.
    clips()[0].position = 500.0f;
    render(1032);  // entry 31: rewind clip 0
    EXPECT_EQ(show_state().shared_mark, 31);
    EXPECT_TRUE(rewound(clips()[0])) << clips()[0].position;

    render(1600);  // entry 62: glow mark
    // The glow mark holds the clock of the frame where entry 62 fired, so the unchanged value
    // after the render at 1610 shows it fired once for the entry.
    const std::int32_t glow_clock = show_state().last_clock;
    EXPECT_EQ(show_state().glow_mark, glow_clock);
    EXPECT_EQ(show_state().shared_mark, 62);
    render(1610);
    EXPECT_EQ(show_state().glow_mark, glow_clock) << "the mark is set once per entry";

    const float before_roll = clip_state().direction;
    render(1800);  // entry 76: roll mark and flip in the same frame
    const std::int32_t roll_clock = show_state().last_clock;
    EXPECT_EQ(show_state().roll_mark, roll_clock);
    EXPECT_EQ(show_state().shared_mark, 76);
    EXPECT_EQ(show_state().flip_mark, 76);
    EXPECT_EQ(clip_state().direction, -before_roll);
    render(1820);
    EXPECT_EQ(show_state().roll_mark, roll_clock);

    // The shared mark moved to 76 in between, so entry 62 no longer matches it and its glow event
    // fires again.
    render(1600);  // back to entry 62 from another entry: the glow mark fires again
    EXPECT_EQ(show_state().glow_mark, show_state().last_clock);
}

TEST_F(Frame, ClearFeedbackEventEmptiesTheTrails)
{
    // Counts the nonzero bytes of the feedback canvas, i.e. how much trail is left.
    auto lit = [] {
        int count = 0;
        for (std::uint8_t v : feedback_canvas()) {
            count += v != 0;
        }
        return count;
    };
    // Ten frames under the zoomer build enough trail (over 1000 lit bytes) for the clear to be
    // seen.
    for (int i = 0; i < 10; ++i) {
        render(640);  // entry 20: clip 8 under the zoomer
    }
    ASSERT_GT(lit(), 1000);
    render(631);  // entry 19: clear feedback, no zoomer
    EXPECT_EQ(lit(), 0);
    EXPECT_EQ(show_state().shared_mark, 19);
}

struct KeyCase {
    const char* name;
    SongPosition position;
    std::vector<SDLKey> keys;
    // A pointer to member picks which FrameSettings field a case checks, so one loop covers zoom,
    // blur, glow and roll.
    std::int32_t FrameSettings::*field;
    std::int32_t expected;
};

TEST_F(Frame, FunctionKeysStepTheModesForOneFrame)
{
    // Each press steps the mode by one from the scene's own value and the field wraps at its
    // limit: F2 in a plain scene goes 0, 1, 2, 3 and back to 0 on the fourth press, while F4 turns
    // the roll on or off.
    const KeyCase cases[] = {
        {"F1 twice without zoomer", 0, {SDLK_F1, SDLK_F1}, &FrameSettings::zoom_mode, 2},
        {"F1 in a zoom scene", 440, {SDLK_F1}, &FrameSettings::zoom_mode, 2},
        {"F1 wraps at 4", 440, {SDLK_F1, SDLK_F1, SDLK_F1}, &FrameSettings::zoom_mode, 0},
        {"F2 blurs a plain scene", 0, {SDLK_F2}, &FrameSettings::blur, 1},
        {"F2 in a blur scene keeps it on", 816, {SDLK_F2}, &FrameSettings::blur, 2},
        {"F2 three times ends a scene's blur", 816, {SDLK_F2, SDLK_F2, SDLK_F2}, &FrameSettings::blur, 0},
        {"F2 four times in a plain scene", 0, {SDLK_F2, SDLK_F2, SDLK_F2, SDLK_F2}, &FrameSettings::blur, 0},
        {"F3 once", 0, {SDLK_F3}, &FrameSettings::glow_mode, 1},
        {"F3 in a glow scene", 1600, {SDLK_F3}, &FrameSettings::glow_mode, 2},
        {"F3 wraps at 3", 1600, {SDLK_F3, SDLK_F3}, &FrameSettings::glow_mode, 0},
        {"F4 rolls a plain scene", 0, {SDLK_F4}, &FrameSettings::roll, 1},
        {"F4 stops a roll scene", 332, {SDLK_F4}, &FrameSettings::roll, 0},
    };
    for (const KeyCase& c : cases) {
        std::vector<SDL_Event> events;
        for (SDLKey sym : c.keys) {
            events.push_back(key_down(sym));
        }
        render(c.position, events);
        EXPECT_EQ(last_frame_settings().*c.field, c.expected) << c.name;
        // A render with no keys must give the scene's decoded value back, showing that the keys
        // changed only the settings of their own frame.
        render(c.position);
        EXPECT_EQ(last_frame_settings().*c.field,
                  decode_frame_settings(SceneTable[lookup_scene(c.position)]).*c.field)
            << c.name << ": the change lasts one frame";
    }
    // None of the function keys may end the show.
    EXPECT_FALSE(show_state().quit);
}

TEST_F(Frame, UpAndDownChangeTheClipSpeedOfTheFrame)
{
    render(0, keys({SDLK_UP}));  // entry 0: speed 20
    const float base = static_cast<float>(20 * 0.01);
    // Up adds 0.05 in double to the float speed and casts back, 0.2 giving 0.25; the expected
    // value repeats that rounding.
    EXPECT_EQ(last_frame_settings().clip_speed, static_cast<float>(static_cast<double>(base) + 0.05));
    EXPECT_EQ(clip_state().speed, last_frame_settings().clip_speed)
        << "the frame's speed feeds the clip player";
    render(0);
    EXPECT_EQ(clip_state().speed, base);

    FrameSettings stopped = decode_frame_settings(SceneTable[0]);
    stopped.clip_speed = 0.0f;
    handle_input_event(key_down(SDLK_DOWN), stopped);
    EXPECT_EQ(stopped.clip_speed, 0.0f) << "Down does nothing at speed 0.0";

    FrameSettings slow = decode_frame_settings(SceneTable[0]);
    slow.clip_speed = 0.03f;
    handle_input_event(key_down(SDLK_DOWN), slow);
    // Down is taken while the speed is above 0, so 0.03 drops to about -0.02; the next Down, from
    // a negative speed, is refused.
    EXPECT_EQ(slow.clip_speed, static_cast<float>(static_cast<double>(0.03f) - 0.05));
    EXPECT_LT(slow.clip_speed, -0.0199f);
    EXPECT_GT(slow.clip_speed, -0.0201f);
    handle_input_event(key_down(SDLK_DOWN), slow);
    EXPECT_EQ(slow.clip_speed, static_cast<float>(static_cast<double>(0.03f) - 0.05)) << "no Down below 0";
}

TEST_F(Frame, EnterRewindsAndSpaceFlipsTheCurrentClip)
{
    render(0);
    clips()[7].position = 500.0f;
    clips()[5].position = 500.0f;
    // Position 70 lies in entry 0, whose current clip is 7, and fires no event, so any rewind seen
    // comes from Enter alone.
    render(70, keys({SDLK_RETURN}));  // entry 0: clip 7; no event fires
    EXPECT_TRUE(rewound(clips()[7])) << clips()[7].position;
    EXPECT_EQ(clips()[5].position, 500.0f) << "other clips keep their place";
    EXPECT_EQ(show_state().shared_mark, -1) << "keys leave the marks alone";

    const float direction = clip_state().direction;
    render(70, keys({SDLK_SPACE}));
    EXPECT_EQ(clip_state().direction, -direction);
    // Two Spaces in one frame flip twice and cancel, leaving the direction from the single flip
    // before.
    render(70, keys({SDLK_SPACE, SDLK_SPACE}));
    EXPECT_EQ(clip_state().direction, -direction);
    render(70);
    EXPECT_EQ(clip_state().direction, -direction) << "the flip lasts";
    // Flips made by keys set no flip mark.
    EXPECT_EQ(show_state().flip_mark, -1);
}

TEST_F(Frame, EscapeAndMouseButtonsEndTheShowOtherEventsDoNot)
{
    SDL_Event release = key_down(SDLK_ESCAPE);
    release.type = SDL_KEYUP;
    // A quit event, an Escape release, a button release, mouse motion and an ordinary key all
    // leave the show running; only an Escape press or a mouse-button press ends it.
    render(0, {of_type(SDL_QUIT), release, of_type(SDL_MOUSEBUTTONUP), of_type(SDL_MOUSEMOTION),
               key_down(SDLK_a)});
    EXPECT_FALSE(show_state().quit);

    render(0, keys({SDLK_ESCAPE}));
    EXPECT_TRUE(show_state().quit);

    // Clears the quit flag so that the mouse-button press is tested on its own.
    reset_show();
    render(0, {of_type(SDL_MOUSEBUTTONDOWN)});
    EXPECT_TRUE(show_state().quit);
}

TEST_F(Frame, ShowEndsWithTheFirstFramePastPosition1840)
{
    // Position 1840 is still inside the show; the first frame beyond it sets quit.
    render(1840);
    EXPECT_FALSE(show_state().quit);
    render(1841);
    EXPECT_TRUE(show_state().quit);
    // Two frames were rendered, each adding FRAME_CLOCK_STEP to the clock, so the quitting frame
    // was still drawn.
    EXPECT_EQ(show_state().last_clock, 2 * FRAME_CLOCK_STEP) << "the last frame is still rendered";
}

// Only a player before its first row, or a damaged one, gives such a position: it has no scene to look up.
TEST_F(Frame, APositionOutsideTheSongIsRefusedAndEndsTheShow)
{
    // -37 is the position a player reports before its first tick; SONG_POSITION_MAX + 1 lies just
    // past the song.
    for (const SongPosition outside : {-37, -1, SONG_POSITION_MAX + 1}) {
        reset_show();
        render(100);
        // The canvas of a valid frame is kept, and the frame at an outside position must return
        // that same canvas, drawing nothing new from a scene it cannot look up.
        const Canvas before = render_frame(show_state().last_clock + FRAME_CLOCK_STEP, 100, {});
        ASSERT_FALSE(show_state().quit);
        EXPECT_EQ(render_frame(show_state().last_clock + FRAME_CLOCK_STEP, outside, {}), before) << outside;
        EXPECT_TRUE(show_state().quit) << outside;
    }
}

}  // namespace
