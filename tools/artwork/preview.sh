#!/usr/bin/env bash
# Renders preview scenes of the editor (not shipped) into /tmp/tarn-artwork-preview
# (or the directory given as the first argument), from the pictures that
# tools/artwork/render.sh wrote to resources/ui/:
#
#     tools/artwork/preview.sh [OUT_DIR]
#
# Scenes: dark and light skins at full size (1652 x 1078) and at the size the
# editor opens with (826 x 539), with the stereo and LFE icons, all 22.2 icons,
# a 7.1.4 layout, the LFE2ch layout, the thumb at 0 dB, meter bars, the about
# panel, and contact sheets of all speaker icons.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-/tmp/tarn-artwork-preview}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$here/fontenv.sh"
mkdir -p "$out"
python3 "$here/preview.py" "$work/svg"
for svg in "$work"/svg/*.svg; do
    name="$(basename "$svg" .svg)"
    rsvg-convert --format=png --output="$out/$name.png" "$svg"
done
echo "preview.sh: scenes in $out"
