// The replay engine: the tick, row sequencing (speed, breaks, jumps, loops, delays), sample and note
// triggers.
//
// Threads: pt_load and pt_reset run on the main thread before playback starts; from then on pt_tick runs on
// the audio thread only, and the one value it shares is the song position it publishes at the end of every
// tick.
#include "player/replay.h"

#include "player/channel_effects.h"
#include "player/periods.h"
#include "player/player_driver.h"
#include "player/replay_state.h"
#include "player/song_position.h"

namespace {

constexpr std::int32_t LAST_ROW = ROWS_PER_PATTERN - 1;
constexpr std::uint32_t START_SPEED = 6;
// Fxx below this sets the speed; from it on, it names a tempo, which the show's fixed tick rate does not
// follow: the player only reports it (pt_status).
constexpr std::uint32_t SPEED_LIMIT = 32;

ReplayState state;

bool is_note(std::uint32_t note)
{
    return note < static_cast<std::uint32_t>(NO_NOTE);
}

// A row start during a pattern delay: counts every channel's delay down and says whether one was running.
bool swallow_delayed_row(std::uint32_t channels)
{
    bool delayed = false;
    for (std::uint32_t ch = 0; ch < channels; ++ch) {
        ChannelState& channel = state.channels[ch];
        if (channel.delay > 0) {
            --channel.delay;
            delayed = true;
        }
    }
    return delayed;
}

void advance_row(const ModuleTables& module)
{
    PlayerState& player = state.player;
    ++player.row;
    if (player.row > LAST_ROW) {
        player.row = player.break_row;
        player.break_row = 0;
        ++player.order;
        if (static_cast<std::uint32_t>(player.order) >= module.song_length) {
            player.order = static_cast<std::int32_t>(module.restart_pos);
            ++player.song_wraps;
        }
        ++player.patterns_started;
    }
    // A jump whose row is then taken back by a pattern loop on a later channel leaves the order outside the
    // table (B00 leaves -1); the song goes on where it restarts.
    if (static_cast<std::uint32_t>(player.order) >= ORDER_ENTRIES) {
        player.order = static_cast<std::int32_t>(module.restart_pos);
        ++player.song_wraps;
    }
    // An E60 on a channel after another channel's loop jump in the same row records the row above the pattern
    // (-1) as its loop start; looping back to it would leave the pattern, so the row goes on at row 0.
    if (player.row < 0) {
        player.row = 0;
    }
    player.row_cells = module.pattern_data[module.order_table[player.order]] +
                       static_cast<std::uint32_t>(player.row) * module.num_channels * CELL_BYTES;
    player.play_order = player.order;
    player.play_row = player.row;
    ++player.rows_started;
}

void run_song_effect(ChannelState& channel, std::uint32_t key, std::uint32_t param)
{
    PlayerState& player = state.player;
    const std::int32_t x = static_cast<std::int32_t>(param >> 4);
    const std::int32_t y = static_cast<std::int32_t>(param & 0x0Fu);
    switch (key) {
        case 0xB00:
            player.row = LAST_ROW;
            player.order = static_cast<std::int32_t>(param) - 1;
            break;
        case 0xD00:
            player.row = LAST_ROW;
            player.break_row = x * 10 + y;
            // A break to a row past the pattern's end starts the next pattern at its first row.
            if (player.break_row > LAST_ROW) {
                player.break_row = 0;
            }
            break;
        case 0xE60:
            if (y == 0) {
                channel.loop_row = player.row;
            } else if (channel.loop_count == 0) {
                channel.loop_count = y;
                player.row = channel.loop_row - 1;
            } else if (--channel.loop_count > 0) {
                player.row = channel.loop_row - 1;
            }
            break;
        case 0xEE0:
            channel.delay = y;
            break;
        case 0xF00:
            if (param < SPEED_LIMIT) {
                player.speed = param;
            } else {
                player.tempo_command = param;  // for the tools; the tick rate stays the caller's
            }
            break;
        default:
            break;
    }
}

bool is_song_effect(std::uint32_t key)
{
    return key == 0xB00 || key == 0xD00 || key == 0xE60 || key == 0xEE0 || key == 0xF00;
}

void process_first_tick(const VoiceDriver& driver, std::int32_t ch, const PatternCell& cell,
                        std::uint32_t key)
{
    const ModuleTables& module = module_tables();
    ChannelState& channel = state.channels[static_cast<std::uint32_t>(ch)];
    if (cell.sample != 0) {
        channel.sample = cell.sample;
        channel.volume = module.samples[cell.sample].volume;
        if (cell.command != 0xC) {
            driver.set_volume(channel.volume);
        }
        driver.play_sample(cell.sample);
    }
    if (is_note(cell.note)) {
        channel.finetune = module.samples[static_cast<std::uint32_t>(channel.sample)].finetune;
        const std::int32_t period = PeriodTable[static_cast<std::uint32_t>(channel.finetune)][cell.note];
        channel.target_period = period;
        // Tone portamento slides to the note instead of starting it; a note delay starts it later.
        if (cell.command != 0x3 && cell.command != 0x5 && key != 0xED0) {
            channel.period = period;
            driver.set_period(period);
            if (cell.command != 0x9) {
                driver.set_sample_offset(0);
            }
            channel.note = cell.note;
        }
    }
    if (is_song_effect(key)) {
        run_song_effect(channel, key, cell.param);
    } else {
        pt_effect_first(ch, cell);
    }
}

}  // namespace

