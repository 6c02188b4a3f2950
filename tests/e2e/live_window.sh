#!/usr/bin/env bash
# The live program in a virtual X server with no window manager. With SDL's dummy audio: a screenshot shows
# the presenter's layout, Escape ends the show with status 0, and so does a mouse click. With SDL's disk audio
# driver, which writes what the device plays (16-bit stereo), the sound is not silent. Without any usable video
# driver the show says so and exits with status 1; a sound driver that cannot start is no such fault: the show
# says so in one line and plays silently. With --large-screen, instead: on a 1280 x 1024 screen, still with no
# window manager to act on the full-screen request, the whole picture fills the screen, doubled, with black
# bands.
# Usage: live_window.sh VESPERINE SCREEN_CHECK [--picture] [--large-screen]
set -euo pipefail
source "$(dirname "$0")/x_server.sh"
vesperine=$1
screen_check=$2
picture=${3:-}
large_screen=${4:-}

work=$(mktemp -d)
xvfb_pid=
show_pid=
cleanup() {
    [ -n "$show_pid" ] && kill "$show_pid" 2>>"$work/quiet.log" || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>>"$work/quiet.log" || true
    rm -rf "$work"
}
trap cleanup EXIT

# A virtual X server of the size given, its process in xvfb_pid. (Its -noreset matters here: with xdotool
# polling beside the show's own connection, a server that reset left the show without a display now and then.)
start_screen() {
    start_x_server "$work" "$1"
    xvfb_pid=$x_server_pid
}

# Waits up to 20 seconds for the show's window, by its caption.
wait_for_window() {
    for _ in $(seq 200); do
        xdotool search --name "Vesperine by Moravel" >"$work/search.out" 2>&1 && return 0
        kill -0 "$show_pid" 2>>"$work/quiet.log" || { echo "the show ended before its window opened"; exit 1; }
        sleep 0.1
    done
    echo "the show's window did not open"
    exit 1
}

# Waits up to 20 seconds for the show's loop to be drawing: something lit on the screen.
wait_for_picture() {
    for _ in $(seq 100); do
        kill -0 "$show_pid" 2>"$work/kill.err" || { echo "the show ended before it drew anything"; exit 1; }
        xwd -root -silent >"$work/poll.xwd"
        [ "$(convert "xwd:$work/poll.xwd" -format "%[max]" info:)" != 0 ] && return 0
        sleep 0.2
    done
    echo "the show drew nothing"
    exit 1
}

# Waits up to 10 seconds for the show to end; fails unless it exits with status 0.
expect_exit_0() {
    for _ in $(seq 100); do
        kill -0 "$show_pid" 2>>"$work/quiet.log" || break
        sleep 0.1
    done
    if kill -0 "$show_pid" 2>>"$work/quiet.log"; then
        echo "the show did not end after $1"
        exit 1
    fi
    local status=0
    wait "$show_pid" || status=$?
    show_pid=
    if [ "$status" -ne 0 ]; then
        echo "the show ended with status $status after $1"
        exit 1
    fi
    echo "$1 ended the show with status 0"
}

