#!/usr/bin/env bash
# Installs the plug-ins, the standalone headphone monitor and tarn-render where Linux hosts and shells find them,
# or removes them again.
#
#   scripts/install.sh                  the user's folders: ~/.vst3, ~/.lv2, ~/.local/bin,
#                                       ~/.local/share/doc/tarn-processor
#   scripts/install.sh --prefix /usr   (as root) /usr/lib/vst3, /usr/lib/lv2, /usr/bin, /usr/share/doc/tarn-processor
#   scripts/install.sh --uninstall [--prefix DIR]   removes what an install with the same prefix put there
#
# In the source tree it installs the Debian packages the build needs, builds Release (build/release) and runs
# `cmake --install`. The release archive carries this script as install.sh: there it copies the archive's files.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
prefix=""
uninstall=false
while (( $# > 0 )); do
    case "$1" in
        --prefix) prefix="${2:?--prefix needs a folder}"; shift 2 ;;
        --prefix=*) prefix="${1#--prefix=}"; shift ;;
        --uninstall) uninstall=true; shift ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done

# The folders, as cmake/InstallProducts.cmake chooses them.
if [[ -z "$prefix" ]]; then
    : "${HOME:?HOME is not set: say where to install with --prefix}"
    vst3_dir="$HOME/.vst3"; lv2_dir="$HOME/.lv2"; bin_dir="$HOME/.local/bin"
    doc_dir="$HOME/.local/share/doc/tarn-processor"
else
    prefix="$(realpath -m "$prefix")"
    vst3_dir="$prefix/lib/vst3"; lv2_dir="$prefix/lib/lv2"; bin_dir="$prefix/bin"
    doc_dir="$prefix/share/doc/tarn-processor"
fi

products=("$vst3_dir/Tarn Processor Lite.vst3" "$vst3_dir/Tarn Processor.vst3"
          "$lv2_dir/Tarn Processor Lite.lv2" "$lv2_dir/Tarn Processor.lv2"
          "$bin_dir/tarn-render" "$bin_dir/tarn-processor-standalone" "$doc_dir")

if $uninstall; then
    removed=0
    for product in "${products[@]}"; do
        if [[ -e "$product" ]]; then
            rm -rf "$product"
            echo "Removed $product"
            removed=$((removed + 1))
        fi
    done
    (( removed > 0 )) || echo "Nothing of Tarn Processor was installed there."
    exit 0
fi

if [[ -d "$here/lib/vst3" ]]; then
    # An unpacked release archive: bin/, lib/vst3, lib/lv2 and share/doc/tarn-processor beside this script.
    copy_into() {
        local source="$1" folder="$2"
        [[ -e "$source" ]] || return 0
        mkdir -p "$folder"
        rm -rf "${folder:?}/$(basename "$source")"
        cp -R "$source" "$folder/"
        echo "Installed $folder/$(basename "$source")"
    }
    for bundle in "$here"/lib/vst3/*.vst3; do copy_into "$bundle" "$vst3_dir"; done
    for bundle in "$here"/lib/lv2/*.lv2; do copy_into "$bundle" "$lv2_dir"; done
    for program in "$here"/bin/*; do copy_into "$program" "$bin_dir"; done
    mkdir -p "$doc_dir"
    cp -R "$here/share/doc/tarn-processor/." "$doc_dir/"
    echo "Installed $doc_dir"
else
    cd "$here/.."
    source scripts/common.sh
    scripts/install-deps.sh

    build_release "the plug-ins, the standalone monitor and tarn-render (about 8 minutes the first time)" TarnProducts
    step "Installing"
    args=(--install build/release)
    [[ -n "$prefix" ]] && args+=(--prefix "$prefix")
    log="$TARN_LOG_DIR/install.log"
    cmake "${args[@]}" > "$log" 2>&1 || fail_with_log "$log"
    grep -E "^-- (Installing|Up-to-date|Not built)" "$log" | grep -vE "/Contents|\.lv2/" \
        | sed 's/^-- /    /'
fi

echo
echo "VST3 plug-ins in $vst3_dir, LV2 in $lv2_dir; tarn-render and tarn-processor-standalone in $bin_dir"
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "($bin_dir is not on your PATH: add it, or call the programs with their full path.)" ;;
esac
echo "The user guide: $doc_dir/user-guide.html. To remove everything again: $0 --uninstall${prefix:+ --prefix $prefix}"
