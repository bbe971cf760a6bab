#!/usr/bin/env bash
# Sanitizer runs.
#   scripts/sanitize.sh address   every test, built with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    the stress test (eight instances, many threads), built with ThreadSanitizer;
#                                 add --long to run it for minutes
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-address}"
scripts/install-deps.sh test

case "$mode" in
    address)
        cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZERS=address,undefined \
              -DTARN_BUILD_TESTS=ON -DTARN_WARNINGS_AS_ERRORS=ON
        cmake --build build/asan
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
        export LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizers/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        ctest --test-dir build/asan --output-on-failure -j 2 -E Formatting
        ;;
    thread)
        cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZERS=thread \
              -DTARN_BUILD_TESTS=ON -DTARN_BUILD_TOOLS=OFF
        cmake --build build/tsan --target tarn_stress
        export TSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
        build/tsan/bin/tarn_stress "${@:2}"
        ;;
    *)
        echo "usage: scripts/sanitize.sh address|thread [--long]" >&2
        exit 2
        ;;
esac
