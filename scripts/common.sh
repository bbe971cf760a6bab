# Helpers the scripts share: short step lines and a compact build progress, with every tool's full output in a
# log file that is shown only when something fails. Source it; do not run it.

# Where the logs go.
TARN_LOG_DIR="${TARN_LOG_DIR:-build/logs}"
mkdir -p "$TARN_LOG_DIR"

step() {
    echo "==> $*"
}

# Shows the end of a log after a failure and stops the script.
fail_with_log() {
    local log="$1"
    echo "    failed; the last lines of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
}

# run_logged NAME COMMAND...: runs the command with its output in $TARN_LOG_DIR/NAME.log.
run_logged() {
    local log="$TARN_LOG_DIR/$1.log"
    shift
    "$@" > "$log" 2>&1 || fail_with_log "$log"
}

# build_with_progress NAME BUILD_DIR [TARGET...]: builds with CMake, printing the progress in tenths
# (the compiler's own messages, if any, are in the log; on failure the errors are shown).
build_with_progress() {
    local log="$TARN_LOG_DIR/$1.log"
    local dir="$2"
    shift 2
    local targets=()
    (( $# > 0 )) && targets=(--target "$@")

    set +e
    cmake --build "$dir" "${targets[@]}" 2>&1 | tee "$log" | awk '
        /^\[[0-9]+\/[0-9]+\]/ {
            split(substr($1, 2, length($1) - 2), n, "/")
            tenth = int(10 * n[1] / n[2])
            if (tenth > shown) { shown = tenth; printf "    %d%%\n", 10 * tenth; fflush() }
        }'
    local status=${PIPESTATUS[0]}
    set -e

    if (( status != 0 )); then
        echo "    build failed; the errors from $log:" >&2
        grep -E "error|FAILED|undefined reference" "$log" | head -n 40 >&2
        exit 1
    fi

    if grep -q "warning:" "$log"; then
        echo "    the compiler warned; see $log"
    fi
}

# build_release WHAT [TARGET...]: configures the Release build (build/release, no tests) and builds the targets
# (everything when none are named), saying WHAT it builds.
build_release() {
    local what="$1"
    shift
    step "Configuring the Release build (build/release)"
    run_logged configure-release cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTARN_BUILD_TESTS=OFF
    step "Building $what"
    build_with_progress build-release build/release "$@"
}
