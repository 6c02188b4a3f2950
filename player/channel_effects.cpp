// The channel effects: arpeggio, slides, tone portamento, vibrato, tremolo, volume slides, sample offset,
// retrigger, note cut, note delay, and the first-tick settings. Integer arithmetic only.
#include "player/channel_effects.h"

#include "common/random.h"
#include "player/periods.h"
#include "player/player_driver.h"

namespace {

constexpr std::int32_t MAX_VOLUME = 64;
constexpr std::int32_t WAVE_DEPTH_DIVISOR = 127;  // vibrato and tremolo scale a waveform by depth / 127
constexpr int RAMP_STEP = 8;                      // the ramp falls from 255 by 8 per entry
constexpr int RANDOM_RANGE = 511;                 // random entries -256..254

// The 32-entry half wave is copied as it stands and then negated for the second half, so the peak
// 255 reappears as -255.
constexpr Waveform build_sine()
{
    constexpr std::int16_t half[WAVEFORM_LENGTH / 2] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                        224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                        212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
    Waveform wave{};
    for (int i = 0; i < WAVEFORM_LENGTH / 2; ++i) {
        wave[i] = half[i];
        wave[i + WAVEFORM_LENGTH / 2] = static_cast<std::int16_t>(-half[i]);
    }
    return wave;
}

// The table is split into quarters by index: the second quarter is 255, the fourth is -256, and
// the first and third are 0.
constexpr Waveform build_square()
{
    Waveform wave{};
    for (int i = 0; i < WAVEFORM_LENGTH; ++i) {
        const int quarter = i / (WAVEFORM_LENGTH / 4);
        wave[i] = static_cast<std::int16_t>(quarter == 1 ? 255 : quarter == 3 ? -256 : 0);
    }
    return wave;
}

// Sine and square are constant; the ramp and the random waveform are filled by build_waveforms.
std::array<Waveform, 4> WaveformTable = {build_sine(), Waveform{}, build_square(), Waveform{}};

// Limits a volume to 0..64, so 70 becomes 64 and -3 becomes 0.
std::int32_t clamp_volume(std::int32_t volume)
{
    return volume < 0 ? 0 : volume > MAX_VOLUME ? MAX_VOLUME : volume;
}

// Gathers what one cell's effect acts on and splits its parameter into digits. For example, param
// 0x37 gives x = 3 and y = 7.
struct Effect {
    ChannelState& channel;
    PlayerState& player;
    const VoiceDriver& driver;
    std::uint32_t param;  // xx
    std::uint32_t x;      // high digit
    std::uint32_t y;      // low digit: the argument of the Exy commands

    std::int32_t lookup(std::int32_t note) const
    {
        // Arpeggio may name a note past the row's end (note 83 + 15); it plays the highest entry.
        const std::uint32_t index = note < NO_NOTE ? static_cast<std::uint32_t>(note) : NO_NOTE;
        return PeriodTable[static_cast<std::uint32_t>(channel.finetune)][index];
    }

    // Moves the period toward the target by porta_speed and stops exactly on it. For example, from
    // 300 toward 310 at speed 8 it goes to 308 and then to 310, not 318.
    void porta_step()
    {
        if (channel.period < channel.target_period) {
            channel.period += channel.porta_speed;
            if (channel.period > channel.target_period) {
                channel.period = channel.target_period;
            }
        } else if (channel.period > channel.target_period) {
            channel.period -= channel.porta_speed;
            if (channel.period < channel.target_period) {
                channel.period = channel.target_period;
            }
        }
    }

    // With glissando on, the period sent is the table note at or just below the slid period in pitch.
    void send_with_glissando()
    {
        if (channel.glissando == 0) {
            driver.set_period(channel.period);
            return;
        }
        const PeriodRow& row = PeriodTable[static_cast<std::uint32_t>(channel.finetune)];
        int k = NO_NOTE;
        // Scans down from the top entry and stops at the first entry not below the slid period, or
        // at entry 0.
        while (k > 0 && row[k] < channel.period) {
            --k;
        }
        driver.set_period(row[k]);
    }

