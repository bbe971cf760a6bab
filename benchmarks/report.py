#!/usr/bin/env python3
"""Turns the benchmarks' JSON output into the tables of docs/performance.md.

    build/bench/bin/tarn_benchmarks --benchmark_out=/tmp/tarn-bench-1.json --benchmark_out_format=json
    build/bench/bin/tarn_benchmarks --benchmark_out=/tmp/tarn-bench-2.json --benchmark_out_format=json
    python3 benchmarks/report.py /tmp/tarn-bench-1.json /tmp/tarn-bench-2.json > /tmp/tables.md

The first file is the run the tables show. With more files, the real-time factors, the p99.9 / period and the
ratios to zita-convolver show every run's value ("a / b", first run first), the targets say in how many runs
they were met, and a paragraph gives the spread of the real-time factors between the runs.
"""
import json
import statistics
import sys
import textwrap

TIMED_FAMILIES = (
    "processor/lite",
    "binaural",
    "processor/full",
    "processor/announced",
    "engine/rateBlock",
    "engine/inputs",
    "engine/fixedPlan",
)


def parse_name(name):
    """'processor/lite/layout:0/rate:48000/block:512/iterations:1' -> ('processor/lite', {'layout': 0, ...})"""
    family, args = [], {}
    for part in name.split("/"):
        if ":" in part:
            key, value = part.split(":", 1)
            args[key] = int(value) if value.lstrip("-").isdigit() else value
        else:
            family.append(part)
    args.pop("iterations", None)
    return "/".join(family), args


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        family, args = parse_name(b["name"])
        if b.get("error_occurred"):
            print("<!-- %s: %s -->" % (b["name"], b.get("error_message", "error")), file=sys.stderr)
            continue
        runs[(family, tuple(sorted(args.items())))] = dict(b, args=args, family=family)
    return data.get("context", {}), runs


def paragraph(text, bullet=False):
    """Text wrapped at 120 columns, as the docs are; a bullet's continuation lines indented under its text."""
    return textwrap.fill(
        text, width=120, subsequent_indent="  " if bullet else "", break_long_words=False, break_on_hyphens=False
    )


def fmt(value, digits=1):
    if value is None:
        return "–"
    return "%.*f" % (digits, value)


def rtf_digits(value):
    return 0 if value >= 100 else 1


