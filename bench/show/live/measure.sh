#!/usr/bin/env bash
# Measures the live show's timing, and prints the figures (runs 1 and 2 with SDL's dummy video and audio drivers):
#
#   1. CPU use of the live show over 30 s (goal: under 5 % of one core), and frames missed in a 60 s run
#      (goal: none), on an otherwise idle machine;
#   2. the longest audio_callback over the whole show, played live to its end while a busy loop keeps the
#      other core fully loaded (goal: under 1 ms; it only copies sound made ahead), with the frames missed;
#   3. the show against the sound heard through PulseAudio with a null sink (tests/e2e/live_sync.sh): the
#      picture's offset at the cuts of the first 48 s (picture time - heard time; goal: median within 20 ms,
#      every cut within 45 ms), alone and then beside four busy loops, with the holes in the sound (goal:
#      none of 5 ms or more), and the capture's own offsets over the whole show (goal: within 25 ms, median
#      within 10 ms).
#
#   bench/show/live/measure.sh [--quick] [--build DIR]
#
#   --quick      run 1 for 20 s (CPU over the 10 s from 5 s on), run 2 for 30 s instead of the whole show, and
#                the runs of 3 for 30 s
#   --build DIR  the build directory holding show/vesperine (default: build, built by scripts/build.sh)
#
# A probe preloaded into the show (bench/show/live/measure_probe.c) times every frame it presents and every audio
# callback SDL makes, and ends the run with an Escape key; the show itself is the ordinary build.
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$PWD

usage() {
    sed -n '2,20s/^# \{0,1\}//p' "$0"
}

quick=0
build=$root/build
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --build)
            [ $# -ge 2 ] || { echo "measure: --build needs a folder" >&2; usage >&2; exit 2; }
            build=$(realpath "$2")
            shift
            ;;
        -h | --help) usage; exit 0 ;;
        *) echo "measure: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

if [ "$build" = "$root/build" ]; then
    scripts/build.sh >/dev/null
fi
show=$build/show/vesperine
[ -x "$show" ] || { echo "measure: $show is not built" >&2; exit 1; }

work=$(mktemp -d)
spinner=""
cleanup() {
    [ -n "$spinner" ] && kill "$spinner" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The probe, built against the same SDL as the show.
cc -O2 -shared -fPIC -o "$work/probe.so" "$root/bench/show/live/measure_probe.c" $(pkg-config --cflags sdl) -ldl

# CPU time (user + system) of a process in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# start_show SECONDS OUT: starts the live show with the probe, to end after SECONDS of frames (empty: the whole
# show); its process id is left in show_pid.
start_show() {
    local seconds=$1 out=$2
    env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_PRELOAD="$work/probe.so" PROBE_OUT="$out" \
        ${seconds:+PROBE_SECONDS=$seconds} "$show" </dev/null >/dev/null 2>"$out.stderr" &
    show_pid=$!
}

field() {
    sed -n "s/^$1 //p" "$2"
}

hz=$(getconf CLK_TCK)
if [ "$quick" -eq 1 ]; then
    run1=20 cpu_from=5 cpu_for=10 run2=30 run3=30
else
    run1=60 cpu_from=15 cpu_for=30 run2="" run3=48
fi

load=$(cut -d' ' -f1 /proc/loadavg)
echo "measure: run 1, the live show for $run1 s (load average $load before it; the figures need an idle machine)" >&2
start_show "$run1" "$work/run1"
pid=$show_pid
sleep "$cpu_from"
before=$(cpu_ticks "$pid")
sleep "$cpu_for"
after=$(cpu_ticks "$pid")
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/run1.stderr" >&2; echo "measure: the show failed ($status)" >&2; exit 1; }
cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$cpu_for" 'BEGIN { printf "%.2f", 100 * t / hz / s }')

echo "measure: run 2, the ${run2:+first $run2 s of the }whole show with the other core fully loaded" >&2
bash -c 'while :; do :; done' &
spinner=$!
start_show "$run2" "$work/run2"
pid=$show_pid
status=0
wait "$pid" || status=$?
kill "$spinner" 2>/dev/null || true
spinner=""
[ "$status" -eq 0 ] || { cat "$work/run2.stderr" >&2; echo "measure: the show failed ($status)" >&2; exit 1; }

if grep -q . "$work/run1.stderr" "$work/run2.stderr" 2>/dev/null; then
    echo "measure: the show said:" >&2
    sort -u "$work/run1.stderr" "$work/run2.stderr" >&2
fi

cat <<EOF
load average before run 1:                  $load
live CPU use over $cpu_for s:                    $cpu % of one core (goal: under 5 %)
frames in $(field span_ms "$work/run1") ms of run 1:              $(field frames "$work/run1") presented, $(field frames_due "$work/run1") due, $(field frames_missed "$work/run1") missed (goal: none); longest gap $(field longest_gap_ms "$work/run1") ms
audio callbacks in run 1:                   $(field callbacks "$work/run1"), longest $(field callback_max_us "$work/run1") us, mean $(field callback_mean_us "$work/run1") us
audio callbacks in run 2 (other core busy): $(field callbacks "$work/run2"), longest $(field callback_max_us "$work/run2") us (goal: under 1000 us), mean $(field callback_mean_us "$work/run2") us, $(field callbacks_over_1ms "$work/run2") over 1 ms
frames in run 2 (other core busy):          $(field frames "$work/run2") presented in $(field span_ms "$work/run2") ms, $(field frames_missed "$work/run2") missed; longest gap $(field longest_gap_ms "$work/run2") ms
EOF

echo "measure: run 3, the show against the sound heard, alone and beside four busy loops" >&2
sync_check=$build/tests/e2e/sync_check
[ -x "$sync_check" ] || { echo "measure: $sync_check is not built" >&2; exit 1; }
echo
echo "the live show against the sound heard, $run3 s, alone:"
tests/e2e/live_sync.sh "$show" "$sync_check" --seconds "$run3" | sed 's/^/    /'
echo "the live show against the sound heard, $run3 s, beside four busy loops:"
tests/e2e/live_sync.sh "$show" "$sync_check" --seconds "$run3" --busy 4 | sed 's/^/    /'
"$sync_check" capture
