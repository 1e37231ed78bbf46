#!/usr/bin/env bash
# Builds our index and Recoll's over the same corpus, times ripgrep over it,
# and compares the three: build time, processor time, peak memory, update
# time, index size, and for a fixed list of keys the time to the full list of
# hit files and each tool's recall against the ground truth of the corpus's
# UTF-8 mirror (the files in which `grep -F` finds the key).
#
#   bench/compare.sh CORPUS [MIRROR]
#   bench/compare.sh --listing CORPUS [MIRROR]
#
# Both end with the listing of hit lines: for a fixed list of keys, lvbench
# list (the search and the listing of every hit line, as the window runs
# them) beside `rg -n` over the mirror, each LIST_RUNS times in turns,
# medians. --listing runs only that, on our index alone, built once (or the
# one already in WORK's lv folder).
# CORPUS and MIRROR come from corpus_gen (MIRROR defaults to CORPUS.mirror).
# A corpus with documents (corpus_gen --documents) is indexed by both tools
# with their own document handlers: ours are the converters of the program
# folder that LVBENCH lies in, Recoll's are its default handlers, whose
# helpers this script installs when it runs as root (recollcmd, python3,
# python3-lxml, poppler-utils). A plain-text corpus is indexed by Recoll
# through its UTF-8 mirror, the only form of it that Recoll can decode.
# Environment:
#   LVBENCH  the lvbench program (default: build/bin/lvbench of this tree)
#   WORK     folder for the indexes (default: a new temporary folder, removed
#            at the end unless KEEP=1)
#   RUNS     runs per search timing; the best one counts (default 3)
#   LIST_RUNS  runs per listing timing, of each tool; the median counts
#            (default 5)
#   BUILDS   full builds and updates of each tool, in alternating order; the
#            median counts (default 3)
#   RECOLL_TOPDIR  corpus or mirror: what Recoll indexes (default: corpus when
#            it holds documents, else mirror)
# A tool that is not installed is skipped with a note. Every tool reads the
# corpus from the page cache: the corpus is read once before the first build.
set -euo pipefail
export LC_ALL=C.UTF-8

usage() {
  echo "usage: bench/compare.sh [--listing] CORPUS [MIRROR]" >&2
  exit 2
}
LISTING_ONLY=0
if [ "${1:-}" = --listing ]; then
  LISTING_ONLY=1
  shift
