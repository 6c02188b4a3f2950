// One frame of the show: scene lookup, one-shot events, input, and the effect chain into canvases A and B.
#include "show/frame.h"

#include <cstring>

#include "assets/assets.h"
#include "effects/blur.h"
#include "effects/clip.h"
#include "effects/dust.h"
#include "effects/glow.h"
#include "effects/lens.h"
#include "effects/picture.h"
#include "effects/roll.h"
#include "effects/zoomer.h"
#include "maths/maths.h"

namespace {

struct Show {
    ShowState state;
    Canvas canvas_a{};
    Canvas canvas_b{};
    Canvas* output = &canvas_a;
    FrameSettings settings{};
};
Show show;

Clip& selected_clip(const FrameSettings& settings)
{
    return clips()[settings.clip_selector % CLIP_COUNT];
}

// Each event fires on the first rendered frame of its entry. The four events that share a mark exclude each
// other: the first in this order sets the mark, and the others then find it set.
void fire_scene_events(int entry, const FrameSettings& settings, std::int32_t clock)
{
    ShowState& state = show.state;
    const std::int32_t events = settings.events;
    if ((events & EVENT_MARK_GLOW) != 0 && entry != state.shared_mark) {
        state.glow_mark = clock;
        state.shared_mark = entry;
    }
    if ((events & EVENT_MARK_ROLL) != 0 && entry != state.shared_mark) {
        state.roll_mark = clock;
        state.shared_mark = entry;
    }
    if ((events & EVENT_CLEAR_FEEDBACK) != 0 && entry != state.shared_mark) {
        clear_feedback();
        state.shared_mark = entry;
    }
    if ((events & EVENT_REWIND_CLIP) != 0 && entry != state.shared_mark) {
        rewind_clip(selected_clip(settings));
        state.shared_mark = entry;
    }
    if ((events & EVENT_FLIP_DIRECTION) != 0 && entry != state.flip_mark) {
        flip_clip_direction();
        state.flip_mark = entry;
    }
}

// The effect chain, in its fixed order. Every float step is stored as a 32-bit float where the settings hold
// one, and every intermediate is a double.
void run_effect_chain(const FrameSettings& settings, const OverlayEntry& overlay, const SceneEntry& scene,
                      std::int32_t clock)
{
    ShowState& state = show.state;
    Canvas& a = show.canvas_a;
    Canvas& b = show.canvas_b;
    const double level = settings.level;

    if (settings.lens) {
        draw_lens(a, clock, static_cast<std::int32_t>(level * static_cast<double>(100.0f)));
    }
    set_clip_speed(settings.clip_speed);
    if (settings.clip_on) {
        draw_clip(a, selected_clip(settings), clock * 20, 16 - (scene.look & LOOK_LENS));
    }
    if (overlay.picture != NO_PICTURE) {
        draw_picture(*show.output, overlay.x, overlay.y, overlay.picture, clock);
    }
    if (settings.blur != 0) {
        const auto radius = static_cast<std::int32_t>(maths_sin(clock * 0.03) * 25 + 25 + 10);
        blur_vertical(a, b, 0, 0, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, CANVAS_WIDTH, radius);
        std::memcpy(a.data(), b.data(), CANVAS_SIZE);
    }
    switch (settings.zoom_mode) {
        case 1:
            zoom_feedback(*show.output, 250, 0);
            break;
        case 2:
            zoom_feedback(*show.output, 245, 0);
            break;
        case 3:
            zoom_feedback(*show.output, 250, 1);
            break;
        default:
            break;
    }
    if (settings.glow_mode == 1) {
        const std::int32_t d = clock - state.glow_mark;
        mosaic_glow(a, 20, static_cast<std::int32_t>(d * 0.5), static_cast<std::int32_t>(d * 0.12));
    } else if (settings.glow_mode == 2) {
        mosaic_glow(a, 32, 244, 0);
    }
    dust_and_scratches(a, clock);
    if (settings.roll != 0) {
        // While the roll event's entry is current, the roll accelerates from its mark; elsewhere it runs with
        // the clock. The 40000 keeps the position positive for negative levels.
        const float t = (settings.events & EVENT_MARK_ROLL) != 0
                            ? static_cast<float>(maths_pow(static_cast<double>(clock - state.roll_mark), 1.7))
                            : static_cast<float>(clock);
        const auto position =
            static_cast<float>(static_cast<double>(t) * level * 0.015 + static_cast<double>(40000.0f));
        picture_roll(b, a, position);
        show.output = &b;
    }
}

}  // namespace