ReplayState& replay_state()
{
    return state;
}

void pt_reset()
{
    for (ChannelState& channel : state.channels) {
        const std::int32_t glissando = channel.glissando;  // the one field a reset keeps
        channel = ChannelState{};
        channel.glissando = glissando;
    }
    PlayerState& player = state.player;
    player.order = -1;
    player.row = LAST_ROW;
    player.tick = START_SPEED - 1;  // so that the first tick starts order 0, row 0
    player.speed = START_SPEED;
    player.break_row = 0;
    player.row_cells = nullptr;
    player.vibrato_wave = waveform(0);
    player.tremolo_wave = waveform(0);
    player.play_order = -1;
    player.play_row = LAST_ROW;
    player.rows_started = 0;
    player.patterns_started = 0;
    player.song_wraps = 0;
    player.tempo_command = 0;
    build_waveforms();
    publish_song_position(player.order, player.row);
}

int pt_load(std::uint8_t* image, std::size_t size)
{
    state = ReplayState{};
    publish_song_position(0, 0);
    if (pt_takemod(image, size) == 0) {
        return 0;
    }
    pt_reset();
    return 1;
}

void pt_tick()
{
    const ModuleTables& module = module_tables();
    PlayerState& player = state.player;
    // No module taken (or the last one refused): there is nothing to play, and the tables may hold a refused
    // header's order entries.
    if (module.num_channels == 0) {
        return;
    }
    player.tempo_command = 0;
    if (player.speed != 0) {
        ++player.tick;
        if (player.tick >= player.speed) {
            player.tick = 0;
            if (swallow_delayed_row(module.num_channels)) {
                return;
            }
            advance_row(module);
        }
    }

    const VoiceDriver& driver = player_driver();
    for (std::uint32_t ch = 0; ch < module.num_channels; ++ch) {
        const PatternCell cell = read_cell(player.row_cells + ch * CELL_BYTES);
        const std::uint32_t key = effect_key(cell);
        const auto channel = static_cast<std::int32_t>(ch);
        driver.select_voice(channel);
        if (player.tick == 0) {
            process_first_tick(driver, channel, cell, key);
        } else {
            pt_effect_later(channel, cell);
        }
    }
    publish_song_position(player.order, player.row);
}

ReplayStatus pt_status()
{
    const PlayerState& player = state.player;
    return ReplayStatus{player.play_order, player.play_row,     player.tick,
                        player.speed,      player.rows_started, player.patterns_started,
                        player.song_wraps, player.tempo_command};
}