    void vibrato_step()
    {
        // The wave offset is added only to the period that is sent; channel.period stays as it
        // was, so vibrato never drifts the pitch. For example, w = 255 and depth 8 give 2040 / 127
        // = 16. The mask wraps the position.
        const std::int32_t w = (*player.vibrato_wave)[static_cast<std::uint32_t>(channel.vib_pos)];
        driver.set_period(channel.period + w * channel.vib_depth / WAVE_DEPTH_DIVISOR);
        channel.vib_pos = (channel.vib_pos + channel.vib_speed) & (WAVEFORM_LENGTH - 1);
    }

    void tremolo_step()
    {
        const std::int32_t w = (*player.tremolo_wave)[static_cast<std::uint32_t>(channel.trem_pos)];
        // The volume that is sent is clamped, but channel.volume itself is left unchanged.
        const std::int32_t volume =
            clamp_volume(channel.volume + w * channel.trem_depth / WAVE_DEPTH_DIVISOR);
        channel.trem_pos = (channel.trem_pos + channel.trem_speed) & (WAVEFORM_LENGTH - 1);
        driver.set_volume(volume);
    }

    // x raises the volume, or else y lowers it: never both.
    void volume_slide()
    {
        // With param 0x32 the volume rises by 3, and y is ignored.
        channel.volume = clamp_volume(x != 0 ? channel.volume + static_cast<std::int32_t>(x)
                                             : channel.volume - static_cast<std::int32_t>(y));
        driver.set_volume(channel.volume);
    }

    // Restarts the note from its first byte, sending the stored volume and the note's period
    // again.
    void restart(std::int32_t note)
    {
        channel.period = lookup(note);
        driver.set_volume(channel.volume);
        driver.set_period(channel.period);
        driver.set_sample_offset(0);
    }

    // Note cut and note delay act on tick `when`, or on the row's last tick when `when` lies past it.
    bool on_tick(std::uint32_t when) const
    {
        // For example, at speed 6 a `when` of 9 acts on tick 5.
        return player.tick == when || (player.tick == player.speed - 1 && when >= player.speed);
    }
};

Effect effect_for(std::int32_t channel, const PatternCell& cell)
{
    ReplayState& state = replay_state();
    const std::uint32_t param = cell.param;
    return Effect{state.channels[static_cast<std::uint32_t>(channel)],
                  state.player,
                  player_driver(),
                  param,
                  param >> 4,
                  param & 0x0Fu};
}

}  // namespace

// The ramp is 255 - 8i, so it runs 255, 247 and so on down to -249. The random entries are
// draw_random() % 511 - 256, which lies in -256..254. Each call draws a new random table.
void build_waveforms()
{
    Waveform& ramp = WaveformTable[1];
    Waveform& random = WaveformTable[3];
    for (int i = 0; i < WAVEFORM_LENGTH; ++i) {
        ramp[i] = static_cast<std::int16_t>(255 - RAMP_STEP * i);
    }
    for (std::int16_t& entry : random) {
        entry = static_cast<std::int16_t>(draw_random() % RANDOM_RANGE - 256);
    }
}

const Waveform* waveform(std::uint32_t k)
{
    // The mask maps k 4..7 onto 0..3. For example, E45 selects the ramp, and because y > 3 the
    // wave position is kept.
    return &WaveformTable[k & 3u];
}

void pt_effect_first(std::int32_t channel_index, const PatternCell& cell)
{
    Effect e = effect_for(channel_index, cell);
    ChannelState& channel = e.channel;
    PlayerState& player = e.player;
    switch (effect_key(cell)) {
        case 0x000:
            // A nonzero param is arpeggio; its first tick plays the base note.
            if (e.param != 0) {
                e.driver.set_period(e.lookup(channel.note));
            }
            break;
        case 0x900:
            // The offset is in units of 256 bytes: 9 with param 0x10 starts at byte 4096.
            e.driver.set_sample_offset(e.param * 256);
            break;
        case 0xC00:
            channel.volume = static_cast<std::int32_t>(e.param);  // not clamped: up to 255 plays louder
            e.driver.set_volume(channel.volume);
            break;
        case 0xE10:
            // Fine slides move the period by one unit once per row and stay within
            // PERIOD_MIN..PERIOD_MAX.
            if (channel.period > PERIOD_MIN) {
                e.driver.set_period(--channel.period);
            }
            break;
        case 0xE20:
            if (channel.period < PERIOD_MAX) {
                e.driver.set_period(++channel.period);
            }
            break;
        case 0xE30:
            channel.glissando = static_cast<std::int32_t>(e.y);
            break;
        case 0xE40:
            // With y 0..3 the wave restarts from its start; with y 4..7 the position continues.
            if (e.y <= 3) {
                channel.vib_pos = 0;
            }
            player.vibrato_wave = waveform(e.y);
            break;
        case 0xE50:
            channel.finetune = static_cast<std::int32_t>(e.y);
            break;
        case 0xE70:
            if (e.y <= 3) {
                channel.trem_pos = 0;
            }
            player.tremolo_wave = waveform(e.y);
            break;
        case 0xEA0:
            // These step the volume by exactly one, keeping it within 0..64.
            if (channel.volume < MAX_VOLUME) {
                e.driver.set_volume(++channel.volume);
            }
            break;
        case 0xEB0:
            if (channel.volume > 0) {
                e.driver.set_volume(--channel.volume);
            }
            break;
        default:
            break;
    }
}

