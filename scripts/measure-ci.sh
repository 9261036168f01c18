#!/usr/bin/env bash
# Measures CI's time as a fresh CI machine would see it: `.ci/run` on a fresh
# clone of the commit HEAD names when the script starts, pinned to two cores,
# first with an empty compiler cache (cold), then from a second clone of the
# same commit in another folder with the cache the first run filled (warm;
# a commit made meanwhile would make it miss). Prints both wall times and each run's
# compiler-cache hits and misses; the logs stay in the printed folder.
#
#   scripts/measure-ci.sh [CPU_LIST]     CPU_LIST for taskset, default 0,1
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cpus="${1:-0,1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/drumvex3-ci-time.XXXXXX")"
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"
commit="$(git -C "$ROOT" rev-parse HEAD)"
echo "Measuring $commit in $work (cores $cpus)"

ccache_count() { # ccache_count KEY...: the sum of those counters
    ccache --print-stats | awk -v keys=" $* " 'index(keys, " " $1 " ") { sum += $2 } END { print sum + 0 }'
}

for run in cold warm; do
    git clone --quiet "$ROOT" "$work/$run"
    git -C "$work/$run" checkout --quiet "$commit"
    ccache --zero-stats > /dev/null
    start=$(date +%s)
    # Each clone's run takes its own root as the cache's base folder, as CI
    # does: the one common.sh exported for this checkout would leave every
    # path of the clone outside it, and the warm run would miss.
    if ! env -u CCACHE_BASEDIR -u CCACHE_NOHASHDIR taskset -c "$cpus" "$work/$run/.ci/run" > "$work/$run.log" 2>&1; then
        echo "$run run failed; see $work/$run.log"
        exit 1
    fi
    echo "$run: $(( $(date +%s) - start )) s, compiler cache $(ccache_count direct_cache_hit preprocessed_cache_hit) hits, $(ccache_count cache_miss) misses"
done
