#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, skipping those already installed.
# Usage: scripts/install-deps.sh [--list] [test|bench]   ("test" adds what the test suite and the validators need,
#        "bench" what the benchmarks need; "--list" prints the package names instead of installing them)
set -euo pipefail

list_only=false
if [[ "${1:-}" == "--list" ]]; then
    list_only=true
    shift
fi

packages=(juce-modules-source cmake g++ make ninja-build pkg-config libflac-dev libvorbis-dev libogg-dev
          libfftw3-dev libsoxr-dev libmysofa-dev libjack-jackd2-dev libasound2-dev python3 python3-markdown fonts-dejavu-core)
if [[ "${1:-}" == "test" ]]; then
    packages+=(libgtest-dev libgmock-dev libhdf5-dev clang-format xvfb xauth jackd2 jalv black flake8)
fi
if [[ "${1:-}" == "bench" ]]; then
    packages+=(libbenchmark-dev libzita-convolver-dev)
fi

if $list_only; then
    echo "${packages[*]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if (( ${#missing[@]} > 0 )); then
    echo "==> Installing ${missing[*]} (a few minutes the first time)"
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    log="$(mktemp /tmp/tarn-apt-XXXXXX.log)"
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
               --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
        echo "    apt-get failed; the last lines of $log:" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
    rm -f "$log"
fi
