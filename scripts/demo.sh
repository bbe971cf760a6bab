#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in and tarn-render (Release), renders the demo
# signal through the real VST3 bundle and prints where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF
cmake --build build/release --target TarnProcessorLite_VST3 tarn-render tarn-demo-signal

mkdir -p build/demo
build/release/bin/tarn-demo-signal build/demo/demo-input.wav > /dev/null
build/release/bin/tarn-render build/demo/demo-input.wav build/demo/demo-binaural.wav > /dev/null

echo
echo "Plug-in bundle: $(pwd)/build/release/TarnProcessorLite_artefacts/Release/VST3/Tarn Processor Lite.vst3"
echo "Demo input:     $(pwd)/build/demo/demo-input.wav"
echo "Rendered:       $(pwd)/build/demo/demo-binaural.wav"
