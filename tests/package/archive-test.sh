#!/usr/bin/env bash
# Checks a release archive as a user meets it: unpacked into a temporary folder, its tarn-render renders a file
# through the bundles packed beside it (with a home folder that holds no plug-ins), its install.sh installs into
# a temporary home folder, the installed bundles pass both VST3 validators (where they are available) and
# install.sh --uninstall removes everything again. Usage: archive-test.sh ARCHIVE
set -euo pipefail

archive="$(realpath "$1")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/tarn-archive-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

tar -xzf "$archive" -C "$work"
root="$work/$(basename "$archive" .tar.gz)"
[[ -d "$root" ]] || fail "the archive does not hold the folder $(basename "$root")"

for path in install.sh bin/tarn-render bin/tarn-processor-standalone \
    "lib/vst3/Tarn Processor Lite.vst3/Contents/x86_64-linux/Tarn Processor Lite.so" \
    "lib/vst3/Tarn Processor.vst3/Contents/x86_64-linux/Tarn Processor.so" \
    "lib/vst3/Tarn Processor.vst3/Contents/Resources/user-guide.html" \
    "lib/lv2/Tarn Processor Lite.lv2/manifest.ttl" "lib/lv2/Tarn Processor.lv2/manifest.ttl" \
    share/doc/tarn-processor/user-guide.html share/doc/tarn-processor/README.md share/doc/tarn-processor/LICENSE \
    share/doc/tarn-processor/credits/impulse-responses.md share/doc/tarn-processor/credits/artwork-and-fonts.md \
    share/doc/tarn-processor/credits/LICENSE-Roboto.txt; do
    [[ -e "$root/$path" ]] || fail "not in the archive: $path"
done
if find "$root" -name '*.so' -o -type f -perm -u+x | xargs -r file | grep -q "not stripped"; then
    fail "the archive holds unstripped programs"
fi

# The packed tarn-render finds the packed bundles (there are none in this home folder).
home="$work/home"
mkdir -p "$home"
input="$source_dir/resources/impulse-responses/L30.wav"
HOME="$home" "$root/bin/tarn-render" "$input" "$work/rendered.wav" > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the packed tarn-render"; }
grep -q 'by Tarn Processor Lite' "$work/render.log" || { cat "$work/render.log"; fail "unexpected render report"; }
(( $(stat -c %s "$work/rendered.wav") > 10000 )) || fail "the rendered file is empty"
echo "packed tarn-render: $(head -n 1 "$work/render.log")"

# install.sh from the unpacked archive, into the home folder, and out again.
HOME="$home" bash "$root/install.sh" > "$work/install.log" || { cat "$work/install.log"; fail "install.sh"; }
for path in "$home/.vst3/Tarn Processor Lite.vst3" "$home/.vst3/Tarn Processor.vst3" "$home/.lv2/Tarn Processor.lv2" \
    "$home/.local/bin/tarn-render" "$home/.local/share/doc/tarn-processor/user-guide.html"; do
    [[ -e "$path" ]] || fail "not installed: $path"
done

if [[ -z "${TARN_SKIP_VALIDATORS:-}" ]]; then
    bash "$source_dir/scripts/validate.sh" "$home/.vst3/Tarn Processor Lite.vst3" "$home/.vst3/Tarn Processor.vst3"
fi

HOME="$home" bash "$root/install.sh" --uninstall > "$work/uninstall.log"
left="$(find "$home/.vst3" "$home/.lv2" "$home/.local" -mindepth 1 -not -type d 2>/dev/null | head -n 5)"
[[ -z "$left" ]] || fail "left behind after --uninstall: $left"

echo "the archive unpacks, renders, installs, validates and uninstalls"
