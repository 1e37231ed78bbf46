#!/usr/bin/env bash
# What an update of one changed file costs beside a full build of the same
# folder. For each lvbench program given (say, one built before a change and
# one after), RUNS rounds of: a full build of a copy of CORPUS, then one
# small file of the copy grows by a line, then an update. The programs take
# turns within each round, the first alternating, so that the load of a
# shared machine falls on both alike. Prints every run with the load average
# at its start, then per program the medians of the wall and processor
# seconds of the build and of the update, of the update's merge into the word
# database, and the median of the update / build ratios of the rounds.
#
#   bench/update_one_file.sh CORPUS [LVBENCH...]
#
# LVBENCH defaults to build/bin/lvbench of this tree. Environment: RUNS
# (default 5), WORK (folder of the corpus copy and the program folders;
# default a temporary folder, removed at the end unless KEEP=1).
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: bench/update_one_file.sh CORPUS [LVBENCH...]" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS=$1
shift
PROGRAMS=("$@")
[ ${#PROGRAMS[@]} -gt 0 ] || PROGRAMS=("$HERE/../build/bin/lvbench")
for program in "${PROGRAMS[@]}"; do
  [ -x "$program" ] || { echo "update_one_file.sh: no lvbench at $program" >&2; exit 2; }
done
RUNS=${RUNS:-5}
if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/lvupdate.XXXXXX)
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
fi

# The copy keeps the corpus's dates, so that the full build reads every file
# in a later second than its date and the update reads only the changed one.
rm -rf "$WORK/corpus"
cp -a "$CORPUS" "$WORK/corpus"
CHANGED=$(find "$WORK/corpus" -type f -name '*.txt' -size +2k -size -5k | sort | head -n 1)
[ -n "$CHANGED" ] || CHANGED=$(find "$WORK/corpus" -type f -size +1k | sort | head -n 1)
[ -n "$CHANGED" ] || { echo "update_one_file.sh: no small file in $CORPUS" >&2; exit 2; }
echo "corpus $CORPUS, $(find "$WORK/corpus" -type f | wc -l) files; the file changed: ${CHANGED#"$WORK/corpus/"}"
find "$WORK/corpus" -type f -exec cat {} + >/dev/null

# One lvbench build: "wall processor merge" on one line (merge: the seconds
# of the merge into the word database).
run() {
  local out=$WORK/run.out
  "$@" >"$out" 2>&1 || { echo "update_one_file.sh: $* failed" >&2; tail -n 3 "$out" >&2; exit 1; }
  awk '
    /^merge into word database/ { merge = $(NF - 2) }
    /^total \(wall\)/ { wall = $3 }
    /^processor:/ { cpu = $2 + $5 }
    END { printf "%s %.2f %s\n", wall, cpu, merge }' "$out"
}

declare -A LINES
for ((round = 1; round <= RUNS; ++round)); do
  for ((turn = 0; turn < ${#PROGRAMS[@]}; ++turn)); do
    index=$(((turn + round) % ${#PROGRAMS[@]}))
    program=${PROGRAMS[$index]}
    folder=$WORK/program$index
    load=$(cut -d' ' -f1 /proc/loadavg)
    build=$(run "$program" build "$WORK/corpus" "$folder")
    echo "changed in round $round by program $index" >>"$CHANGED"
    update=$(run "$program" build --update "$WORK/corpus" "$folder")
    echo "round $round, program $index ($program), load average $load:" \
      "build wall/cpu/merge $build, update wall/cpu/merge $update"
    LINES[$index]+="$build $update"$'\n'
  done
done

# The median of column $1 of the lines on standard input.
median() { sort -g -k"$1","$1" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }

printf "\n%-9s %14s %14s %14s %14s %13s %16s\n" program "build wall s" "build cpu s" "update wall s" "update cpu s" \
  "update merge" "update / build"
for ((index = 0; index < ${#PROGRAMS[@]}; ++index)); do
  lines=${LINES[$index]}
  ratio=$(printf '%s' "$lines" | awk '{ printf "%.4f\n", $4 / $1 }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  printf "%-9s %14s %14s %14s %14s %13s %16s\n" "$index" \
    "$(printf '%s' "$lines" | median 1)" "$(printf '%s' "$lines" | median 2)" \
    "$(printf '%s' "$lines" | median 4)" "$(printf '%s' "$lines" | median 5)" \
    "$(printf '%s' "$lines" | median 6)" "$ratio"
done
