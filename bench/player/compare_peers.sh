#!/usr/bin/env bash
# Times vesperine-modrender against the peers on one module, whole process: xmp writing its WAV and openmpt123
# rendering to /dev/null, each 44100 Hz 16-bit with nearest-neighbour interpolation, the first S seconds of the
# song, several runs each: in mono (ours as the demo plays, --demo), then in stereo (ours by default, with
# the song's tempo and Amiga panning), ours writing a WAV beside xmp's and into a pipe beside openmpt123.
#
#   bench/player/compare_peers.sh [--runs N] [--seconds S] [--build DIR] [MODULE]
#
#   MODULE   default: tests/player/modules/flowerpower.mod, a real four-channel song of 22 minutes
#   S        seconds rendered by each program (default 180)
#   DIR      the build folder that holds tools/modrender/vesperine-modrender (default: build)
#   N        runs per program (default 7); the medians of each are reported, with the peers' ratios to ours
set -euo pipefail
cd "$(dirname "$0")/../.."

usage() { sed -n '2,12s/^# \{0,1\}//p' "$0"; }
bad_usage() {
    echo "compare_peers: $1" >&2
    usage >&2
    exit 2
}

runs=7
seconds=180
build=build
module=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || bad_usage "--runs takes a whole number above 0"
            runs=$2; shift ;;
        --seconds) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || bad_usage "--seconds takes a whole number above 0"
            seconds=$2; shift ;;
        --build) [ $# -ge 2 ] || bad_usage "--build takes a folder"; build=$2; shift ;;
        -h | --help) usage; exit 0 ;;
        -*) bad_usage "unknown option '$1'" ;;
        *) [ -z "$module" ] || bad_usage "one module at most, not '$module' and '$1'"; module=$1 ;;
    esac
    shift
done
module=${module:-tests/player/modules/flowerpower.mod}
ours=$build/tools/modrender/vesperine-modrender
[ -e "$ours" ] || { echo "compare_peers: '$ours' is missing; build first" >&2; exit 1; }
[ -f "$module" ] || { echo "compare_peers: no module file '$module'" >&2; exit 1; }
for peer in xmp openmpt123; do
    command -v "$peer" >/dev/null || { echo "compare_peers: $peer is missing; run scripts/setup.sh" >&2; exit 1; }
done

TIMEFORMAT='%3R %3U %3S'  # bash's time: wall, user and system seconds, to the millisecond
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# openmpt123 writes its output beside the module it renders: give it a copy of its own.
cp "$module" "$work/song.mod"

