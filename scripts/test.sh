#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, the tools and every test (Debug, warnings as errors in the
# project's own code), runs the whole suite with CTest, then the reference VST3 validators on both bundles
# (skipped, with a message, where they are not at hand).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh test

step "Configuring the Debug build with tests (build/debug)"
run_logged configure-debug cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_BUILD_TESTS=ON \
    -DTARN_WARNINGS_AS_ERRORS=ON

step "Building the plug-in, the tools and the tests (about 10 minutes the first time)"
build_with_progress build-debug build/debug

step "Running the tests"
log="$TARN_LOG_DIR/tests.log"
if ctest --test-dir build/debug --output-on-failure -j 2 > "$log" 2>&1; then
    grep -E "tests passed" "$log" | sed 's/^/    /'
else
    grep -E "tests passed|The following tests FAILED" -A 100 "$log" | grep -vE "^Errors while|^Output from|^Use " \
        | sed 's/^/    /' >&2
    echo "    the failing tests' output is in $log" >&2
    exit 1
fi

scripts/validate.sh "build/debug/TarnProcessorLite_artefacts/Debug/VST3/Tarn Processor Lite.vst3" \
    "build/debug/TarnProcessor_artefacts/Debug/VST3/Tarn Processor.vst3"
