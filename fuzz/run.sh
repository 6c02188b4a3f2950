#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs each for a while. Fails when a target finds an input that crashes it or that a sanitizer
# reports; the input is kept under build-fuzz/fuzz/findings/TARGET/.
#
#   fuzz/run.sh [--seconds S] [--nice] [TARGET...]
#
#   --seconds S  how long each target runs (default 60)
#   --nice       run at low priority (nice -n 10), for long runs on a shared machine
#   TARGET       loader, effects, mixer, render (default: every target)
#
# The corpus each target grows is kept in build-fuzz/fuzz/corpus/TARGET and reused by the next run; the seeds
# (build-fuzz/fuzz/seeds/TARGET, made at build time) and the regression fixtures (fuzz/regressions/TARGET) are
# read, never written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
    sed -n '2,14s/^# \{0,1\}//p' "$0"
}

all_targets=(loader effects mixer render)
seconds=60
nice_level=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds)
            [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || {
                echo "fuzz: --seconds takes a whole number of seconds above 0" >&2
                usage >&2
                exit 2
            }
            seconds=$2
            shift
            ;;
        --nice) nice_level=10 ;;
        -h | --help) usage; exit 0 ;;
        loader | effects | mixer | render) targets+=("$1") ;;
        *) echo "fuzz: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

cc=${FUZZ_CC:-clang-14}
cxx=${FUZZ_CXX:-clang++-14}
for tool in "$cc" "$cxx"; do
    command -v "$tool" >/dev/null || { echo "fuzz: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

dir=$root/build-fuzz
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
flags+=" -fsanitize-coverage-ignorelist=$root/fuzz/coverage-ignore.txt"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DVESPERINE_FUZZ=ON -DVESPERINE_TESTS=OFF -DVESPERINE_BENCH=OFF -DVESPERINE_WERROR=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
build_targets=(vesperine_fuzz_seeds)
for target in "${targets[@]}"; do
    build_targets+=("vesperine-fuzz-$target")
done
nice -n "$nice_level" cmake --build "$dir" -j "${JOBS:-2}" --target "${build_targets[@]}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()
for target in "${targets[@]}"; do
    corpus=$dir/fuzz/corpus/$target
    findings=$dir/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    inputs=("$corpus")
    [ -d "$dir/fuzz/seeds/$target" ] && inputs+=("$dir/fuzz/seeds/$target")
    [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
    log=$dir/fuzz/$target.log
    echo "fuzz: $target for $seconds s (log: $log)" >&2
    status=0
    nice -n "$nice_level" "$dir/fuzz/vesperine-fuzz-$target" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${inputs[@]}" \
        >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzz: $target FAILED (status $status); the input is in $findings" >&2
        failed+=("$target")
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz: $target: ${runs:-?} inputs in $seconds s, no finding; corpus $(ls "$corpus" | wc -l) files" >&2
    fi
done
[ ${#failed[@]} -eq 0 ] || exit 1
