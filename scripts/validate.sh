#!/usr/bin/env bash
# Runs the two reference VST3 validators on plug-in bundles: Steinberg's SDK validator (validator -e, the
# extensive set) and pluginval at strictness 10 (under xvfb-run: it opens the editor).
#   scripts/validate.sh BUNDLE...   validates those bundles
#   scripts/validate.sh --release   builds both editions' Release bundles first and validates them
# The validators are looked for in $TARN_VALIDATORS, else ../shared/validators/bin beside the repository;
# where they are missing, this says so and succeeds (or fails, when TARN_REQUIRE_VALIDATORS is set, as in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

validators="${TARN_VALIDATORS:-$(cd .. && pwd)/shared/validators/bin}"

if [[ "${1:-}" == "--release" ]]; then
    build_release "the Release bundles" TarnProcessorLite_VST3 TarnProcessor_VST3
    set -- "build/release/TarnProcessorLite_artefacts/Release/VST3/Tarn Processor Lite.vst3" \
        "build/release/TarnProcessor_artefacts/Release/VST3/Tarn Processor.vst3"
fi

if [[ ! -x "$validators/validator" || ! -x "$validators/pluginval" ]]; then
    if [[ -n "${TARN_REQUIRE_VALIDATORS:-}" ]]; then
        echo "==> The VST3 validators are required but not found in $validators" >&2
        exit 1
    fi
    echo "==> The VST3 validators were skipped: none found in $validators (set TARN_VALIDATORS to their folder)"
    exit 0
fi

status=0
for bundle in "$@"; do
    name="$(basename "$bundle" .vst3)"
    step "Validating $bundle"

    log="$TARN_LOG_DIR/validator-${name// /-}.log"
    if "$validators/validator" -e "$bundle" > "$log" 2>&1; then
        echo "    validator -e: $(grep -E '^Result:' "$log" | tail -n 1)"
    else
        echo "    validator -e FAILED: $(grep -E '^Result:' "$log" | tail -n 1); see $log" >&2
        grep -E "Failed|failed" "$log" | head -n 20 >&2
        status=1
    fi

    log="$TARN_LOG_DIR/pluginval-${name// /-}.log"
    if xvfb-run -a "$validators/pluginval" --strictness-level 10 --validate "$bundle" > "$log" 2>&1; then
        echo "    pluginval --strictness-level 10: $(tail -n 1 "$log")"
    else
        echo "    pluginval --strictness-level 10 FAILED; see $log" >&2
        grep -E "!!!|FAILED" "$log" | head -n 20 >&2
        status=1
    fi
done

exit $status
