#!/bin/bash
# run_fuzz.sh TARGET SEEDS WORKDIR SECONDS [RUNS]
#
# Runs one libFuzzer target for SECONDS (or until RUNS inputs, when given) on one core: first every
# seed of SEEDS, then whatever it discovers, kept in WORKDIR/corpus for the next run. A finding
# (a sanitizer report, a broken invariant, a timeout, a memory blow-up) leaves its input in WORKDIR
# and fails the run. Prints the number of inputs run.
set -euo pipefail
if [ $# -lt 4 ] || [ $# -gt 5 ]; then
    echo "usage: $(basename "$0") TARGET SEEDS WORKDIR SECONDS [RUNS]" >&2
    exit 2
fi
target=$1 seeds=$2 work=$3 seconds=$4 runs=${5:--1}
name=$(basename "$target")
mkdir -p "$work/corpus"
log=$work/last-run.log

rc=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    "$target" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds" > "$log" 2>&1 || rc=$?

executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
if [ $rc -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|runtime error|invariant|Test unit written|==[0-9]+==' "$log" | head -n 40 >&2 || true
    echo "$name: FINDING after ${executed:-?} inputs (exit $rc); full log: $log" >&2
    exit 1
fi
echo "$name: ${executed:-?} inputs in ${seconds}s or less without a finding (corpus: $work/corpus)"
