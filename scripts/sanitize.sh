#!/usr/bin/env bash
# Runs the project under the sanitizers, each in a build directory of its own, and fails on the first report.
#
#   scripts/sanitize.sh [address] [thread] [--seconds S]
#
#   address  AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/): every test, then the whole show
#            through the capture tool.
#   thread   ThreadSanitizer (build-tsan/): the live program with SDL's dummy video and audio drivers for
#            S seconds (default 20), which must end with no report.
# With no mode, both run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
    sed -n '2,10s/^# \{0,1\}//p' "$0"
}

modes=()
seconds=20
while [ $# -gt 0 ]; do
    case "$1" in
        address | thread) modes+=("$1") ;;
        --seconds)
            [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || {
                echo "sanitize: --seconds takes a whole number of seconds above 0" >&2
                usage >&2
                exit 2
            }
            seconds=$2
            shift
            ;;
        -h | --help) usage; exit 0 ;;
        *) echo "sanitize: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
[ ${#modes[@]} -gt 0 ] || modes=(address thread)

jobs=${JOBS:-2}

# A sanitizer report ends the process with status 99, which no tool of ours uses, so that a test expecting a
# tool to fail with status 1 or 2 cannot mistake a report for the failure it expects.
# Leak detection is off: the program keeps its state in static arrays and frees nothing by design, and what
# LeakSanitizer finds at exit is held by SDL, D-Bus and the X drivers SDL unloads (so not even nameable in a
# suppression list).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=99:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=99"
export TSAN_OPTIONS="halt_on_error=1:exitcode=99:second_deadlock_stack=1"

# configure DIR FLAGS: a RelWithDebInfo build with the given sanitizer flags on every target, host tools and
# content generators included; warnings are not errors here (the plain build holds that line).
configure() {
    local dir=$1 flags=$2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=OFF \
        -DVESPERINE_BENCH=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
}

run_address() {
    local dir=$root/build-asan
    echo "sanitize: address and undefined-behaviour build in $dir" >&2
    configure "$dir" "-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"

    local capture=$dir/tools/capture/vesperine-capture
    local out
    out=$(mktemp -d)
    trap 'rm -rf "$out"' RETURN
    echo "sanitize: capturing the whole show under the sanitizers" >&2
    "$capture" --wav "$out/show.wav" --canvas "$out" </dev/null
    echo "sanitize: whole-show capture: $(find "$out" -name 'canvas-*.pgm' | wc -l) frames, $(stat -c %s "$out/show.wav") bytes of sound, no report" >&2
}

run_thread() {
    local dir=$root/build-tsan
    echo "sanitize: thread build in $dir" >&2
    configure "$dir" "-fsanitize=thread -fno-omit-frame-pointer"
    cmake --build "$dir" -j "$jobs" --target vesperine
    local show=$dir/show/vesperine
    local log
    log=$(mktemp)
    trap 'rm -f "$log"' RETURN
    echo "sanitize: the live show under ThreadSanitizer for $seconds s (SDL dummy drivers)" >&2
    local status=0
    # The show runs three minutes; it is stopped after the given time by SIGTERM, which it ends on cleanly,
    # and only a report fails the run.
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 \
        timeout --kill-after=10 "$seconds" "$show" </dev/null 2>"$log" || status=$?
    if grep -q 'ThreadSanitizer' "$log" || [ "$status" -eq 99 ]; then
        cat "$log" >&2
        echo "sanitize: ThreadSanitizer reported a problem (status $status)" >&2
        exit 1
    fi
    # 124: stopped at the time limit; 0: the show ended by itself first.
    case "$status" in
        0 | 124) ;;
        *) cat "$log" >&2; echo "sanitize: the show failed with status $status" >&2; exit 1 ;;
    esac
    echo "sanitize: live show under ThreadSanitizer for $seconds s: no report" >&2
}

for mode in "${modes[@]}"; do
    "run_$mode"
done
