#!/usr/bin/env bash
# Sanitizer runs.
#   scripts/sanitize.sh address   every test, built with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    the stress test (eight instances, many threads), built with ThreadSanitizer;
#                                 add --long to run it for minutes
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

mode="${1:-address}"
scripts/install-deps.sh test

case "$mode" in
    address)
        step "Configuring the AddressSanitizer build (build/asan)"
        run_logged configure-asan cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DTARN_SANITIZERS=address,undefined -DTARN_BUILD_TESTS=ON -DTARN_WARNINGS_AS_ERRORS=ON \
            -DTARN_BUILD_LV2=OFF -DTARN_BUILD_STANDALONE=OFF
        step "Building the tests with AddressSanitizer and UndefinedBehaviorSanitizer"
        build_with_progress build-asan build/asan TarnTests
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
        export LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizers/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        step "Running every test under the sanitizers"
        log="$TARN_LOG_DIR/tests-asan.log"
        if ctest --test-dir build/asan --output-on-failure -j 2 -E Formatting > "$log" 2>&1; then
            grep -E "tests passed" "$log" | sed 's/^/    /'
        else
            grep -E "tests passed|The following tests FAILED" -A 100 "$log" | sed 's/^/    /' >&2
            echo "    the failing tests' output is in $log" >&2
            exit 1
        fi
        ;;
    thread)
        step "Configuring the ThreadSanitizer build (build/tsan)"
        run_logged configure-tsan cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTARN_SANITIZERS=thread -DTARN_BUILD_TESTS=ON -DTARN_BUILD_TOOLS=OFF
        step "Building the stress test with ThreadSanitizer"
        build_with_progress build-tsan build/tsan tarn_stress
        step "Running the stress test"
        export TSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
        build/tsan/bin/tarn_stress "${@:2}"
        ;;
    *)
        echo "usage: scripts/sanitize.sh address|thread [--long]" >&2
        exit 2
        ;;
esac