# measure COMMAND...: runs the command $runs times and prints the median wall time and the median processor
# time (user + system) in seconds. Processor time is the steadier figure on a machine that others share.
measure() {
    local walls=() cpus=()
    for _ in $(seq "$runs"); do
        { time "$@" >/dev/null 2>&1; } 2>"$work/time"
        read -r wall user sys <"$work/time"
        walls+=("$wall")
        cpus+=("$(printf '%.3f' "$(echo "$user + $sys" | bc -l)")")
    done
    echo "$(median "${walls[@]}") $(median "${cpus[@]}")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

seconds_of() { soxi -D "$1" 2>/dev/null || echo "?"; }

# Every program in the C locale: openmpt123 otherwise loads the locale's files again for every status update,
# which costs it more than its rendering. It repeats the song, as the others do, until the end time.
export LC_ALL=C
openmpt=(openmpt123 --render --output-type wav --force --samplerate 44100 --channels 1 --no-float --filter 1
    --ramping 0 --dither 0 --repeat -1 --end-time "$seconds" "$work/song.mod")
read -r ours_wall ours_cpu < <(measure "$ours" --demo --seconds "$seconds" "$work/song.mod" "$work/ours.wav")
read -r xmp_wall xmp_cpu < <(measure xmp -q --nocmd -f 44100 -m -i nearest -t "$seconds" -o "$work/xmp.wav" \
    "$work/song.mod")
# openmpt123 writes beside the module: timed into a link to /dev/null, then once, untimed, into a file for the
# length it renders.
ln -s /dev/null "$work/song.mod.wav"
read -r openmpt_wall openmpt_cpu < <(measure "${openmpt[@]}")
rm "$work/song.mod.wav"
"${openmpt[@]}" >/dev/null 2>&1

# Stereo, separation 70 in all: ours and xmp writing a WAV, ours and openmpt123 into a pipe that a reader
# empties.
to_pipe() { "$@" | cat >/dev/null; }
export -f to_pipe
openmpt_stereo=(openmpt123 --batch -q --stdout --samplerate 44100 --channels 2 --no-float --filter 1 --ramping 0
    --dither 0 --stereo 70 --repeat -1 --end-time "$seconds" "$work/song.mod")
read -r ours2_wall ours2_cpu < <(measure bash -c 'to_pipe "$@"' _ "$ours" --seconds "$seconds" "$work/song.mod" -)
read -r ours2f_wall ours2f_cpu < <(measure "$ours" --seconds "$seconds" "$work/song.mod" "$work/ours2.wav")
read -r xmp2_wall xmp2_cpu < <(measure xmp -q --nocmd -f 44100 -i nearest -t "$seconds" -o "$work/xmp2.wav" \
    "$work/song.mod")
read -r openmpt2_wall openmpt2_cpu < <(measure bash -c 'to_pipe "$@"' _ "${openmpt_stereo[@]}")
# Its raw stream's length: 16-bit stereo frames.
openmpt2_seconds=$(printf '%.6f' "$(echo "$("${openmpt_stereo[@]}" 2>/dev/null | wc -c) / 176400" | bc -l)")

# ratio A B: A / B, or "-" when B rounds to 0.
ratio() { if [ "$(echo "$2 > 0" | bc -l)" = 1 ]; then printf '%.1f' "$(echo "$1 / $2" | bc -l)"; else echo "-"; fi; }

echo "module: $module; median of $runs runs of the whole process; wall and processor (user + system) time"
echo "mono:"
printf '  %-21s %7s s wall %7s s cpu   renders %s s\n' "vesperine-modrender" "$ours_wall" "$ours_cpu" \
    "$(seconds_of "$work/ours.wav")"
printf '  %-21s %7s s wall %7s s cpu   renders %s s   %s x / %s x ours\n' "xmp -o" "$xmp_wall" "$xmp_cpu" \
    "$(seconds_of "$work/xmp.wav")" "$(ratio "$xmp_wall" "$ours_wall")" "$(ratio "$xmp_cpu" "$ours_cpu")"
printf '  %-21s %7s s wall %7s s cpu   renders %s s   %s x / %s x ours\n' "openmpt123 (to null)" "$openmpt_wall" \
    "$openmpt_cpu" "$(seconds_of "$work/song.mod.wav")" "$(ratio "$openmpt_wall" "$ours_wall")" \
    "$(ratio "$openmpt_cpu" "$ours_cpu")"
echo "stereo:"
printf '  %-21s %7s s wall %7s s cpu   renders %s s\n' "vesperine-modrender" "$ours2f_wall" "$ours2f_cpu" \
    "$(seconds_of "$work/ours2.wav")"
printf '  %-21s %7s s wall %7s s cpu   renders %s s   %s x / %s x ours\n' "xmp -o" "$xmp2_wall" "$xmp2_cpu" \
    "$(seconds_of "$work/xmp2.wav")" "$(ratio "$xmp2_wall" "$ours2f_wall")" "$(ratio "$xmp2_cpu" "$ours2f_cpu")"
printf '  %-21s %7s s wall %7s s cpu   renders %s s\n' "vesperine-modrender |" "$ours2_wall" "$ours2_cpu" \
    "$(seconds_of "$work/ours2.wav")"
printf '  %-21s %7s s wall %7s s cpu   renders %s s   %s x / %s x ours\n' "openmpt123 --stdout |" \
    "$openmpt2_wall" "$openmpt2_cpu" "$openmpt2_seconds" "$(ratio "$openmpt2_wall" "$ours2_wall")" \
    "$(ratio "$openmpt2_cpu" "$ours2_cpu")"
