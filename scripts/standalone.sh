#!/usr/bin/env bash
# Builds (Release) and starts the standalone headphone monitor: the full edition's processor and editor as a JACK
# or ALSA program. With a JACK server or PipeWire's JACK layer running it opens JACK ports "Tarn Processor:in_1"...
# and "out_1", "out_2", so any program's (surround) output can be routed through it to the headphones; its
# Options button chooses the device, its inputs and outputs. Arguments after the script's go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh

build_release "the standalone monitor (about 5 minutes the first time)" TarnProcessor_Standalone

program="build/release/TarnProcessor_artefacts/Release/Standalone/Tarn Processor"
step "Starting $program"
echo "    (settings are kept in ~/.config/Tarn Processor.settings; close the window or press Ctrl-C to quit)"
exec "$program" "$@"
