#!/usr/bin/env python3
"""Reads the JSON results of the benchmark programs and the ratio list, prints the ratio table
in Markdown and writes it to a file.

usage: bench_table.py RATIOS RESULTS_FOLDER OUTPUT_FILE
"""
import json
import os
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_results(folder):
    """{program: {benchmark name: entry}} from folder/PROGRAM.json."""
    results = {}
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        try:
            with open(os.path.join(folder, file), encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        # With repetitions the median stands for the benchmark; without, its single run.
        entries, medians = {}, {}
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                entries.setdefault(b.get("run_name", b["name"]), b)
            elif b.get("aggregate_name") == "median":
                medians[b["run_name"]] = b
        entries.update(medians)
        results[file[: -len(".json")]] = entries
    return results


def read_ratios(path):
    ratios = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [x.strip() for x in line.split("|")]
            if len(fields) != 6:
                raise SystemExit(f"{path}: a ratio needs six fields: {line}")
            ratios.append(dict(zip(("program", "figure", "baseline", "kind", "goal", "what"), fields)))
    return ratios


def time_ns(entry):
    """CPU time of this thread, or the wall-clock time for a benchmark measured in real time
    (across threads, processes and the network): on a busy machine CPU time varies less."""
    real = entry.get("run_name", entry["name"]).endswith("/real_time")
    return entry["real_time" if real else "cpu_time"] * TO_NS[entry.get("time_unit", "ns")]


def figure_text(entry, kind):
    if kind == "rate":
        return f"{entry.get('items_per_second', 0):,.0f}/s"
    if kind.startswith("counter:"):
        value = entry.get(kind.split(":", 1)[1], 0)
        # Inverted rate counters hold seconds per item.
        return f"{value * 1e9:,.1f} ns" if 0 < value < 1e-3 else f"{value:.4g}"
    ns = time_ns(entry)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:,.3f} {unit}"
    return f"{ns:,.1f} ns"


def ratio(fig, base, kind):
    if kind == "time":
        return time_ns(fig) / time_ns(base)
    if kind == "speed":
        return time_ns(base) / time_ns(fig)
    if kind == "rate":
        return fig["items_per_second"] / base["items_per_second"]
    if kind.startswith("counter:"):
        name = kind.split(":", 1)[1]
        return fig[name] / base[name]
    raise SystemExit(f"unknown kind {kind}")


def met(value, goal):
    if goal == "-":
        return "no goal"
    op, limit = goal.split()
    ok = value <= float(limit) if op == "<=" else value >= float(limit)
    return "met" if ok else "NOT met"


def main():
    ratios_file, folder, output = sys.argv[1:4]
    results = load_results(folder)
    lines = [
        "| benchmark | figure | baseline | ratio | goal | met |",
        "|---|---|---|---|---|---|",
    ]
    for r in read_ratios(ratios_file):
        entries = results.get(r["program"], {})
        fig, base = entries.get(r["figure"]), entries.get(r["baseline"])
        label = f"{r['program']}: {r['what']}"
        if fig is None or base is None or fig.get("error_occurred") or base.get("error_occurred"):
            why = "not run" if r["program"] not in results else "missing or failed"
            lines.append(f"| {label} | {r['figure']} | {r['baseline']} | - | {r['goal']} | {why} |")
            continue
        try:
            value = ratio(fig, base, r["kind"])
        except (KeyError, ZeroDivisionError):
            lines.append(f"| {label} | {r['figure']} | {r['baseline']} | - | {r['goal']} | no figure |")
            continue
        verdict = met(value, r["goal"])
        lines.append(
            f"| {label} | {r['figure']} {figure_text(fig, r['kind'])} | {r['baseline']} "
            f"{figure_text(base, r['kind'])} | {value:.2f}x | {r['goal']} | {verdict} |"
        )
    table = "\n".join(lines) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write(table)
    print(table, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
