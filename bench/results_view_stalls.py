#!/usr/bin/env python3
"""Tells a slow step of bench_results_view that the program spent from one in which its processor did not run.

The benchmark runs under `perf record` sampling every processor of CORES at 1 kHz with monotonic stamps, and with
its slow-step log on. A processor the guest kernel runs is sampled about once a millisecond, busy or idle; a gap
in its samples is time in which it ran nothing the kernel saw (the host held the virtual processor), yet the
thread clock of the thread it held still advanced. For each logged step the script prints the window thread's
samples inside the step (time it really ran, with its most frequent frames) and the largest gap in the samples
of the processor it ran on.

Usage: results_view_stalls.py path/to/bench_results_view [CORES [MIN_CPU_MS [BENCHMARK_FILTER]]]
       (defaults: 6,7, 30, 'PageDown|NextMatch'; perf itself runs on the first core below CORES' first when there is one)
Needs perf and the permission to sample whole processors (root, or kernel.perf_event_paranoid <= 0).
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

STEP = re.compile(r"^(\w+) step (\d+) at ([\d.]+) s: ([\d.]+) ms, cpu ([\d.]+) ms")
SAMPLE = re.compile(r"^\s*(.+?)\s+(\d+)/(\d+)\s+\[(\d+)\]\s+([\d.]+):")


def read_samples(data, start, ms):
    """The samples from 20 ms before the step to 20 ms after it."""
    window = "%.6f,%.6f" % (start - 0.02, start + ms / 1e3 + 0.02)
    script = subprocess.run(["perf", "script", "-i", data, "--time", window, "-F", "comm,pid,tid,cpu,time,ip,sym,dso"],
                            capture_output=True, text=True, check=True).stdout
    out, cur = [], None
    for line in script.splitlines():
        m = SAMPLE.match(line)
        if m:
            cur = {"comm": m.group(1), "pid": int(m.group(2)), "tid": int(m.group(3)), "cpu": int(m.group(4)),
                   "t": float(m.group(5)), "frames": []}
            out.append(cur)
        elif cur is not None and line.strip():
            # "address symbol (library)": a frame without a symbol is named by its library.
            parts = line.strip().split(None, 1)
            if len(parts) > 1:
                lib = re.search(r"\(([^()]*)\)$", parts[1])
                name = re.sub(r"\(.*", "", parts[1]).strip()
                if name == "[unknown]" and lib:
                    name = "[%s]" % os.path.basename(lib.group(1))
                cur["frames"].append(name)
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bench = sys.argv[1]
    cores = sys.argv[2] if len(sys.argv) > 2 else "6,7"
    min_cpu = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    bfilter = sys.argv[4] if len(sys.argv) > 4 else "PageDown|NextMatch"
    first = int(re.split(r"[,-]", cores)[0])
    perf_core = str(first - 1 if first > 0 else 0)
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "perf.data")
        env = dict(os.environ, TARVEX_BENCH_SLOW_STEPS="1")
        run = subprocess.run(["taskset", "-c", perf_core, "perf", "record", "-q", "-a", "-C", cores, "-e", "cpu-clock",
                              "-F", "1000", "-k", "1", "-m", "8192", "--call-graph", "dwarf,8192", "-o", data, "--", "taskset", "-c", cores,
                              bench, "--benchmark_filter=" + bfilter],
                             env=env, capture_output=True, text=True)
        sys.stdout.write("".join(l + "\n" for l in run.stdout.splitlines() if l.startswith("BM_")))
        steps = []
        for line in run.stderr.splitlines():
            m = STEP.match(line)
            if m and float(m.group(5)) >= min_cpu:
                steps.append((m.group(1), int(m.group(2)), float(m.group(3)), float(m.group(4)), float(m.group(5))))
        if not steps:
            print("no step took %.0f ms of processor time or more" % min_cpu)
            return
        samples = [read_samples(data, s[2], s[3]) for s in steps]
    comm = os.path.basename(bench)[:15]
    for i, (kind, index, start, ms, cpu) in enumerate(steps):
        inside = [s for s in samples[i] if start <= s["t"] <= start + ms / 1e3]
        ours = [s for s in inside if s["tid"] == s["pid"] and s["comm"] == comm]
        print("%s step %d: %.1f ms, cpu %.1f ms; the window thread was sampled %d times in it" %
              (kind, index, ms, cpu, len(ours)))
        for c in sorted({s["cpu"] for s in ours}):
            # Gaps over 2 ms in the samples of every task on the processor, clipped to the step.
            times = sorted(s["t"] for s in samples[i] if s["cpu"] == c)
            end = start + ms / 1e3
            gaps = [(min(b, end) - max(a, start), a) for a, b in zip(times, times[1:])
                    if b - a > 0.002 and b > start and a < end]
            if gaps:
                gap, at = max(gaps)
                print("  processor %d ran nothing for %.1f ms of the step in %d gaps over 2 ms; the largest %.1f ms "
                      "from %+.1f ms" % (c, sum(g for g, _ in gaps) * 1e3, len(gaps), gap * 1e3, (at - start) * 1e3))
        frames = collections.Counter(" < ".join(s["frames"][:3]) for s in ours)
        for f, n in frames.most_common(5):
            print("  %4d  %s" % (n, f))


if __name__ == "__main__":
    main()
