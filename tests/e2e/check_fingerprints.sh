#!/usr/bin/env bash
# Runs a build of the capture for each run pinned in tests/e2e/fingerprints.txt and compares what it prints with
# the pinned lines. The command is the capture itself, or a runner and the capture: another architecture's build
# under qemu, the Windows build under wine, the web build under node.
#
#   tests/e2e/check_fingerprints.sh COMMAND [ARGUMENT...]
#
# e.g. tests/e2e/check_fingerprints.sh build/tools/capture/vesperine-capture
#      tests/e2e/check_fingerprints.sh qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/vesperine-capture
# Says "fingerprint: same" or "fingerprint: DIFFERENT" and the difference for each run; the status is 1 when any
# run differs or fails.
set -euo pipefail
if [ $# -eq 0 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,11s/^# \{0,1\}//p' "$0"
    [ $# -eq 0 ] && exit 2
    exit 0
fi
pinned="$(dirname "$0")/fingerprints.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
check() {
    local args=$1
    shift
    # shellcheck disable=SC2086  # the arguments are split at spaces, as the file says
    if ! "$@" $args >"$work/actual" 2>"$work/log"; then
        echo "fingerprint: FAILED  $args" >&2
        cat "$work/log" >&2
        failed=1
        return
    fi
    # A Windows program ends its lines with a carriage return.
    tr -d '\r' <"$work/actual" >"$work/actual.lf"
    if cmp -s "$work/expected" "$work/actual.lf"; then
        echo "fingerprint: same       $args" >&2
    else
        echo "fingerprint: DIFFERENT  $args" >&2
        diff -u --label pinned --label "this build" "$work/expected" "$work/actual.lf" >&2 || true
        failed=1
    fi
}

args=
: >"$work/expected"
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
        '' | '#'*) ;;
        'run '*)
            [ -n "$args" ] && check "$args" "$@"
            args=${line#run }
            : >"$work/expected"
            ;;
        *) printf '%s\n' "$line" >>"$work/expected" ;;
    esac
done <"$pinned"
if [ -z "$args" ]; then
    echo "fingerprint: no runs in $pinned" >&2
    exit 1
fi
check "$args" "$@"
exit $failed
