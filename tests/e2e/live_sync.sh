#!/usr/bin/env bash
# The live show in step with the sound heard, through a sound server of its own (PulseAudio with a null sink,
# at the latency SDL asks for, as a sound card would get) in a virtual X server: what the sink plays is
# recorded from its monitor, what the show presents is read back by a probe (bench/show/live/measure_probe.c),
# and tests/e2e/sync_check.cpp matches both against the capture and prints the offsets at the cuts and
# captions, the holes in the sound and the sound after the Escape that ends the run.
#
#   live_sync.sh VESPERINE SYNC_CHECK [--seconds N] [--busy N] [REPORT OPTION...]
#
#   --seconds N  the run's length: an Escape after N seconds of frames (default 20)
#   --busy N     N busy loops beside the show, on a 2-core machine enough to keep both cores busy (default 0)
# The report options (--max-median MS, --max-offset MS, --max-holes N, --max-after-escape MS) make the status 1
# when a figure passes them. LIVE_SYNC_KEEP=DIR keeps the run's files (the recording, the frames, the probe's
# figures) in DIR.
set -euo pipefail
source "$(dirname "$0")/x_server.sh"
usage() {
    sed -n '2,15s/^# \{0,1\}//p' "$0"
}
case "${1-}" in
    -h | --help) usage; exit 0 ;;
esac
[ $# -ge 2 ] || { usage >&2; exit 2; }
vesperine=$1
sync_check=$2
shift 2
seconds=20
busy=0
limits=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift ;;
        --busy) busy=$2; shift ;;
        --max-median | --max-offset | --max-holes | --max-after-escape) limits+=("$1" "$2"); shift ;;
        *) echo "live_sync: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
probe_source="$(cd "$(dirname "$0")/../.." && pwd)/bench/show/live/measure_probe.c"

# A show built with a sanitizer runs several times slower, and its runtime must come first among the libraries
# loaded, before the probe: its timing says nothing of the show's. Status 77 tells ctest the test was skipped.
if ldd "$vesperine" | grep -q -E 'lib(a|t|ub)san'; then
    echo "live_sync: skipped: $vesperine is built with a sanitizer"
    exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>>"$work/quiet.log" || true
    done
    wait 2>>"$work/quiet.log" || true
    [ -n "${LIVE_SYNC_KEEP:-}" ] && cp -r "$work" "$LIVE_SYNC_KEEP"; rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -shared -fPIC -o "$work/probe.so" "$probe_source" $(pkg-config --cflags sdl) -ldl

# The sound server, answering only on its own socket.
HOME=$work XDG_RUNTIME_DIR=$work pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --load="module-null-sink sink_name=nothing" \
    --load="module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" 2>"$work/pulse.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -S "$work/pulse.sock" ] && break
    sleep 0.1
done
[ -S "$work/pulse.sock" ] || { echo "the sound server did not start:"; cat "$work/pulse.log"; exit 1; }
export PULSE_SERVER="unix:$work/pulse.sock"

start_x_server "$work" 640x480
pids+=("$x_server_pid")

# What the sink plays, as it plays it, in reads of 5 ms.
parec --raw --format=s16le --channels=1 --rate=44100 --latency-msec=5 -d nothing.monitor |
    "$sync_check" record "$work/heard.raw" "$work/heard.times" &
recorder=$!
pids+=($recorder)
for _ in $(seq 100); do
    [ -s "$work/heard.times" ] && break
    sleep 0.1
done

for _ in $(seq "$busy"); do
    bash -c 'while :; do :; done' &
    pids+=($!)
done

status=0
SDL_AUDIODRIVER=pulseaudio LD_PRELOAD="$work/probe.so" PROBE_SECONDS=$seconds PROBE_OUT="$work/probe.out" \
    PROBE_CANVASES="$work/frames" timeout 120 "$vesperine" --window </dev/null >"$work/show.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "the show ended with status $status:"
    cat "$work/show.log"
    exit 1
fi
sleep 0.5
[ -n "${LIVE_SYNC_KEEP:-}" ] && cat "$work/probe.out"
pkill -P "$$" -x parec 2>>"$work/quiet.log" || true
wait "$recorder" 2>>"$work/quiet.log" || true

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "live_sync: $seconds s of the show, $busy busy loops beside it, load average $load"
escape_ns=$(sed -n 's/^escape_ns //p' "$work/probe.out")
"$sync_check" report "$work/heard.raw" "$work/heard.times" "$work/frames" --escape-ns "$escape_ns" \
    "${limits[@]}"