# A screen larger than the show's and no window manager: the full-screen window covers the screen, and with
# nearest-pixel scaling the picture is the 640 x 480 screen doubled into 1280 x 960, centred between black
# bands of 32 lines.
if [ "$large_screen" = --large-screen ]; then
    start_screen 1280x1024
    SDL_AUDIODRIVER=dummy SDL12COMPAT_SCALE_METHOD=nearest "$vesperine" &
    show_pid=$!
    wait_for_window
    geometry=
    for _ in $(seq 50); do
        geometry=$(xwininfo -id "$(xdotool search --name "Vesperine by Moravel" | head -1)" |
            awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2}
                 /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')
        [ "$geometry" = "1280x1024+0+0" ] && break
        sleep 0.1
    done
    [ "$geometry" = "1280x1024+0+0" ] || { echo "the full-screen window on 1280 x 1024: $geometry"; exit 1; }
    # The picture is looked at until it is what it should be; a slow machine (a sanitizer build) gets more
    # tries before it counts as missing.
    for try in $(seq 40); do
        kill -0 "$show_pid" || { echo "the show ended before the screenshot"; exit 1; }
        xwd -root -silent >"$work/large.xwd"
        convert "xwd:$work/large.xwd" "$work/large.png"
        bands=$(convert "$work/large.png" \( +clone -crop 1280x32+0+0 +repage \) \( -clone 0 -crop 1280x32+0+992 \
            +repage \) -delete 0 -append -format "%[max]" info:)
        convert "$work/large.png" -crop 1280x960+0+32 +repage -sample 50% -depth 8 "rgb:$work/large.rgb"
        [ "$bands" = 0 ] && "$screen_check" "$work/large.rgb" $picture && break
        [ "$try" -lt 40 ] || { echo "1280 x 1024 without a window manager: bands $bands"; exit 1; }
        sleep 0.5
    done
    echo "1280 x 1024, no window manager: a window of $geometry, the whole picture doubled between black bands"
    xdotool key Escape
    expect_exit_0 "Escape on the large screen"
    exit 0
fi

start_screen 640x480
status=0
SDL_VIDEODRIVER=nosuchdriver SDL_AUDIODRIVER=dummy timeout 20 "$vesperine" 2>"$work/no-window.log" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "no display could be opened" "$work/no-window.log"; then
    echo "without a window: status $status, stderr: $(cat "$work/no-window.log")"
    exit 1
fi
echo "without a window: $(cat "$work/no-window.log"), status 1"

SDL_AUDIODRIVER=dummy "$vesperine" &
show_pid=$!
wait_for_window
# The picture is looked at until the show's pictures are there; a slow machine (a sanitizer build) gets more
# tries before it counts as missing.
for try in $(seq 40); do
    kill -0 "$show_pid" || { echo "the show ended before the screenshot"; exit 1; }
    xwd -root -silent >"$work/shot.xwd"
    convert "$work/shot.xwd" -depth 8 "rgb:$work/shot.rgb"
    "$screen_check" "$work/shot.rgb" $picture && break
    [ "$try" -lt 40 ] || exit 1
    sleep 0.5
done
xdotool key Escape
expect_exit_0 Escape

SDL_AUDIODRIVER=dummy "$vesperine" &
show_pid=$!
wait_for_window
wait_for_picture
xdotool mousemove 320 240 click 1
expect_exit_0 "a mouse click"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$vesperine" &
show_pid=$!
wait_for_window
# Four seconds of sound: 44100 stereo 16-bit samples a second.
for _ in $(seq 200); do
    [ -e "$work/sound.raw" ] && [ "$(stat -c %s "$work/sound.raw")" -ge $((4 * 44100 * 4)) ] && break
    kill -0 "$show_pid" 2>"$work/kill.err" || { echo "the show with disk audio ended early"; exit 1; }
    sleep 0.1
done
xdotool key Escape
expect_exit_0 "Escape with disk audio"
[ -s "$work/sound.raw" ] || { echo "the disk audio driver wrote nothing"; exit 1; }
rms=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/sound.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
echo "disk audio: $(stat -c %s "$work/sound.raw") bytes, RMS amplitude $rms"
awk -v rms="$rms" 'BEGIN { exit !(rms > 0.01) }' || { echo "the sound written is silent"; exit 1; }

# A sound driver that cannot start, with a display that works: one line naming the sound, the window, and the
# show plays on the silent clock until Escape.
SDL_AUDIODRIVER=no-such-driver "$vesperine" 2>"$work/no-sound.log" &
show_pid=$!
wait_for_window
wait_for_picture
xdotool key Escape
expect_exit_0 "Escape with no sound driver"
if [ "$(wc -l <"$work/no-sound.log")" -ne 1 ] || ! grep -q "^vesperine: no sound device could be opened" \
    "$work/no-sound.log" || ! grep -q "runs silent" "$work/no-sound.log"; then
    echo "with no sound driver, stderr: $(cat "$work/no-sound.log")"
    exit 1
fi
echo "with no sound driver: $(cat "$work/no-sound.log")"
