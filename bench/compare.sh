#!/usr/bin/env bash
# Builds our index and Recoll's over the same corpus, times ripgrep over it,
# and compares the three: build time, peak memory, update time, index size,
# and for a fixed list of keys the time to the full list of hit files and
# each tool's recall against the ground truth of the corpus's UTF-8 mirror
# (the files in which `grep -F` finds the key).
#
#   bench/compare.sh CORPUS [MIRROR]
#
# CORPUS and MIRROR come from corpus_gen (MIRROR defaults to CORPUS.mirror).
# Environment:
#   LVBENCH  the lvbench program (default: build/bin/lvbench of this tree)
#   WORK     folder for the indexes (default: a new temporary folder, removed
#            at the end unless KEEP=1)
#   RUNS     runs per search timing; the best one counts (default 3)
# A tool that is not installed is skipped with a note. Every tool reads the
# corpus from the page cache: the corpus is read once before the first build.
set -euo pipefail
export LC_ALL=C.UTF-8

usage() {
  echo "usage: bench/compare.sh CORPUS [MIRROR]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ -d "$1" ] || { echo "compare.sh: $1 is not a folder" >&2; exit 2; }
CORPUS=$(realpath "$1")
MIRROR=$(realpath "${2:-$CORPUS.mirror}")
[ -d "$MIRROR" ] || { echo "compare.sh: no mirror $MIRROR" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
LVBENCH=${LVBENCH:-$HERE/../build/bin/lvbench}
RUNS=${RUNS:-3}
if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
  WORK=$(realpath "$WORK")
else
  WORK=$(mktemp -d /tmp/lvcompare.XXXXXX)
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
fi

# Japanese substring keys first (recall per encoding is counted over them),
# then ASCII words.
JAPANESE_KEYS=(検索 議事録 東京都庁 新幹線 インデックス について 令和 スリーサイズ ﾃﾞｰﾀ 図書館で)
ASCII_KEYS=(lumen backup)

have() { command -v "$1" >/dev/null 2>&1; }
HAVE_LV=0; [ -x "$LVBENCH" ] && HAVE_LV=1
HAVE_RG=0; have rg && HAVE_RG=1
HAVE_RECOLL=0; have recollindex && have recollq && HAVE_RECOLL=1
HAVE_TIME=0; [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1 && HAVE_TIME=1
[ $HAVE_LV = 1 ] || echo "skipped: lvbench (not found at $LVBENCH; build the tree or set LVBENCH)"
[ $HAVE_RG = 1 ] || echo "skipped: ripgrep (rg is not installed)"
[ $HAVE_RECOLL = 1 ] || echo "skipped: Recoll (recollindex/recollq are not installed)"
[ $HAVE_TIME = 1 ] || echo "note: GNU time is not installed: peak memory is not measured"

now_ns() { date +%s%N; }
ms_since() { echo $(( ($(now_ns) - $1) / 1000000 )); }

# measure NAME COMMAND...: runs the command with its output in
# $WORK/NAME.out; leaves the wall seconds in $WORK/NAME.sec and the peak
# resident set in KiB in $WORK/NAME.kib (empty without GNU time).
measure() {
  local name=$1
  shift
  local start
  start=$(now_ns)
  local status=0
  if [ $HAVE_TIME = 1 ]; then
    /usr/bin/time -f %M -o "$WORK/$name.kib" "$@" >"$WORK/$name.out" 2>&1 || status=$?
  else
    "$@" >"$WORK/$name.out" 2>&1 || status=$?
    : >"$WORK/$name.kib"
  fi
  awk -v ns=$(( $(now_ns) - start )) 'BEGIN { printf "%.2f\n", ns / 1e9 }' >"$WORK/$name.sec"
  tail -n 1 "$WORK/$name.kib" >"$WORK/$name.kib.tmp" && mv "$WORK/$name.kib.tmp" "$WORK/$name.kib"
  return $status
}
seconds() { cat "$WORK/$1.sec"; }
mib() { local k; k=$(cat "$WORK/$1.kib" 2>/dev/null); [ -n "$k" ] && awk -v k="$k" 'BEGIN { printf "%.0f", k / 1024 }' || echo "-"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a != "-" && b != "-") printf (a / b < 1 ? "%.2f" : "%.1f"), a / b; else printf "-" }'; }
folder_mib() { du -sk "$1" | awk '{ printf "%.0f", $1 / 1024 }'; }

# --- The corpus ---
echo "corpus: $CORPUS ($(find "$CORPUS" -type f | wc -l) files, $(folder_mib "$CORPUS") MiB); mirror: $MIRROR"
echo "machine: $(nproc) processors, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
find "$CORPUS" -type f -exec cat {} + >/dev/null

# The encoding of every text file, told by comparing its bytes with the
# mirror: encoding<TAB>relative path, in $WORK/encodings.
classify() {
  python3 - "$CORPUS" "$MIRROR" >"$WORK/encodings" <<'PYTHON'
import os, sys
corpus, mirror = sys.argv[1], sys.argv[2]
for folder, _, names in os.walk(mirror):
    for name in names:
        relative = os.path.relpath(os.path.join(folder, name), mirror)
        truth = open(os.path.join(mirror, relative), 'rb').read()
        raw = open(os.path.join(corpus, relative), 'rb').read()
        kind = 'other'
        if raw.startswith(b'\xff\xfe'):
            kind = 'UTF-16LE+BOM'
        elif raw.startswith(b'\xfe\xff'):
            kind = 'UTF-16BE+BOM'
        elif raw == truth:
            kind = 'UTF-8'
        else:
            for codec, label in (('euc_jp', 'EUC-JP'), ('cp932', 'CP932'), ('utf-16-le', 'UTF-16LE')):
                try:
                    if raw.decode(codec).encode('utf-8') == truth:
                        kind = label
                        break
                except UnicodeDecodeError:
                    pass
        print(f'{kind}\t{relative}')
PYTHON
}
classify
echo "encodings: $(cut -f1 "$WORK/encodings" | sort | uniq -c | awk '{ printf "%s %s, ", $2, $1 }' | sed 's/, $//')"

# --- Builds ---
echo
echo "== Index builds (wall seconds, peak resident MiB, index MiB) =="
LV_PROGRAM=$WORK/lv
RECOLL_CONF=$WORK/recoll
if [ $HAVE_LV = 1 ]; then
  measure lv_full "$LVBENCH" build "$CORPUS" "$LV_PROGRAM" || { echo "lvbench build failed:"; cat "$WORK/lv_full.out"; HAVE_LV=0; }
fi
if [ $HAVE_LV = 1 ]; then
  measure lv_update "$LVBENCH" build --update "$CORPUS" "$LV_PROGRAM" || { echo "lvbench update failed:"; cat "$WORK/lv_update.out"; }
  echo "--- lvbench build (full) ---"
  cat "$WORK/lv_full.out"
  echo "--- lvbench build --update (nothing changed) ---"
  grep -E '^(total|processor|peak|result)' "$WORK/lv_update.out" || true
fi
if [ $HAVE_RECOLL = 1 ]; then
  mkdir -p "$RECOLL_CONF"
  # Only the text types of the corpus, read as UTF-8 when they carry no
  # charset of their own (Recoll detects nothing else in plain text).
  cat >"$RECOLL_CONF/recoll.conf" <<EOF
topdirs = $CORPUS
indexedmimetypes = text/plain text/x-csv
defaultcharset = UTF-8
skippedNames =
noaspell = 1
loglevel = 2
EOF
  export RECOLL_CONFDIR=$RECOLL_CONF
  measure recoll_full recollindex -c "$RECOLL_CONF" || { echo "recollindex failed:"; tail "$WORK/recoll_full.out"; }
  measure recoll_update recollindex -c "$RECOLL_CONF" || true
fi

echo
printf "%-12s %12s %12s %14s %10s\n" tool "full build s" "peak MiB" "update s" "index MiB"
if [ $HAVE_LV = 1 ]; then
  printf "%-12s %12s %12s %14s %10s\n" lvbench "$(seconds lv_full)" "$(mib lv_full)" "$(seconds lv_update)" \
    "$(folder_mib "$LV_PROGRAM/_lv_index")"
fi
if [ $HAVE_RECOLL = 1 ]; then
  printf "%-12s %12s %12s %14s %10s\n" recollindex "$(seconds recoll_full)" "$(mib recoll_full)" \
    "$(seconds recoll_update)" "$(folder_mib "$RECOLL_CONF/xapiandb")"
fi
if [ $HAVE_LV = 1 ] && [ $HAVE_RECOLL = 1 ]; then
  echo "recollindex / lvbench build time: $(ratio "$(seconds recoll_full)" "$(seconds lv_full)") (target >= 10)"
  echo "lvbench / recollindex peak memory: $(ratio "$(mib lv_full)" "$(mib recoll_full)") (target <= 1)"
fi
if [ $HAVE_LV = 1 ]; then
  echo "lvbench update / full build: $(ratio "$(seconds lv_update)" "$(seconds lv_full)") (target < 0.1)"
fi

# --- Searches ---
# Hit lists are kept as paths below the corpus, one a line, sorted.
relative_hits() { sed -n "s|^$CORPUS/||p" | LC_ALL=C sort -u; }

lv_search() {  # key: list in $WORK/hits.lv; first search in LV_MS, best of RUNS in LV_BEST, command in LV_WALL
  local start out
  start=$(now_ns)
  out=$("$LVBENCH" search --repeat "$RUNS" "$LV_PROGRAM" "$1") || {
    echo "lvbench search failed" >&2
    LV_MS=-; LV_BEST=-; LV_NUMBERS=-; LV_WALL=-
    : >"$WORK/hits.lv"
    return
  }
  LV_WALL=$(ms_since "$start")
  printf '%s\n' "$out" | relative_hits >"$WORK/hits.lv"
  local summary
  summary=$(printf '%s\n' "$out" | tail -n 1)
  LV_MS=$(printf '%s\n' "$summary" | sed -n 's/^lvbench: [0-9]* hit files in \([0-9.]*\) ms.*/\1/p')
  LV_BEST=$(printf '%s\n' "$summary" | sed -n 's/.*best of [0-9]* runs \([0-9.]*\) ms.*/\1/p')
  LV_NUMBERS=$(printf '%s\n' "$summary" | sed -n 's/.*file numbers \([0-9.]*\) ms)$/\1/p')
  [ -n "$LV_BEST" ] || LV_BEST=$LV_MS
  [ -n "$LV_NUMBERS" ] || LV_NUMBERS=-
}

best_of() {  # command...: best wall milliseconds of RUNS runs; output of the last run in $WORK/best.out
  local best=-1 run start elapsed
  for ((run = 0; run < RUNS; ++run)); do
    start=$(now_ns)
    "$@" >"$WORK/best.out" 2>/dev/null || true
    elapsed=$(ms_since "$start")
    if [ "$best" -lt 0 ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  echo "$best"
}

# recall TOOL: "found/truth" of the tool's hits against the truth, and the
# hits outside the truth; adds the found and missed files to the
# per-encoding counts of the tool.
recall() {
  local tool=$1 found extra truth
  truth=$(wc -l <"$WORK/truth")
  found=$(LC_ALL=C comm -12 "$WORK/truth" "$WORK/hits.$tool" | wc -l)
  extra=$(LC_ALL=C comm -13 "$WORK/truth" "$WORK/hits.$tool" | wc -l)
  if [ "$COUNT_ENCODINGS" = 1 ]; then
    LC_ALL=C comm -12 "$WORK/truth" "$WORK/hits.$tool" | sed "s/^/found\t/" >>"$WORK/recall.$tool"
    LC_ALL=C comm -23 "$WORK/truth" "$WORK/hits.$tool" | sed "s/^/missed\t/" >>"$WORK/recall.$tool"
  fi
  if [ "$extra" -gt 0 ]; then printf "%s/%s +%s" "$found" "$truth" "$extra"; else printf "%s/%s" "$found" "$truth"; fi
}

TOOLS=()
[ $HAVE_LV = 1 ] && TOOLS+=(lv)
[ $HAVE_RG = 1 ] && TOOLS+=(rg)
[ $HAVE_RECOLL = 1 ] && TOOLS+=(recoll)
for tool in "${TOOLS[@]}"; do : >"$WORK/recall.$tool"; done
# Keys stand in the last column: their width on screen is not their length.

echo
echo "== Searches: time to the full list of hit files (ms) =="
echo "lv first: the first search of an lvbench process, from the request to the hit paths (process start and index"
echo "open not counted; the search reads every hit file's path once to fill the filters' verdict cache);"
echo "lv best: best of $RUNS searches in one process (verdict cache filled); lv numbers: the same, up to the hit list"
echo "of file numbers (paths not read); lv proc: the whole lvbench search command of $RUNS searches;"
echo "rg -l and recollq: the whole command, best of $RUNS runs; ratios against lv first."
printf "%9s %9s %10s %8s %9s %6s %9s %9s  %s\n" "lv first" "lv best" "lv numbers" "lv proc" "rg -l" rg/lv \
  recollq recoll/lv key
RECALL_LINES=()
for key in "${JAPANESE_KEYS[@]}" "${ASCII_KEYS[@]}"; do
  COUNT_ENCODINGS=0
  for japanese in "${JAPANESE_KEYS[@]}"; do [ "$key" = "$japanese" ] && COUNT_ENCODINGS=1; done
  grep -rlF -- "$key" "$MIRROR" | sed "s|^$MIRROR/||" | LC_ALL=C sort -u >"$WORK/truth" || true
  LV_MS=-; LV_BEST=-; LV_NUMBERS=-; LV_WALL=-; RG_MS=-; RECOLL_MS=-
  [ $HAVE_LV = 1 ] && lv_search "$key"
  if [ $HAVE_RG = 1 ]; then
    RG_MS=$(best_of rg --no-config -uu -l -F -- "$key" "$CORPUS")
    relative_hits <"$WORK/best.out" >"$WORK/hits.rg"
  fi
  if [ $HAVE_RECOLL = 1 ]; then
    RECOLL_MS=$(best_of recollq -c "$RECOLL_CONF" -b -n 0 -- "$key")
    sed -n 's|^file://||p' "$WORK/best.out" | relative_hits >"$WORK/hits.recoll"
  fi
  printf "%9s %9s %10s %8s %9s %6s %9s %9s  %s\n" "$LV_MS" "$LV_BEST" "$LV_NUMBERS" "$LV_WALL" "$RG_MS" \
    "$(ratio "$RG_MS" "$LV_MS")" "$RECOLL_MS" "$(ratio "$RECOLL_MS" "$LV_MS")" "$key"
  line=$(printf "%6s" "$(wc -l <"$WORK/truth")")
  for tool in lv rg recoll; do
    if printf '%s\n' "${TOOLS[@]}" | grep -qx "$tool"; then line+=$(printf " %18s" "$(recall $tool)"); else line+=$(printf " %18s" -); fi
  done
  RECALL_LINES+=("$line  $key")
done

echo
echo "== Recall: files found / files whose mirror text holds the key (+ hits outside that set) =="
echo "(our keys also match their case, width and kana variants, and the index keeps only three-token"
echo " n-grams, so our hit list may hold files beyond the exact-substring truth)"
printf "%6s %18s %18s %18s  %s\n" truth lvbench "rg -l" recollq key
printf '%s\n' "${RECALL_LINES[@]}"

echo
echo "== Recall of the Japanese keys by encoding of the file (found / expected) =="
printf "%-14s" encoding
for tool in "${TOOLS[@]}"; do printf " %14s" "$tool"; done
echo
for encoding in $(cut -f1 "$WORK/encodings" | sort -u); do
  printf "%-14s" "$encoding"
  for tool in "${TOOLS[@]}"; do
    awk -F'\t' -v enc="$encoding" '
      FILENAME == ARGV[1] { kind[$2] = $1; next }
      kind[$2] == enc { total++; if ($1 == "found") found++ }
      END { if (total) printf " %14s", sprintf("%d/%d %.0f%%", found, total, 100 * found / total); else printf " %14s", "-" }
    ' "$WORK/encodings" "$WORK/recall.$tool"
  done
  echo
done
