#!/usr/bin/env bash
# Regenerates every editor picture under resources/ui/ from the sources in
# tools/artwork/, byte for byte:
#
#     tools/artwork/render.sh
#
# Needs: python3, rsvg-convert (Debian librsvg2-bin) and the Roboto fonts of
# Debian fonts-roboto-unhinted.  Text is rendered with a private fontconfig
# setup that sees only those fonts, with fixed anti-aliasing and no hinting,
# so the result does not depend on the other fonts or settings of the machine.
# It also copies Roboto Medium to resources/ui/RobotoMedium.ttf.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/resources/ui"
roboto_medium=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf

for tool in python3 rsvg-convert; do
    command -v "$tool" >/dev/null || { echo "render.sh: $tool is missing (apt-get install librsvg2-bin python3)" >&2; exit 1; }
done
[ -f "$roboto_medium" ] || { echo "render.sh: $roboto_medium is missing (apt-get install fonts-roboto-unhinted)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

. "$here/fontenv.sh"

python3 "$here/make_artwork.py" "$work/svg"

mkdir -p "$out/speakers/active" "$out/speakers/inactive"
count=0
while IFS=$'\t' read -r svg png width height; do
    rsvg-convert --format=png --width="$width" --height="$height" \
        --output="$out/$png" "$work/svg/$svg"
    count=$((count + 1))
done < "$work/svg/manifest.txt"

cp "$roboto_medium" "$out/RobotoMedium.ttf"
echo "render.sh: wrote $count pictures and RobotoMedium.ttf to $out"