class Report:
    def __init__(self, paths):
        loaded = [load(p) for p in paths]
        self.context = loaded[0][0]
        self.runs = [runs for _, runs in loaded]
        self.first = self.runs[0]

    # -- lookups ---------------------------------------------------------------------------------------------

    def rows(self, family):
        return [b for key, b in self.first.items() if key[0] == family]

    @staticmethod
    def key(b):
        return (b["family"], tuple(sorted(b["args"].items())))

    def values(self, b, counter):
        """Every run's value of a counter for the benchmark b, first run first."""
        return [run[self.key(b)][counter] for run in self.runs if self.key(b) in run and counter in run[self.key(b)]]

    def across(self, b, counter, digits=1, scale=1.0):
        values = self.values(b, counter)
        return " / ".join(fmt(v * scale, digits) for v in values) or "–"

    @staticmethod
    def layout(b):
        return b.get("label", "").split(" | ")[0]

    @staticmethod
    def plan(b):
        return b.get("label", "").split(" | ")[-1]

    def find(self, family, layout=None, **args):
        return [
            b
            for b in self.rows(family)
            if (layout is None or self.layout(b) == layout) and all(b["args"].get(k) == v for k, v in args.items())
        ]

    # -- output ----------------------------------------------------------------------------------------------

    @staticmethod
    def table(header, rows):
        print("| " + " | ".join(h for h, _ in header) + " |")
        print("|" + "|".join("---:" if right else "---" for _, right in header) + "|")
        for row in rows:
            print("| " + " | ".join(str(c) for c in row) + " |")
        print()

    TIMING = [
        ("real-time factor", True),
        ("median block (µs)", True),
        ("p99.9 block (µs)", True),
        ("worst (µs)", True),
        ("period (µs)", True),
        ("p99.9 / period (%)", True),
    ]
    ZITA = [("zita RTF", True), ("ours / zita", True)]
    FLOOR = [("empty p50 / p99.9 (µs)", True)]

    def timing_columns(self, b):
        return [
            self.across(b, "rtf", rtf_digits(b["rtf"])),
            fmt(b["p50_us"]),
            fmt(b["p999_us"]),
            fmt(b["max_us"]),
            fmt(b["period_us"]),
            self.across(b, "p999_pct", 1),
        ]

    def zita_columns(self, b):
        if not b.get("zita_rtf"):
            return ["–", "–"]
        return [fmt(b["zita_rtf"], rtf_digits(b["zita_rtf"])), self.across(b, "ratio_to_zita", 2)]

    @staticmethod
    def floor_columns(b):
        return ["%s / %s" % (fmt(b["empty_p50_us"], 1), fmt(b["empty_p999_us"], 1))]

    # -- sections --------------------------------------------------------------------------------------------

    def machine(self):
        c = self.context
        print(
            "<!-- run of %s, %s CPUs at %s MHz, host %s -->\n"
            % (c.get("date", "?"), c.get("num_cpus", "?"), c.get("mhz_per_cpu", "?"), c.get("host_name", "?"))
        )

    def targets(self):
        n = len(self.runs)

        def verdict(values, ok):
            met = sum(1 for v in values if ok(v))
            if not values:
                return "not measured"
            if met == len(values):
                return "met" if n == 1 else "met in every run"
            return "**not met** (%d of %d runs)" % (len(values) - met, len(values)) if n > 1 else "**not met**"

        def per_run(family, counter, pick):
            """pick (value, benchmark) over every benchmark of the family in each run, as (value, name) pairs."""
            result = []
            for run in self.runs:
                candidates = [(b[counter], b) for key, b in run.items() if key[0] == family and counter in b]
                if candidates:
                    value, b = pick(candidates, key=lambda c: c[0])
                    result.append(
                        (
                            value,
                            "%s / %s" % (b["args"].get("rate"), b["args"].get("block"))
                            if family == "processor/lite"
                            else "%s, %s / %s" % (self.layout(b), b["args"].get("rate"), b["args"].get("block")),
                        )
                    )
            return result

        rows = []

        def single(what, goal, benchmarks, counter, ok, digits=1, unit=""):
            for b in benchmarks:
                values = self.values(b, counter)
                rows.append([what, goal, " / ".join(fmt(v, digits) + unit for v in values), verdict(values, ok)])

        def extreme(what, goal, family, counter, pick, ok, digits=1, unit=""):
            found = per_run(family, counter, pick)
            if found:
                values = [v for v, _ in found]
                shown = " / ".join("%s%s (%s)" % (fmt(v, digits), unit, name) for v, name in found)
                rows.append([what, goal, shown, verdict(values, ok)])

        single(
            "Stereo, whole processor, 48 kHz / 512: real-time factor",
            "≥ 400",
            self.find("processor/lite", rate=48000, block=512),
            "rtf",
            lambda v: v >= 400,
            0,
        )
        b192 = self.find("processor/lite", rate=192000, block=32)
        single("Stereo, whole processor, 192 kHz / 32: real-time factor", "≥ 25", b192, "rtf", lambda v: v >= 25)
        single(
            "Stereo, whole processor, 192 kHz / 32: p99.9 block / period",
            "≤ 35 %",
            b192,
            "p999_pct",
            lambda v: v <= 35.0,
            unit=" %",
        )
        extreme(
            "Stereo, whole processor, every rate and block: lowest real-time factor",
            "≥ 15",
            "processor/lite",
            "rtf",
            min,
            lambda v: v >= 15,
        )
        extreme(
            "Stereo, whole processor, every rate and block: highest p99.9 block / period",
            "≤ 50 %",
            "processor/lite",
            "p999_pct",
            max,
            lambda v: v <= 50.0,
            unit=" %",
        )
        single(
            "22.2ch, binaural processor, 48 kHz / 128: real-time factor",
            "≥ 30",
            self.find("binaural", layout="22.2ch"),
            "rtf",
            lambda v: v >= 30,
        )
        single(
            "22.2ch, full edition, 48 kHz / 128: real-time factor",
            "≥ 25",
            self.find("processor/full", layout="22.2ch", rate=48000, block=128),
            "rtf",
            lambda v: v >= 25,
        )
        single(
            "7.1.4ch (Tp 30°), full edition, 48 kHz / 128: real-time factor",
            "≥ 50",
            self.find("processor/full", layout="7.1.4ch (Tp 30°)", rate=48000, block=128),
            "rtf",
            lambda v: v >= 50,
        )
        extreme(
            "full edition, every listed case: highest p99.9 block / period",
            "≤ 50 %",
            "processor/full",
            "p999_pct",
            max,
            lambda v: v <= 50.0,
            unit=" %",
        )
        extreme(
            "Stereo and 22.2ch prepared for 8192 samples, called with 32 to 8192: highest p99.9 callback / period",
            "≤ 50 %",
            "processor/announced",
            "p999_pct",
            lambda candidates, key: max((c for c in candidates if c[1]["args"]["block"] >= 32), key=key),
            lambda v: v <= 50.0,
            unit=" %",
        )
        single(
            "22.2ch, full edition, 48 kHz / 128, 6 of 24 channels carrying signal: CPU time over all 24",
            "≤ 40 %",
            self.find("processor/partial", layout="22.2ch"),
            "cost_ratio",
            lambda v: v <= 0.40,
            2,
        )
        single(
            "7.1.4ch (Tp 30°), full edition, 48 kHz / 128, one loudspeaker soloed: CPU time over the full render",
            "≤ 25 %",
            self.find("processor/partial", layout="7.1.4ch (Tp 30°)"),
            "cost_ratio",
            lambda v: v <= 0.25,
            2,
        )
        single(
            "Stereo chain build from cached responses, 48 kHz / 512 (ms)",
            "a few",
            self.find("build/warm", layout="Stereo", rate=48000, block=512),
            "warm_ms",
            lambda v: v <= 5.0,
            2,
        )
        if rows:
            print("### Targets\n")
            self.table([("target", False), ("goal", False), ("measured (every run)", True), ("", False)], rows)

    def spread(self):
        if len(self.runs) < 2:
            return
        diffs = []
        for family in TIMED_FAMILIES:
            for b in self.rows(family):
                values = self.values(b, "rtf")
                if len(values) >= 2:
                    diffs.append((100.0 * (max(values) - min(values)) / min(values), b))
        if not diffs:
            return
        diffs.sort(key=lambda d: d[0])
        worst, wb = diffs[-1]
        print(
            paragraph(
                "Spread of the real-time factors between the %d runs (highest over lowest, per "
                "configuration): median %.1f %%, 90th percentile %.1f %%, largest %.1f %% (%s %s)."
                % (
                    len(self.runs),
                    statistics.median(d for d, _ in diffs),
                    diffs[int(0.9 * (len(diffs) - 1))][0],
                    worst,
                    wb["family"],
                    ", ".join("%s %s" % kv for kv in wb["args"].items()),
                )
            )
            + "\n"
        )

    def processor_lite(self):
        rows = self.rows("processor/lite")
        if not rows:
            return
        rows.sort(key=lambda b: (b["args"]["rate"], b["args"]["block"]))
        print('### The whole processor, "Stereo" (Lite edition), per rate and block size\n')
        self.table(
            [("rate (Hz)", True), ("block", True)] + self.TIMING + self.ZITA + self.FLOOR + [("plan", False)],
            [
                [b["args"]["rate"], b["args"]["block"]]
                + self.timing_columns(b)
                + self.zita_columns(b)
                + self.floor_columns(b)
                + [self.plan(b)]
                for b in rows
            ],
        )

    def binaural(self):
        rows = self.rows("binaural")
        if not rows:
            return
        rows.sort(key=lambda b: (b["speakers"], b["args"]["layout"]))
        print("### The binaural processor alone, every catalogue layout, 48 kHz / 128\n")
        self.table(
            [("ID", True), ("layout", False), ("speakers", True)]
            + self.TIMING
            + self.ZITA
            + [("engine (MiB)", True), ("plan", False)],
            [
                [b["args"]["layout"], self.layout(b), int(b["speakers"])]
                + self.timing_columns(b)
                + self.zita_columns(b)
                + [fmt(b["engine_MiB"], 2), self.plan(b)]
                for b in rows
            ],
        )

        def fit(points):
            n = len(points)
            if n < 2:
                return None
            mx = sum(x for x, _ in points) / n
            my = sum(y for _, y in points) / n
            sxx = sum((x - mx) ** 2 for x, _ in points)
            if sxx == 0:
                return None
            slope = sum((x - mx) * (y - my) for x, y in points) / sxx
            return my - slope * mx, slope

        ours = fit([(b["speakers"], 100.0 / b["rtf"]) for b in rows])
        zita = fit([(b["speakers"], 100.0 / b["zita_rtf"]) for b in rows if b.get("zita_rtf")])
        if ours is not None:
            text = (
                "Cost against loudspeakers (least squares over the rows above, in %% of one core at 48 kHz / "
                "128): ours %.3f + %.3f per loudspeaker" % ours
            )
            if zita is not None:
                text += "; zita-convolver %.3f + %.3f per loudspeaker" % zita
            print(paragraph(text + ".") + "\n")

    def processor_full(self):
        rows = self.rows("processor/full")
        if not rows:
            return
        rows.sort(key=lambda b: (b["speakers"], b["args"]["rate"], b["args"]["block"]))
        print("### The whole processor of the full edition, on the layout's bus\n")
        self.table(
            [("layout", False), ("channels", True), ("rate (Hz)", True), ("block", True)]
            + self.TIMING
            + self.ZITA
            + self.FLOOR
            + [("engine (MiB)", True), ("plan", False)],
            [
                [self.layout(b), int(b["channels"]), b["args"]["rate"], b["args"]["block"]]
                + self.timing_columns(b)
                + self.zita_columns(b)
                + self.floor_columns(b)
                + [fmt(b["engine_MiB"], 2), self.plan(b)]
                for b in rows
            ],
        )

    def announced(self):
        rows = self.rows("processor/announced")
        if not rows:
            return
        rows.sort(key=lambda b: (b["speakers"], b["args"]["rate"], b["args"]["block"]))
        print("### The whole processor prepared for %d samples, called with fewer\n" % rows[0]["args"]["announced"])
        self.table(
            [("layout", False), ("rate (Hz)", True), ("called with", True)]
            + self.TIMING
            + [("worst / period (%)", True), ("counted work, heaviest / period (%)", True)]
            + [("empty p50 / p99.9 / worst (µs)", True), ("plan", False)]
            + [],
            [
                [self.layout(b), b["args"]["rate"], b["args"]["block"]]
                + self.timing_columns(b)
                + [self.across(b, "worst_pct", 1), fmt(b["work_max_pct"], 1)]
                + [
                    "%s / %s / %s" % (fmt(b["empty_p50_us"], 1), fmt(b["empty_p999_us"], 1), fmt(b["empty_max_us"], 1)),
                    self.plan(b),
                ]
                for b in rows
            ],
        )

    def partial(self):
        rows = self.rows("processor/partial")
        if not rows:
            return
        rows.sort(key=lambda b: b["speakers"])
        print("### Silent feeds: the full edition with some loudspeakers carrying signal, against all of them\n")
        self.table(
            [
                ("layout", False),
                ("rate (Hz)", True),
                ("block", True),
                ("carrying signal", False),
                ("RTF, all", True),
                ("RTF, partial", True),
                ("CPU, partial / all (%)", True),
                ("plan", False),
            ],
            [
                [
                    self.layout(b),
                    b["args"]["rate"],
                    b["args"]["block"],
                    (
                        "%d of %d channels" % (b["args"]["carrying"], b["speakers"])
                        if b["args"]["carrying"]
                        else "one loudspeaker soloed"
                    ),
                    self.across(b, "rtf_full", 1),
                    self.across(b, "rtf_partial", 1),
                    self.across(b, "cost_ratio", 1, 100.0),
                    self.plan(b),
                ]
                for b in rows
            ],
        )

    def engine(self):
        for family, title in (
            ("engine/rateBlock", "rate and block size, 2 inputs"),
            ("engine/inputs", "number of inputs, 48 kHz / 128"),
            ("engine/fixedPlan", "fixed plans, 48 kHz / 128"),
        ):
            rows = self.rows(family)
            if not rows:
                continue
            print("### The engine alone on synthetic responses: %s\n" % title)
            self.table(
                [("rate (Hz)", True), ("block", True), ("inputs", True)]
                + self.TIMING
                + self.ZITA
                + [("work max / mean", True), ("engine (MiB)", True), ("plan", False)],
                [
                    [b["args"]["rate"], b["args"]["block"], b["args"]["inputs"]]
                    + self.timing_columns(b)
                    + self.zita_columns(b)
                    + [fmt(b["work_max_over_mean"], 2), fmt(b["MiB"], 2), b["label"]]
                    for b in rows
                ],
            )

    def memory(self):
        lines = []
        for b in self.rows("memory/instance"):
            lines.append(
                '- One more instance rendering "Stereo" at 48 kHz / 512 (a first one exists): heap %s MiB '
                "(constructed %s MiB, prepared %s MiB), of which the engine %s MiB. Plan %s."
                % (
                    self.across(b, "instance_heap_MiB", 2),
                    fmt(b["constructed_MiB"], 3),
                    fmt(b["prepared_MiB"], 2),
                    fmt(b["engine_MiB"], 2),
                    self.plan(b),
                )
            )
        for b in self.rows("prepare/cold"):
            lines.append(
                '- The first instance of a process, prepared for "Stereo" at 48 kHz / 512: heap %s MiB, '
                "which includes what later instances share (the responses cached: %s KiB; the FFT plans; "
                "the shared application state)."
                % (self.across(b, "first_instance_heap_MiB", 2), fmt(b["first_instance_cache_KiB"], 0))
            )
        for b in self.rows("memory/responseCache"):
            lines.append(
                '- The response cache, fresh process: "Stereo" at 48 kHz %s KiB (decoded and resampled in '
                "%s ms); all %d responses of the catalogue at 48 kHz %s MiB (in %s ms)."
                % (
                    fmt(b["stereo_48k_KiB"], 0),
                    fmt(b["stereo_48k_ms"]),
                    int(b["all_responses"]),
                    fmt(b["all_48k_MiB"], 2),
                    fmt(b["all_48k_ms"], 0),
                )
            )
        for b in sorted(self.rows("processor/full"), key=lambda b: b["speakers"]):
            if b["args"]["block"] == 128 and b["args"]["rate"] == 48000:
                lines.append('- Engine of "%s" at 48 kHz / 128: %s MiB.' % (self.layout(b), fmt(b["engine_MiB"], 2)))
        if lines:
            print("### Memory\n")
            print("\n".join(paragraph(line, bullet=True) for line in lines) + "\n")

    def setup(self):
        rows = []
        for b in self.rows("build/warm"):
            rows.append(
                [
                    "chain build, responses cached",
                    self.layout(b),
                    b["args"]["rate"],
                    b["args"]["block"],
                    self.across(b, "warm_ms", 2),
                    fmt(b["warm_max_ms"], 2),
                    "median of 20; CPU %s ms" % fmt(b["warm_cpu_ms"], 2),
                ]
            )
        for b in self.rows("build/cold"):
            rows.append(
                [
                    "chain build, fresh process",
                    self.layout(b),
                    b["args"]["rate"],
                    b["args"]["block"],
                    self.across(b, "cold_ms", 1),
                    fmt(b["cold_max_ms"]),
                    "%d responses decoded and resampled, FFTs planned; a second build in that process %s ms"
                    % (round(b["responses_resampled"]), fmt(b["warm_in_same_process_ms"], 2)),
                ]
            )
        for b in self.rows("prepare/cold"):
            rows.append(
                [
                    "first prepareToPlay, fresh process",
                    "Stereo",
                    48000,
                    512,
                    self.across(b, "first_prepare_ms", 1),
                    "–",
                    "median of 5 processes",
                ]
            )
            rows.append(
                [
                    "prepareToPlay at a new rate, not cached",
                    "Stereo",
                    96000,
                    512,
                    self.across(b, "new_rate_uncached_ms", 1),
                    "–",
                    "after 48 kHz, fresh process",
                ]
            )
        for b in self.rows("prepare/warm"):
            rows.append(
                [
                    "prepareToPlay at a new rate, cached",
                    "Stereo",
                    "48000 ↔ 96000",
                    512,
                    self.across(b, "new_rate_cached_ms", 2),
                    fmt(b["new_rate_cached_max_ms"], 2),
                    "a chain built from the cache; median of 20",
                ]
            )
            rows.append(
                [
                    "prepareToPlay again at the same settings",
                    "Stereo",
                    "48000 ↔ 96000",
                    512,
                    self.across(b, "same_settings_ms", 3),
                    fmt(b["same_settings_max_ms"], 3),
                    "the running chain is kept; median of 20",
                ]
            )
        for b in self.rows("layoutChange"):
            rows.append(
                [
                    "layout change on a running processor, until the new chain plays",
                    "Stereo ↔ LFE2ch",
                    48000,
                    512,
                    self.across(b, "until_running_ms", 0),
                    fmt(b["until_running_max_ms"], 0),
                    "blocks at real-time pace; the 100 ms poll, the build, the 50 ms fade-out, the swap; "
                    "median of 6",
                ]
            )
        if rows:
            print("### Setup times (wall clock)\n")
            self.table(
                [
                    ("what", False),
                    ("layout", False),
                    ("rate (Hz)", True),
                    ("block", True),
                    ("median (ms)", True),
                    ("worst (ms)", True),
                    ("notes", False),
                ],
                rows,
            )

        rigour = self.rows("fftRigour")
        if rigour:
            print(
                "### FFTW_ESTIMATE (the default) against FFTW_MEASURE, the binaural processor in fresh processes "
                "(medians of 3 each)\n"
            )
            self.table(
                [
                    ("layout", False),
                    ("rate (Hz)", True),
                    ("block", True),
                    ("build, estimate (ms)", True),
                    ("build, measure (ms)", True),
                    ("RTF, estimate", True),
                    ("RTF, measure", True),
                    ("measure / estimate", True),
                ],
                [
                    [
                        self.layout(b),
                        b["args"]["rate"],
                        b["args"]["block"],
                        fmt(b["estimate_build_ms"]),
                        fmt(b["measure_build_ms"]),
                        self.across(b, "estimate_rtf", 0),
                        self.across(b, "measure_rtf", 0),
                        self.across(b, "measure_over_estimate", 2),
                    ]
                    for b in rigour
                ],
            )

    def floor(self):
        rows = []
        for b in self.rows("floor/emptyLoop"):
            rows.append(
                [
                    "timer around nothing, 200000 times in a row",
                    fmt(b["p50_us"], 2),
                    fmt(b["p99_us"], 2),
                    self.across(b, "p999_us", 1),
                    fmt(b["max_us"], 1),
                ]
            )
        interleaved = [b for family in TIMED_FAMILIES for b in self.rows(family) if "empty_p999_us" in b]
        if interleaved:
            p50 = [b["empty_p50_us"] for b in interleaved]
            p999 = [b["empty_p999_us"] for b in interleaved]
            worst = [b["empty_max_us"] for b in interleaved]
            rows.append(
                [
                    "timer around nothing after each timed block (%d configurations: median of their values, "
                    "lowest – highest)" % len(interleaved),
                    "%s (%s – %s)" % (fmt(statistics.median(p50), 2), fmt(min(p50), 2), fmt(max(p50), 2)),
                    "–",
                    "%s (%s – %s)" % (fmt(statistics.median(p999), 1), fmt(min(p999), 1), fmt(max(p999), 1)),
                    "%s (%s – %s)" % (fmt(statistics.median(worst), 1), fmt(min(worst), 1), fmt(max(worst), 1)),
                ]
            )
        if rows:
            print("### Noise floor of the block times\n")
            self.table(
                [("what", False), ("p50 (µs)", True), ("p99 (µs)", True), ("p99.9 (µs)", True), ("worst (µs)", True)],
                rows,
            )

    def fft_private(self):
        rows = sorted(self.rows("fftPrivate"), key=lambda b: b["points"])
        if not rows:
            return
        print(
            "### The engine's private FFTW against the system's shared one (µs per forward and inverse pair, estimated "
            "plans, median of 41 alternating batches)\n"
        )
        self.table(
            [("points", True), ("private copy", True), ("shared library", True), ("private / shared", True)],
            [
                [
                    int(b["points"]),
                    self.across(b, "private_us", 2),
                    self.across(b, "shared_us", 2),
                    self.across(b, "private_over_shared", 2),
                ]
                for b in rows
            ],
        )

    def fft(self):
        rows = self.rows("fft")
        if not rows:
            return
        by_points = {}
        for b in rows:
            by_points.setdefault(int(b["points"]), {})[b["args"]["impl"]] = b
        print("### One forward and one inverse real FFT (µs, CPU time)\n")
        table = []
        for n, impl in sorted(by_points.items()):
            t = {k: b["cpu_time"] for k, b in impl.items()}

            def ratio(a, b):
                return fmt(t[a] / t[b] if a in t and b in t else None, 2)

            table.append(
                [n]
                + [self.across(impl[k], "cpu_time", 2) if k in impl else "–" for k in (0, 1, 3, 2)]
                + [ratio(0, 1), ratio(1, 3), ratio(1, 2)]
            )
        self.table(
            [
                ("points", True),
                ("JUCE", True),
                ("FFTW, private copy, estimated plan", True),
                ("FFTW, system's shared library, estimated plan", True),
                ("FFTW, system's, measured plan", True),
                ("JUCE / private", True),
                ("private / system's (estimated)", True),
                ("private estimated / measured", True),
            ],
            table,
        )


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    report = Report(sys.argv[1:])
    report.machine()
    report.targets()
    report.spread()
    report.processor_lite()
    report.binaural()
    report.processor_full()
    report.announced()
    report.partial()
    report.memory()
    report.setup()
    report.floor()
    report.engine()
    report.fft()
    report.fft_private()


if __name__ == "__main__":
    main()
