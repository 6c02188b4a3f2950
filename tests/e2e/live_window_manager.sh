#!/usr/bin/env bash
# The live program as a viewer starts it, in a 1600 x 1200 virtual X server with a window manager (openbox),
# which grants full screen and window sizes: the command line answers before any window opens; --window
# gives a 640 x 480 window and --window --scale 2 a 1280 x 960 one with sharp pixels; the window manager's
# close action ends a windowed show; SIGINT and SIGTERM end the show promptly, as killed by that signal; with
# no usable display the show exits with status 1 at once.
# Usage: live_window_manager.sh VESPERINE
set -euo pipefail
source "$(dirname "$0")/x_server.sh"
# Background jobs get their own process group and keep SIGINT, as when started from a terminal.
set -m
vesperine=$1

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>>"$work/quiet.log" || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# The command line, with and without a display: status, where the words go, and no show started (a show
# would run for minutes; these must end at once).
check_arguments() {
    local expected=$1 stdout_part=$2 stderr_part=$3
    shift 3
    local status=0
    timeout 10 "$vesperine" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq "$expected" ] || fail "vesperine $*: status $status, not $expected"
    if [ -n "$stdout_part" ]; then
        grep -q -- "$stdout_part" "$work/out" || fail "vesperine $*: stdout lacks '$stdout_part'"
    else
        [ ! -s "$work/out" ] || fail "vesperine $*: stdout: $(cat "$work/out")"
    fi
    if [ -n "$stderr_part" ]; then
        grep -q -- "$stderr_part" "$work/err" || fail "vesperine $*: stderr lacks '$stderr_part'"
        grep -qx "Try 'vesperine --help' for more information." "$work/err" ||
            fail "vesperine $*: no pointer to --help on stderr"
    else
        [ ! -s "$work/err" ] || fail "vesperine $*: stderr: $(cat "$work/err")"
    fi
    echo "vesperine $*: status $status"
}

# No display at all, and a display that does not answer: status 1 at once, with the reason, even though
# SDL would fall back to a video driver that shows nothing.
for display in "" ":99999"; do
    status=0
    start=$SECONDS
    env -u SDL_VIDEODRIVER DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout 20 "$vesperine" 2>"$work/err" ||
        status=$?
    [ "$status" -eq 1 ] || fail "DISPLAY='$display': status $status"
    [ $((SECONDS - start)) -le 5 ] || fail "DISPLAY='$display': took $((SECONDS - start)) s to give up"
    grep -q "^vesperine: no display could be opened" "$work/err" || fail "DISPLAY='$display': $(cat "$work/err")"
    echo "DISPLAY='$display': $(cat "$work/err"), status 1"
done

start_x_server "$work" 1600x1200
pids+=("$x_server_pid")
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>>"$work/quiet.log" | grep -q "window id" && break
    sleep 0.1
done

check_arguments 0 "usage: vesperine" "" --help
check_arguments 0 "^vesperine [0-9]" "" --version
check_arguments 2 "" "unknown option '--bogus'" --bogus
check_arguments 2 "" "not '7'" --window --scale 7
check_arguments 2 "" "with --window" --scale 2
xdotool search --name "Vesperine by Moravel" >>"$work/quiet.log" 2>&1 && fail "a window opened for the command line"

show_pid=
start_show() {
    "$vesperine" "$@" 2>>"$work/show.log" &
    show_pid=$!
    pids+=("$show_pid")
    for _ in $(seq 200); do
        window=$(xdotool search --name "Vesperine by Moravel" 2>>"$work/quiet.log" | head -1) && [ -n "$window" ] && return 0
        kill -0 "$show_pid" 2>>"$work/quiet.log" || fail "vesperine $* ended before its window opened: $(cat "$work/show.log")"
        sleep 0.1
    done
    fail "vesperine $*: no window"
}

# Waits up to `limit` seconds for the show to end with `expected`.
expect_end() {
    local expected=$1 limit=$2 what=$3
    local start_ns
    start_ns=$(date +%s%N)
    local status=0
    local polls=$((limit * 20))
    while kill -0 "$show_pid" 2>>"$work/quiet.log" && [ "$polls" -gt 0 ]; do
        sleep 0.05
        polls=$((polls - 1))
    done
    kill -0 "$show_pid" 2>>"$work/quiet.log" && fail "the show did not end within $limit s of $what"
    wait "$show_pid" || status=$?
    local took_ms=$((($(date +%s%N) - start_ns) / 1000000))
    [ "$status" -eq "$expected" ] || fail "$what: status $status, not $expected"
    echo "$what: status $status after $took_ms ms"
}

window_size() {
    xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}

# Looks for up to 10 s for a picture that is not black in the window (in work/window.png): the show draws
# once its music has started.
wait_for_picture() {
    local mean
    for _ in $(seq 50); do
        xwd -id "$window" -silent >"$work/window.xwd"
        convert "xwd:$work/window.xwd" "$work/window.png"
        mean=$(convert "$work/window.png" -format "%[fx:mean]" info:)
        awk -v mean="$mean" 'BEGIN { exit !(mean > 0.01) }' && return 0
        sleep 0.2
    done
    fail "the window is black (mean $mean)"
}

# Every 2 x 2 block of the enlarged window is one colour: sampling it down and up again changes no pixel.
check_sharp() {
    local differing
    wait_for_picture
    convert "$work/window.png" -sample 50% -sample 200% "$work/resampled.png"
    differing=$(compare -metric AE "$work/window.png" "$work/resampled.png" "null:" 2>&1 || true)
    [ "$differing" = "0" ] || fail "the enlarged window is not sharp: $differing pixels differ"
}

# Waits up to 10 s for the window manager to give the show's window the size expected.
wait_for_size() {
    for _ in $(seq 100); do
        [ "$(window_size)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

start_show --window
wait_for_size 640x480 || fail "--window: a window of $(window_size)"
echo "--window: 640x480"
# The close key reaches the window manager only while the show's window has the focus: xdotool sends the keys
# for any other window to that window alone, where Alt+F4 means nothing.
xdotool windowactivate "$window" 2>>"$work/quiet.log" || true
for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>>"$work/quiet.log")" = "$window" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowfocus 2>>"$work/quiet.log")" = "$window" ] || fail "--window: the window never had the focus"
# Under load openbox may report the focus a moment before it takes keys for the window: the close key goes again
# every 2 s while the show runs, for 10 s in all, so that only a show that ignores the close action fails.
for _ in 1 2 3 4 5; do
    xdotool key --window "$window" alt+F4 2>>"$work/quiet.log" || true
    for _ in $(seq 40); do
        kill -0 "$show_pid" 2>>"$work/quiet.log" || break 2
        sleep 0.05
    done
done
expect_end 0 1 "the window manager's close action"

start_show --window --scale 2
wait_for_size 1280x960 || fail "--window --scale 2: a window of $(window_size)"
check_sharp
echo "--window --scale 2: 1280x960, sharp"
kill -TERM "$show_pid"
expect_end 143 5 "SIGTERM to the windowed show"

start_show
wait_for_picture
kill -INT "$show_pid"
expect_end 130 2 "SIGINT to the full-screen show"
[ "$(grep -c "^vesperine: interrupted$" "$work/show.log")" -eq 2 ] ||
    fail "not one \"interrupted\" for each signal: $(cat "$work/show.log")"
