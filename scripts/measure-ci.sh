#!/usr/bin/env bash
# Measures CI's time as a fresh CI machine would see it: `.ci/run` on a fresh
# clone of the committed HEAD, pinned to two cores, first with an empty
# compiler cache (cold), then from a second clone in another folder with the
# cache the first run filled (warm). Prints both wall times; the logs stay in
# the printed folder.
#
#   scripts/measure-ci.sh [CPU_LIST]     CPU_LIST for taskset, default 0,1
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cpus="${1:-0,1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/drumvex3-ci-time.XXXXXX")"
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"
echo "Measuring in $work (cores $cpus)"

for run in cold warm; do
    git clone --quiet "$ROOT" "$work/$run"
    start=$(date +%s)
    if ! taskset -c "$cpus" "$work/$run/.ci/run" > "$work/$run.log" 2>&1; then
        echo "$run run failed; see $work/$run.log"
        exit 1
    fi
    echo "$run: $(( $(date +%s) - start )) s"
done