fi
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ -d "$1" ] || { echo "compare.sh: $1 is not a folder" >&2; exit 2; }
CORPUS=$(realpath "$1")
MIRROR=$(realpath "${2:-$CORPUS.mirror}")
[ -d "$MIRROR" ] || { echo "compare.sh: no mirror $MIRROR" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
LVBENCH=${LVBENCH:-$HERE/../build/bin/lvbench}
RUNS=${RUNS:-3}
LIST_RUNS=${LIST_RUNS:-5}
BUILDS=${BUILDS:-3}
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
# Keys of the listing: the rare label of corpus_gen's dictionaries (its hits
# are a few large files), then keys of ever more hit lines in many files.
LISTING_KEYS=(語源 令和 スリーサイズ error 検索)
# The document kinds of corpus_gen --documents: extension and the key that
# every document of the kind holds.
DOCUMENT_KINDS=(html:紫陽花 htm:向日葵 docx:金木犀 xlsx:沈丁花 pptx:山茶花 odt:百日紅 pdf:曼珠沙華 eml:菜の花畑
  zip:水仙月)
HAS_DOCUMENTS=0
if [ -n "$(find "$CORPUS" -type f \( -name '*.docx' -o -name '*.pdf' -o -name '*.htm*' -o -name '*.eml' \) -print -quit)" ]; then
  HAS_DOCUMENTS=1
fi
if [ -z "${RECOLL_TOPDIR:-}" ]; then
  RECOLL_TOPDIR=mirror
  [ $HAS_DOCUMENTS = 1 ] && RECOLL_TOPDIR=corpus
fi

# Recoll and its handlers run on Debian's own programs (its python3 has
# lxml), whatever else stands first in PATH (measure takes the env form).
recoll_env() { env PATH=/usr/bin:/bin "$@"; }
RECOLL_PACKAGES="recollcmd python3 python3-lxml poppler-utils"
install_recoll_helpers() {
  local missing="" package
  for package in $RECOLL_PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "note: Recoll or its helpers are missing ($missing); run as root to have them installed"
    return 0
  fi
  echo "installing for Recoll:$missing"
  apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
}
have() { command -v "$1" >/dev/null 2>&1; }
[ $LISTING_ONLY = 1 ] || { have dpkg-query && install_recoll_helpers; }

HAVE_LV=0; [ -x "$LVBENCH" ] && HAVE_LV=1
HAVE_RG=0; have rg && HAVE_RG=1
HAVE_RECOLL=0
[ $LISTING_ONLY = 1 ] || { recoll_env sh -c 'command -v recollindex && command -v recollq' >/dev/null && HAVE_RECOLL=1; }
[ $HAVE_LV = 1 ] || echo "skipped: lvbench (not found at $LVBENCH; build the tree or set LVBENCH)"
[ $HAVE_RG = 1 ] || echo "skipped: ripgrep (rg is not installed)"
[ $HAVE_RECOLL = 1 ] || [ $LISTING_ONLY = 1 ] || echo "skipped: Recoll (recollindex/recollq are not installed)"

now_ns() { date +%s%N; }
ms_since() { echo $(( ($(now_ns) - $1) / 1000000 )); }

# measure NAME COMMAND...: runs the command under tree_peak.py with its
# output in $WORK/NAME.out, and leaves "wall user system peak-KiB" in
# $WORK/NAME.fig.
measure() {
  local name=$1
  shift
  python3 "$HERE/tree_peak.py" "$WORK/$name.fig" -- "$@" >"$WORK/$name.out" 2>&1
}
seconds() { awk '{ print $1 }' "$WORK/$1.fig"; }
cpu() { awk '{ printf "%.1f\n", $2 + $3 }' "$WORK/$1.fig"; }
mib() { awk '{ printf "%.0f\n", $4 / 1024 }' "$WORK/$1.fig"; }
# median_of FIGURE NAME...: the median of one figure (seconds, cpu, mib)
# over the runs NAME...
median_of() {
  local how=$1 name
  shift
  for name in "$@"; do "$how" "$name"; done | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
# median_run NAME...: the run whose wall time is the median.
median_run() {
  local name
  for name in "$@"; do echo "$(seconds "$name") $name"; done | sort -g | awk '{ a[NR] = $2 } END { print a[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a != "-" && b != "-") printf (a / b < 10 ? "%.2f" : "%.1f"), a / b; else printf "-" }'; }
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

# --- The listing of hit lines ---
LV_PROGRAM=$WORK/lv
# list_figure NAME FIELD: one figure of an lvbench list summary line.
list_figure() {
  case $2 in
    rows) sed -n 's/^lvbench list: \([0-9]*\) rows.*/\1/p' "$1" ;;
    first) sed -n 's/.*first row \(-\{0,1\}[0-9.]*\) ms.*/\1/p' "$1" ;;
    end) sed -n 's/.*listing ended \([0-9.]*\) ms.*/\1/p' "$1" ;;
    mib) sed -n 's/.* \([0-9.]*\) MiB read.*/\1/p' "$1" ;;
  esac
}
median() { sort -g | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print "-" }'; }
compare_listings() {
  echo
  echo "== Listing of hit lines: lvbench list (search and listing as the window runs them, from the request) beside"
  echo "   rg -n -F over the mirror (the whole command); medians of $LIST_RUNS runs of each, in turns. first: the first"
  echo "   row, which the window shows at its next refresh tick (50 ms); end: the last row and the end of the listing"
  echo "   (a listing stops at 100,000 rows); target: end <= 3 x rg, first row + 50 ms <= 100 ms =="
  printf "%8s %8s %9s %9s %8s %9s %8s %6s %7s  %s\n" "lv rows" "rg rows" "MiB read" "lv first" "lv end" \
    "rg -n" "end/rg" "3x rg" "100 ms" key
  local key run rows rg_rows mib first end rg_ms start
  for key in "${LISTING_KEYS[@]}"; do
    : >"$WORK/list.first"; : >"$WORK/list.end"; : >"$WORK/list.rg"
    for ((run = 0; run < LIST_RUNS; ++run)); do
      "$LVBENCH" list "$LV_PROGRAM" "$key" >"$WORK/list.out" 2>/dev/null || true
      list_figure "$WORK/list.out" first >>"$WORK/list.first"
      list_figure "$WORK/list.out" end >>"$WORK/list.end"
      start=$(now_ns)
      rg --no-config -uu -n -F -- "$key" "$MIRROR" >"$WORK/list.rg.out" 2>/dev/null || true
      ms_since "$start" >>"$WORK/list.rg"
    done
    rows=$(list_figure "$WORK/list.out" rows)
    mib=$(list_figure "$WORK/list.out" mib)
    rg_rows=$(wc -l <"$WORK/list.rg.out")
    first=$(median <"$WORK/list.first")
    end=$(median <"$WORK/list.end")
    rg_ms=$(median <"$WORK/list.rg")
    printf "%8s %8s %9s %9s %8s %9s %8s %6s %7s  %s\n" "$rows" "$rg_rows" "$mib" "$first" "$end" "$rg_ms" \
      "$(ratio "$end" "$rg_ms")" "$(awk -v e="$end" -v r="$rg_ms" 'BEGIN { print (e <= 3 * r ? "met" : "not") }')" \
      "$(awk -v f="$first" 'BEGIN { print (f >= 0 && f + 50 <= 100 ? "met" : "not") }')" "$key"
  done
}
copy_converters() {
  mkdir -p "$LV_PROGRAM"
  # The converters come from the program folder that lvbench lies in.
  for folder in "$(dirname "$LVBENCH")"/lumenvale_*_wrapper; do
    [ -d "$folder" ] && cp -r "$folder" "$LV_PROGRAM/"
  done
}
if [ $LISTING_ONLY = 1 ]; then
  [ $HAVE_LV = 1 ] && [ $HAVE_RG = 1 ] || { echo "compare.sh --listing needs lvbench and rg" >&2; exit 1; }
  if [ ! -d "$LV_PROGRAM/_lv_index" ]; then
    copy_converters
    "$LVBENCH" build "$CORPUS" "$LV_PROGRAM" >"$WORK/build.out" 2>&1 || { echo "lvbench build failed:"; tail "$WORK/build.out"; exit 1; }
  fi
  compare_listings
  exit 0
