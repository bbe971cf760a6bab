#!/usr/bin/env python3
"""Turns the benchmarks' JSON output into the tables of docs/performance.md.

    build/release/bin/tarn_benchmarks --benchmark_format=json --benchmark_out=/tmp/tarn-bench.json
    python3 benchmarks/report.py /tmp/tarn-bench.json > /tmp/tables.md
"""
import json
import sys

RATES = [44100, 48000, 96000, 192000]


def main():
    data = json.load(open(sys.argv[1]))
    processor, binaural, fft, other = [], [], [], []

    for b in data["benchmarks"]:
        name = b["name"]
        if name.startswith("Processor/"):
            parts = dict(p.split(":") for p in name.split("/")[2:5])
            processor.append((b["label"], RATES[int(parts["rate"])], int(parts["block"]), b))
        elif name.startswith("BinauralProcessor/"):
            binaural.append(b)
        elif name.startswith("fftPair/"):
            fft.append(b)
        else:
            other.append(b)

    print("### The whole processor, per offered layout, rate and block size\n")
    print("| layout | rate (Hz) | block | real-time factor | median block (µs) | 99.9th pct. block (µs) | worst (µs) | period (µs) | p99.9 / period |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for label, rate, block, b in processor:
        print("| %s | %d | %d | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f |" % (
            label, rate, block, b["rtf"], b["p50_us"], b["p999_us"], b["max_us"], b["period_us"], b["p999_us"] / b["period_us"]))

    print("\n### The binaural processor alone, every catalogue layout, 48 kHz / 128\n")
    print("| layout | speakers | real-time factor | median block (µs) | 99.9th pct. block (µs) |")
    print("|---|---:|---:|---:|---:|")
    for b in binaural:
        print("| %s | %d | %.2f | %.1f | %.1f |" % (b["label"].rsplit(" (", 1)[0], b["speakers"], b["rtf"], b["p50_us"], b["p999_us"]))

    if fft:
        print("\n### JUCE's FFT: one forward and one inverse real transform\n")
        print("| points | time (µs) |")
        print("|---:|---:|")
        for b in fft:
            print("| %d | %.1f |" % (b["points"], b["cpu_time"]))

    print("\n### Rebuilding a chain and creating an instance\n")
    for b in other:
        counters = {k: v for k, v in b.items() if k.endswith("_ms") or k.endswith("_MiB_rendering")}
        print("- `%s`: %s" % (b["name"].split("/")[0], ", ".join("%s %.2f" % (k, v) for k, v in sorted(counters.items()))))


if __name__ == "__main__":
    main()
