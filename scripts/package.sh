#!/usr/bin/env bash
# Builds Release and writes the release archive dist/tarn-processor-<version>-linux-x86_64.tar.gz: both editions'
# VST3 and LV2 bundles, the standalone headphone monitor, tarn-render, install.sh, the user guide, the README, the
# licence and the credits of the data and artwork. The same commit gives the same bytes: the build records no
# date or folder, and the archive's entries are sorted, owned by root and dated at the commit.
# Usage: scripts/package.sh [--skip-build]   (--skip-build packs what build/release already holds)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

skip_build=false
[[ "${1:-}" == "--skip-build" ]] && skip_build=true

if ! $skip_build; then
    scripts/install-deps.sh
    build_release "the plug-ins, the standalone monitor and tarn-render (about 8 minutes the first time)" TarnProducts
fi

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)"
name="tarn-processor-${version}-linux-x86_64"
stage="build/package/$name"
archive="dist/$name.tar.gz"

# The archive's date: the commit's, else SOURCE_DATE_EPOCH, else the epoch.
epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}"

step "Staging $name"
rm -rf "build/package"
run_logged package-install cmake --install build/release --prefix "$(pwd)/$stage" --strip
cp scripts/install.sh "$stage/install.sh"
chmod 755 "$stage/install.sh"
# The same permissions whatever the umask.
chmod -R u+rwX,go+rX,go-w "$stage"

step "Writing $archive"
mkdir -p dist
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -C build/package -cf - "$name" | gzip -n -9 > "$archive.tmp"
mv "$archive.tmp" "$archive"

echo
echo "Release archive: $(pwd)/$archive ($(du -h "$archive" | cut -f1), sha256 $(sha256sum "$archive" | cut -c1-16)...)"
# What it holds, to the bundles.
tar -tzf "$archive" | sed -E 's#^([^/]+/)(lib/[^/]+/[^/]+/|bin/[^/]+|[^/]+$|share/doc/[^/]+/[^/]+).*#    \1\2#;t;d' | sort -u
