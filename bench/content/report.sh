#!/usr/bin/env bash
# The content report: the figures the show's music and pictures are judged by, each against its goal, the
# music's beside those of any other modules given, and the spectrograms and sheets to look at.
#
#   bench/content/report.sh [MODULE ...]
#
# Needs a build (scripts/build.sh), sox, ImageMagick's convert and tesseract. Prints the tables and writes
# into build/content-report/: music/NAME.wav (each module as the show's player plays it) and music/NAME.png
# (its spectrogram); pictures/show-sheet.png (a frame of the show every two seconds) and
# pictures/caption-sheet.png (every caption showing at its lowest contrast).
set -euo pipefail

usage() {
    sed -n '2,3s/^# //p;5,10s/^# \{0,1\}//p' "$0"
}
case "${1-}" in
    -h | --help) usage; exit 0 ;;
esac
cd "$(dirname "$0")/../.."
build=build
report_dir=$build/content-report
mkdir -p "$report_dir/music" "$report_dir/pictures"
cmake --build "$build" --target content_music_report content_picture_report >/dev/null

# Our song: the drums are samples 1 to 12, the lead synth is sample 20, the bass the sub and the saw bass (13,
# 14); the chorus plays at orders 8 and 9 (and again at 14 and 15), the finale at orders 16 and 17.
"$build/bench/content/content_music_report" --drums 1-12 --lead 20 --bass 13,14 --recipes \
    --chorus 8,9 --finale 16,17 \
    --wav-dir "$report_dir/music" "$build/content/module.mod" "$@"

for wav in "$report_dir"/music/*.wav; do
    name=$(basename "$wav" .wav)
    sox "$wav" -n spectrogram -x 1800 -y 513 -z 90 -t "$name as the show plays it" -o "$report_dir/music/$name.png"
done
echo
echo "spectrograms: $report_dir/music/*.png"

# The pictures: the whole show played in memory.
echo
"$build/bench/content/content_picture_report" "$report_dir/pictures"
for sheet in show-sheet caption-sheet; do
    convert "$report_dir/pictures/$sheet.pgm" "$report_dir/pictures/$sheet.png"
    rm "$report_dir/pictures/$sheet.pgm"
done
echo
echo "sheets: $report_dir/pictures/show-sheet.png, $report_dir/pictures/caption-sheet.png"
