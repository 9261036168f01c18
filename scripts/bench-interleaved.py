#!/usr/bin/env python3
"""Compares benchmark programs (two builds, say) on a noisy machine: rounds of
runs that take turns on one pinned core, so that drift falls on every program
alike; per case the median (and minimum) of every repetition of every round,
in the case's own per-sample counter where it has one. Usage:

  scripts/bench-interleaved.py CORE ROUNDS FILTER LABEL=BINARY [LABEL=BINARY ...]
  e.g. scripts/bench-interleaved.py 3 7 'processorHeldVoices/512/0$' \
           before=../old/build/bench/drumvex3_bench after=build/bench/drumvex3_bench
"""
import json, subprocess, sys, statistics, collections
core, rounds, flt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
bins = [a.split('=', 1) for a in sys.argv[4:]]
vals = collections.defaultdict(list)
for r in range(rounds):
    for label, b in bins:
        out = subprocess.run(['taskset', '-c', core, b, '--benchmark_filter=' + flt, '--benchmark_repetitions=3',
                              '--benchmark_format=json'], capture_output=True, text=True).stdout
        for bm in json.loads(out)['benchmarks']:
            if bm.get('run_type') != 'iteration':
                continue
            key = next((k for k in ('per_sample', 'per_voice_sample', 'per_layer') if k in bm), None)
            v = bm[key] * (1e9 if key != 'per_layer' else 1e6) if key else bm['real_time']
            vals[(bm['run_name'], label)].append(v)
for (name, label), v in sorted(vals.items()):
    print(f"{name:55s} {label:8s} median {statistics.median(v):9.3f}  min {min(v):9.3f}  n={len(v)}")
