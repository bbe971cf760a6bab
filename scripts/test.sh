#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, the tools and every test (Debug, warnings as errors in the
# project's own code) and runs the whole suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_BUILD_TESTS=ON -DTARN_WARNINGS_AS_ERRORS=ON
cmake --build build/debug
ctest --test-dir build/debug --output-on-failure -j 2
