#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, skipping those already installed.
# Usage: scripts/install-deps.sh [test]   ("test" adds what the test suite needs)
set -euo pipefail

packages=(juce-modules-source cmake g++ make ninja-build pkg-config libflac-dev libvorbis-dev libogg-dev
          fonts-dejavu-core)
if [[ "${1:-}" == "test" ]]; then
    packages+=(libgtest-dev libgmock-dev clang-format xvfb xauth)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if (( ${#missing[@]} > 0 )); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