fi

# --- Builds ---
RECOLL_CONF=$WORK/recoll
RECOLL_DIR=$CORPUS
[ "$RECOLL_TOPDIR" = mirror ] && RECOLL_DIR=$MIRROR
echo
echo "== Index builds: $BUILDS full builds of each tool in alternating order, then $BUILDS updates with nothing"
echo "   changed; medians. Recoll indexes $RECOLL_DIR. cpu: user + system seconds of the tool and every"
echo "   helper it started; peak: proportional set size summed over the tool's process tree, sampled. =="
[ $HAVE_LV = 1 ] && copy_converters
if [ $HAVE_RECOLL = 1 ]; then
  mkdir -p "$RECOLL_CONF"
  # Recoll's default document handlers; plain text without a charset of its
  # own is read as UTF-8.
  printf '%s\n' "topdirs = $RECOLL_DIR" "defaultcharset = UTF-8" "skippedNames =" "noaspell = 1" "loglevel = 2" \
    >"$RECOLL_CONF/recoll.conf"
  export RECOLL_CONFDIR=$RECOLL_CONF
fi
lv_build() {  # NAME [--update]
  local name=$1
  shift
  [ $# -eq 0 ] && rm -rf "$LV_PROGRAM/_lv_index" "$LV_PROGRAM/_lv_cache"
  measure "$name" "$LVBENCH" build "$@" "$CORPUS" "$LV_PROGRAM" || { echo "lvbench build failed:"; tail "$WORK/$name.out"; }
}
recoll_build() {  # NAME [--update]
  local name=$1
  [ $# -eq 1 ] && rm -rf "$RECOLL_CONF/xapiandb" "$RECOLL_CONF/missing"
  measure "$name" env PATH=/usr/bin:/bin recollindex -c "$RECOLL_CONF" || { echo "recollindex failed:"; tail "$WORK/$name.out"; }
}
# Each round runs both tools, the first of the round alternating; the
# updates follow the last full builds.
LV_FULL=(); RECOLL_FULL=(); LV_UPDATE=(); RECOLL_UPDATE=()
for phase in full update; do
  for ((run = 1; run <= BUILDS; ++run)); do
    option=()
    [ $phase = update ] && option=(--update)
    for tool in $( ((run % 2 == 1)) && echo "lv recoll" || echo "recoll lv"); do
      if [ $tool = lv ] && [ $HAVE_LV = 1 ]; then
        lv_build "lv_$phase$run" "${option[@]}"
      elif [ $tool = recoll ] && [ $HAVE_RECOLL = 1 ]; then
        recoll_build "recoll_$phase$run" "${option[@]}"
      fi
    done
    if [ $phase = full ]; then
      LV_FULL+=("lv_full$run"); RECOLL_FULL+=("recoll_full$run")
    else
      LV_UPDATE+=("lv_update$run"); RECOLL_UPDATE+=("recoll_update$run")
    fi
  done
done
if [ $HAVE_LV = 1 ]; then
  echo "--- lvbench build (full; the run of median wall time) ---"
  cat "$WORK/$(median_run "${LV_FULL[@]}").out"
  echo "--- lvbench build --update (nothing changed; the run of median wall time) ---"
  grep -E '^(total|processor|peak|result)' "$WORK/$(median_run "${LV_UPDATE[@]}").out" || true
fi
if [ $HAVE_RECOLL = 1 ] && [ -s "$RECOLL_CONF/missing" ]; then
  echo "--- helpers Recoll missed ---"
  cat "$RECOLL_CONF/missing"
fi

echo
printf "%-12s %8s %8s %9s %9s %8s %9s %10s  %s\n" tool "full s" "cpu s" "peak MiB" "update s" "cpu s" "peak MiB" \
  "index MiB" "full builds, wall s"
summary() {  # NAME INDEX-FOLDER FULL-ARRAY UPDATE-ARRAY
  local -n full=$3 update=$4
  local walls="" run
  for run in "${full[@]}"; do walls+="$(seconds "$run") "; done
  printf "%-12s %8s %8s %9s %9s %8s %9s %10s  %s\n" "$1" "$(median_of seconds "${full[@]}")" \
    "$(median_of cpu "${full[@]}")" "$(median_of mib "${full[@]}")" "$(median_of seconds "${update[@]}")" \
    "$(median_of cpu "${update[@]}")" "$(median_of mib "${update[@]}")" "$(folder_mib "$2")" "$walls"
}
[ $HAVE_LV = 1 ] && summary lvbench "$LV_PROGRAM/_lv_index" LV_FULL LV_UPDATE
[ $HAVE_RECOLL = 1 ] && summary recollindex "$RECOLL_CONF/xapiandb" RECOLL_FULL RECOLL_UPDATE
if [ $HAVE_LV = 1 ] && [ $HAVE_RECOLL = 1 ]; then
  echo "recollindex / lvbench full build, wall: $(ratio "$(median_of seconds "${RECOLL_FULL[@]}")" \
    "$(median_of seconds "${LV_FULL[@]}")") (target >= 10); processor: $(ratio "$(median_of cpu "${RECOLL_FULL[@]}")" \
    "$(median_of cpu "${LV_FULL[@]}")")"
  echo "lvbench / recollindex peak memory: $(ratio "$(median_of mib "${LV_FULL[@]}")" \
    "$(median_of mib "${RECOLL_FULL[@]}")") (target <= 1)"
fi
if [ $HAVE_LV = 1 ]; then
  echo "lvbench update / full build: $(ratio "$(median_of seconds "${LV_UPDATE[@]}")" \
    "$(median_of seconds "${LV_FULL[@]}")") (target <= 0.05)"
fi

if [ $HAS_DOCUMENTS = 1 ]; then
  echo
  echo "== Documents: files of each kind that a search for the kind's key finds =="
  printf "%-6s %7s %9s %9s  %s\n" kind files lvbench recollq key
  for entry in "${DOCUMENT_KINDS[@]}"; do
    extension=${entry%%:*}
    key=${entry#*:}
    files=$(find "$CORPUS" -type f -name "*.$extension" | wc -l)
    lv_found=-
    recoll_found=-
    if [ $HAVE_LV = 1 ]; then
      lv_found=$("$LVBENCH" search "$LV_PROGRAM" "$key" 2>/dev/null | grep -c "\.$extension\$" || true)
    fi
    if [ $HAVE_RECOLL = 1 ]; then
      recoll_found=$(recoll_env recollq -c "$RECOLL_CONF" -b -n 0 -- "$key" 2>/dev/null | sed -n 's|^file://||p' |
        sort -u | grep -c "\.$extension\$" || true)
    fi
    printf "%-6s %7s %9s %9s  %s\n" "$extension" "$files" "$lv_found" "$recoll_found" "$key"
  done
fi

# --- Searches ---
# Hit lists are kept as paths below the corpus, one a line, sorted.
# Recoll's paths lie below the folder it indexed, the corpus or its mirror.
relative_hits() { sed -n "s|^${1:-$CORPUS}/||p" | LC_ALL=C sort -u; }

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
    RECOLL_MS=$(best_of recoll_env recollq -c "$RECOLL_CONF" -b -n 0 -- "$key")
    sed -n 's|^file://||p' "$WORK/best.out" | relative_hits "$RECOLL_DIR" >"$WORK/hits.recoll"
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

if [ $HAVE_LV = 1 ] && [ $HAVE_RG = 1 ]; then compare_listings; fi
