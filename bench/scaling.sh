#!/usr/bin/env bash
# How the cost of a full build grows with the corpus: builds each corpus
# RUNS times with lvbench and prints, per corpus, the median wall time, the
# processor seconds and the peak resident memory of that run, the time per
# MB, and both set against the first (smallest) corpus.
#
#   bench/scaling.sh CORPUS...        e.g. /tmp/c100 /tmp/c300 /tmp/c1000
#
# Environment: LVBENCH (default build/bin/lvbench of this tree), RUNS
# (default 3), WORK (folder of the program folders; default a temporary
# folder, removed at the end unless KEEP=1). The load average is printed
# beside every run: the machine may be shared.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: bench/scaling.sh CORPUS..." >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
LVBENCH=${LVBENCH:-$HERE/../build/bin/lvbench}
RUNS=${RUNS:-3}
[ -x "$LVBENCH" ] || { echo "scaling.sh: no lvbench at $LVBENCH" >&2; exit 2; }
if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/lvscaling.XXXXXX)
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
fi

# One build: "wall processor peakMiB MB" on one line.
build() {
  local out=$WORK/build.out
  "$LVBENCH" build "$1" "$WORK/program" >"$out" 2>&1 || { echo "scaling.sh: the build of $1 failed" >&2; tail -n 3 "$out" >&2; exit 1; }
  awk '
    /^total \(wall\)/ { wall = $3 }
    /^processor:/ { cpu = $2 + $5 }
    /^peak resident memory:/ { peak = $4 }
    /^corpus:/ { bytes = $4 }
    END { printf "%s %.2f %s %.1f\n", wall, cpu, peak, bytes / 1e6 }' "$out"
}

printf "%-28s %8s %9s %10s %9s %11s %12s %12s\n" corpus MB "wall s" "processor" "peak MiB" "s per MB" "per MB / 1st" "peak / 1st"
first_per_mb=""
first_peak=""
for corpus in "$@"; do
  find "$corpus" -type f -exec cat {} + >/dev/null
  results=()
  for ((run = 1; run <= RUNS; ++run)); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    line=$(build "$corpus")
    echo "  run $run of $(basename "$corpus") at load average $load: wall, processor s, peak MiB, MB = $line"
    results+=("$line")
  done
  median=$(printf '%s\n' "${results[@]}" | sort -n -k1,1 | sed -n "$(((RUNS + 1) / 2))p")
  read -r wall cpu peak mb <<<"$median"
  per_mb=$(awk -v w="$wall" -v m="$mb" 'BEGIN { printf "%.4f", w / m }')
  [ -n "$first_per_mb" ] || { first_per_mb=$per_mb; first_peak=$peak; }
  printf "%-28s %8s %9s %10s %9s %11s %12s %12s\n" "$(basename "$corpus")" "$mb" "$wall" "$cpu" "$peak" "$per_mb" \
    "$(awk -v a="$per_mb" -v b="$first_per_mb" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$peak" -v b="$first_peak" 'BEGIN { printf "%.2f", a / b }')"
done
