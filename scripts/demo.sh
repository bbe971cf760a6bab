#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in and tarn-render (Release), renders the demo
# signal through the real VST3 bundle and prints where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh

build_release "both plug-in bundles and tarn-render (about 5 minutes the first time)" \
    TarnProcessorLite_VST3 TarnProcessor_VST3 tarn-render tarn-demo-signal

step "Rendering the demo signal through the plug-in"
mkdir -p build/demo
run_logged demo-signal build/release/bin/tarn-demo-signal build/demo/demo-input.wav
run_logged demo-render build/release/bin/tarn-render build/demo/demo-input.wav build/demo/demo-binaural.wav

echo
echo "Plug-in bundles: $(pwd)/build/release/TarnProcessorLite_artefacts/Release/VST3/Tarn Processor Lite.vst3"
echo "                 $(pwd)/build/release/TarnProcessor_artefacts/Release/VST3/Tarn Processor.vst3"
echo "Demo input:      $(pwd)/build/demo/demo-input.wav"
echo "Rendered:        $(pwd)/build/demo/demo-binaural.wav"