FrameSettings decode_frame_settings(const SceneEntry& entry)
{
    FrameSettings settings{};
    settings.lens = (entry.look & LOOK_LENS) != 0;
    settings.clip_on = (entry.look & LOOK_NO_CLIP) == 0;
    settings.clip_selector = entry.look & LOOK_CLIP_MASK;
    settings.clip_speed = static_cast<float>(entry.speed * 0.01);
    settings.events = entry.events;
    // A table entry switches each post-effect on in its first mode; the keys step through the others.
    settings.zoom_mode = (entry.modes & MODE_ZOOM) != 0 ? 1 : 0;
    settings.blur = (entry.modes & MODE_BLUR) != 0 ? 1 : 0;
    settings.glow_mode = (entry.modes & MODE_GLOW) != 0 ? 1 : 0;
    settings.roll = (entry.modes & MODE_ROLL) != 0 ? 1 : 0;
    settings.level = static_cast<float>(entry.level * 0.01);
    return settings;
}

void reset_show()
{
    show.state = ShowState{};
    show.canvas_a.fill(0);
    show.canvas_b.fill(0);
    show.output = &show.canvas_a;
    show.settings = FrameSettings{};
    reset_clip_player();
}

void handle_input_event(const SDL_Event& event, FrameSettings& settings)
{
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        show.state.quit = true;
        return;
    }
    if (event.type != SDL_KEYDOWN) {
        return;
    }
    switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
            show.state.quit = true;
            break;
        case SDLK_RETURN:
            rewind_clip(selected_clip(settings));
            break;
        case SDLK_SPACE:
            flip_clip_direction();
            break;
        case SDLK_UP:
            settings.clip_speed = static_cast<float>(static_cast<double>(settings.clip_speed) + 0.05);
            break;
        case SDLK_DOWN:
            if (settings.clip_speed > 0.0f) {
                settings.clip_speed = static_cast<float>(static_cast<double>(settings.clip_speed) - 0.05);
            }
            break;
        case SDLK_F1:
            settings.zoom_mode = (settings.zoom_mode + 1) % 4;
            break;
        case SDLK_F2:
            settings.blur = (settings.blur + 1) % 4;
            break;
        case SDLK_F3:
            settings.glow_mode = (settings.glow_mode + 1) % 3;
            break;
        case SDLK_F4:
            settings.roll = (settings.roll + 1) % 2;
            break;
        default:
            break;
    }
}

bool frame_due(std::int32_t clock)
{
    return clock >= show.state.last_clock + FRAME_CLOCK_STEP;
}

const Canvas& render_frame(std::int32_t clock, SongPosition position, std::span<const SDL_Event> events)
{
    ShowState& state = show.state;
    if (position < 0 || position > SONG_POSITION_MAX) {
        state.last_clock = clock;
        state.quit = true;
        return *show.output;
    }
    // The output canvas goes back to canvas A at the end of every pass; only the roll moves it to canvas B.
    show.output = &show.canvas_a;
    state.last_clock = clock;
    if (position > SHOW_END_POSITION) {
        state.quit = true;
    }
    const int scene_index = lookup_scene(position);
    const SceneEntry& scene = SceneTable[scene_index];
    const OverlayEntry& overlay = OverlayTable[lookup_overlay(position)];

    FrameSettings settings = decode_frame_settings(scene);
    fire_scene_events(scene_index, settings, clock);
    for (const SDL_Event& event : events) {
        handle_input_event(event, settings);
    }
    run_effect_chain(settings, overlay, scene, clock);
    show.settings = settings;
    return *show.output;
}

const ShowState& show_state()
{
    return show.state;
}

const FrameSettings& last_frame_settings()
{
    return show.settings;
}
