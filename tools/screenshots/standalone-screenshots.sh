#!/usr/bin/env bash
# Pictures of the standalone monitor's windows (main window and audio settings; both skins, both editor sizes),
# taken from the real windows on an X display, into OUTPUT_DIR (default docs/screenshots):
#
#     bash tools/screenshots/standalone-screenshots.sh [BUILD_DIR [OUTPUT_DIR]]
#
# BUILD_DIR (default build/debug) must hold bin/tarn-standalone-screenshots (built with the tools on). The script
# starts a JACK server of its own (the dummy driver: a sound card with two inputs and two outputs) so that the
# settings show the monitor's JACK device, runs the tool under xvfb-run on a screen large enough for both windows
# at the largest size, and stops the server again. Needs jackd2, xvfb and xauth.
set -euo pipefail

build_dir="${1:-build/debug}"
output_dir="${2:-docs/screenshots}"
tool="$build_dir/bin/tarn-standalone-screenshots"

if [[ ! -x "$tool" ]]; then
    echo "no $tool: build the target tarn-standalone-screenshots first" >&2
    exit 1
fi

export JACK_DEFAULT_SERVER="tarn-screenshots-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 -C 2 -P 2 >/dev/null 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null || true' EXIT

# The server takes a moment to answer.
for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done

xvfb-run -a -s "-screen 0 3000x1300x24" "$tool" "$output_dir"
