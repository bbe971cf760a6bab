#!/usr/bin/env bash
# Installs a build's products into a temporary home folder and a temporary prefix as a user would
# (cmake --install, then scripts/install.sh --uninstall), and checks where everything went and that the
# uninstall leaves nothing behind. Usage: install-test.sh BUILD_DIR
set -euo pipefail

build="$(realpath "$1")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/tarn-install-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
expect_present() { for path in "$@"; do [[ -e "$path" ]] || fail "missing after install: $path"; done; }
expect_absent() { for path in "$@"; do [[ ! -e "$path" ]] || fail "left behind: $path"; done; }

products() {
    local vst3="$1" lv2="$2" bin="$3" doc="$4"
    echo "$vst3/Tarn Processor Lite.vst3/Contents/x86_64-linux/Tarn Processor Lite.so"
    echo "$vst3/Tarn Processor Lite.vst3/Contents/Resources/user-guide.html"
    echo "$vst3/Tarn Processor.vst3/Contents/x86_64-linux/Tarn Processor.so"
    echo "$lv2/Tarn Processor Lite.lv2/manifest.ttl"
    echo "$lv2/Tarn Processor.lv2/manifest.ttl"
    echo "$bin/tarn-render"
    echo "$bin/tarn-processor-standalone"
    echo "$doc/user-guide.html"
    echo "$doc/LICENSE"
    echo "$doc/credits/impulse-responses.md"
}

# The user's folders, without a prefix.
home="$work/home"
mkdir -p "$home"
HOME="$home" cmake --install "$build" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
mapfile -t installed < <(products "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.local/share/doc/tarn-processor")
expect_present "${installed[@]}"
[[ -x "$home/.local/bin/tarn-render" ]] || fail "tarn-render is not executable"

# Installed over an older install, a bundle holds no file of the old one.
touch "$home/.vst3/Tarn Processor.vst3/Contents/stale-file"
HOME="$home" cmake --install "$build" > "$work/install.log" 2>&1 || fail "second cmake --install"
expect_absent "$home/.vst3/Tarn Processor.vst3/Contents/stale-file"

HOME="$home" bash "$source_dir/scripts/install.sh" --uninstall > "$work/uninstall.log"
expect_absent "${installed[@]}" "$home/.vst3/Tarn Processor Lite.vst3" "$home/.lv2/Tarn Processor.lv2" \
    "$home/.local/share/doc/tarn-processor"

# A prefix, as root installs for every user (DESTDIR-free: the prefix is the temporary folder).
prefix="$work/usr"
HOME="$home" cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || fail "cmake --install --prefix"
mapfile -t installed < <(products "$prefix/lib/vst3" "$prefix/lib/lv2" "$prefix/bin" "$prefix/share/doc/tarn-processor")
expect_present "${installed[@]}"
[[ -z "$(find "$home" -mindepth 1 -not -type d)" ]] || fail "a prefix install wrote into the home folder"
HOME="$home" bash "$source_dir/scripts/install.sh" --uninstall --prefix "$prefix" > "$work/uninstall.log"
expect_absent "${installed[@]}"

echo "installed into a home folder and a prefix, and removed again"