void pt_effect_later(std::int32_t channel_index, const PatternCell& cell)
{
    Effect e = effect_for(channel_index, cell);
    ChannelState& channel = e.channel;
    switch (effect_key(cell)) {
        case 0x000:
            if (e.param != 0) {
                // Ticks cycle through base, +x and +y. For example, 0x47 on note 24 plays 28 on
                // tick 1, 31 on tick 2 and 24 on tick 3.
                const std::uint32_t phase = e.player.tick % 3;
                const std::uint32_t offset = phase == 0 ? 0 : phase == 1 ? e.x : e.y;
                e.driver.set_period(e.lookup(channel.note + static_cast<std::int32_t>(offset)));
            }
            break;
        case 0x100:
            // A smaller period is a higher pitch; it is clamped at PERIOD_MIN.
            channel.period -= static_cast<std::int32_t>(e.param);
            if (channel.period < PERIOD_MIN) {
                channel.period = PERIOD_MIN;
            }
            e.driver.set_period(channel.period);
            break;
        case 0x200:
            channel.period += static_cast<std::int32_t>(e.param);
            if (channel.period > PERIOD_MAX) {
                channel.period = PERIOD_MAX;
            }
            e.driver.set_period(channel.period);
            break;
        case 0x300:
            // A zero param reuses the speed stored by an earlier 3xx.
            if (e.param != 0) {
                channel.porta_speed = static_cast<std::int32_t>(e.param);
            }
            e.porta_step();
            e.send_with_glissando();
            break;
        case 0x400:
            // A zero digit keeps the depth or speed stored earlier.
            if (e.y != 0) {
                channel.vib_depth = static_cast<std::int32_t>(e.y);
            }
            if (e.x != 0) {
                channel.vib_speed = static_cast<std::int32_t>(e.x);
            }
            e.vibrato_step();
            break;
        case 0x500:
            // Portamento continues with its stored speed, sends the plain period with no
            // glissando, and then slides the volume.
            e.porta_step();
            e.driver.set_period(channel.period);
            e.volume_slide();
            break;
        case 0x600:
            e.vibrato_step();
            e.volume_slide();
            break;
        case 0x700:
            if (e.y != 0) {
                // The depth is stored doubled, so y = 4 gives depth 8.
                channel.trem_depth = static_cast<std::int32_t>(2 * e.y);
            }
            if (e.x != 0) {
                channel.trem_speed = static_cast<std::int32_t>(e.x);
            }
            e.tremolo_step();
            break;
        case 0xA00:
            e.volume_slide();
            break;
        case 0xE90:
            // A zero y never retriggers, and a cell without a note never does either. For example,
            // with y = 3 the note restarts on ticks 3, 6 and so on.
            if (e.y != 0 && cell.note < NO_NOTE && e.player.tick % e.y == 0) {
                e.restart(cell.note);
            }
            break;
        case 0xEC0:
            if (e.on_tick(e.y)) {
                // Only the sent volume becomes 0; channel.volume keeps its value.
                e.driver.set_volume(0);
            }
            break;
        case 0xED0:
            if (cell.note < NO_NOTE && e.on_tick(e.y)) {
                // The delayed note becomes the channel's note, so later arpeggio and lookups use
                // it.
                channel.note = cell.note;
                e.restart(cell.note);
            }
            break;
        default:
            break;
    }
}
