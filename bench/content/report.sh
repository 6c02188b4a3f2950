#!/usr/bin/env bash
# The content report: the figures the show's music is judged by, each against its goal, beside those of any
# other modules given, and the spectrograms to look at.
#
#   bench/content/report.sh [MODULE ...]
#
# Needs a build (scripts/build.sh) and sox. Prints the table and writes into build/content-report/:
# music/NAME.wav (each module as the show's player plays it) and music/NAME.png (its spectrogram).
set -euo pipefail

usage() {
    sed -n '2,3s/^# //p;5,8s/^# \{0,1\}//p' "$0"
}
case "${1-}" in
    -h | --help) usage; exit 0 ;;
esac
cd "$(dirname "$0")/../.."
build=build
report_dir=$build/content-report
mkdir -p "$report_dir/music"
cmake --build "$build" --target content_music_report >/dev/null

# Our song: the drums are samples 1 to 12, the lead synth is sample 20; the chorus plays at orders 8 and 9
# (and again at 14 and 15), the finale at orders 16 and 17.
"$build/bench/content/content_music_report" --drums 1-12 --lead 20 --chorus 8,9 --finale 16,17 \
    --wav-dir "$report_dir/music" "$build/content/module.mod" "$@"

for wav in "$report_dir"/music/*.wav; do
    name=$(basename "$wav" .wav)
    sox "$wav" -n spectrogram -x 1800 -y 513 -z 90 -t "$name as the show plays it" -o "$report_dir/music/$name.png"
done
echo
echo "spectrograms: $report_dir/music/*.png"
