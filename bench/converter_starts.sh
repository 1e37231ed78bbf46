#!/usr/bin/env bash
# What a converter start costs, and what converter starts cost a build of
# many small web pages beside Recoll, which reads HTML in its own process.
#
#   bench/converter_starts.sh starts PROGRAM_FOLDER...
#   bench/converter_starts.sh pages OUT [COUNT]
#   bench/converter_starts.sh build PAGES PROGRAM_FOLDER...
#
# starts: the serial start time of each compiled converter of each program
#   folder (XDoc2txt and Fieldpluck on a page of 41 bytes, lv_convert_helper
#   on the same page) beside a bare C program (linked dynamically, and
#   statically): posix_spawn and wait, one start after the other, the
#   programs in turn; medians and minima.
# pages: writes COUNT (default 2577) small web pages into OUT, deterministic:
#   Japanese paragraphs and table cells, 0.1 to 12 KB each, one in eight in
#   Shift_JIS with a meta charset, the rest UTF-8.
# build: full builds of PAGES, in alternating order, by the lvbench of each
#   PROGRAM_FOLDER (with the converters of that folder) and by recollindex
#   with its default handlers; the median wall time of BUILDS runs each
#   (default 3), processor seconds of the tool and its helpers beside it.
# A PROGRAM_FOLDER is a build's bin/ folder, or a copy of its lvbench and its
# lumenvale_*_wrapper folders. Environment: RUNS starts per program (default
# 500), BUILDS, WORK (default: a new temporary folder, removed at the end).
set -euo pipefail
export LC_ALL=C.UTF-8
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-500}
BUILDS=${BUILDS:-3}

usage() {
  sed -n '5,7p' "$0" | sed 's/^# *//' >&2
  exit 2
}
[ $# -ge 2 ] || usage
command=$1
shift
if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/lvstarts.XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
fi
machine() {
  echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

starts() {
  local page=$WORK/page.html folder names=() commands=()
  printf '<html><body>東京の検索</body></html>' >"$page"
  printf 'int main(void) { return 0; }\n' >"$WORK/bare.c"
  cc -O2 -o "$WORK/bare_dynamic" "$WORK/bare.c"
  cc -O2 -static -o "$WORK/bare_static" "$WORK/bare.c"
  names+=("bare C, dynamic" "bare C, static")
  commands+=("$WORK/bare_dynamic" "$WORK/bare_static")
  for folder in "$@"; do
    folder=$(realpath "$folder")
    names+=("XDoc2txt ($folder)" "Fieldpluck ($folder)" "lv_convert_helper ($folder)")
    commands+=("$folder/lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt -u -z=256000000 $page"
      "$folder/lumenvale_Fieldpluck_wrapper/Fieldpluck -h LVMETA: $page"
      "$folder/lumenvale_OCR_wrapper/lv_convert_helper image $page")
  done
  machine
  echo "page: $(wc -c <"$page") bytes; $RUNS starts of each program, one after the other, the programs in turn"
  python3 - "$RUNS" "${names[@]}" -- "${commands[@]}" <<'PYTHON'
import os, statistics, sys, time
runs = int(sys.argv[1])
split = sys.argv.index('--')
names, commands = sys.argv[2:split], [command.split(' ') for command in sys.argv[split + 1:]]
devnull = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
times = [[] for _ in commands]
# The programs take turns, so that a change of the machine's load falls on
# all of them alike; the first rounds only warm the page cache.
for round in range(runs + 20):
    for index, command in enumerate(commands):
        begin = time.perf_counter()
        pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
        os.waitpid(pid, 0)
        if round >= 20:
            times[index].append(time.perf_counter() - begin)
print(f"{'program':<60} {'median ms':>9} {'min ms':>7} {'x bare':>7}")
bare = statistics.median(times[0])
for name, spans in zip(names, times):
    median = statistics.median(spans)
    print(f"{name:<60} {median * 1000:9.2f} {min(spans) * 1000:7.2f} {median / bare:7.2f}")
PYTHON
}

pages() {
  python3 - "$1" "${2:-2577}" <<'PYTHON'
import os, random, sys
out, count = sys.argv[1], int(sys.argv[2])
random.seed(32)
words = ('検索 東京 設定 ファイル 文書 索引 会議 議事録 新幹線 図書館 予定 報告 資料 変更 確認 管理 '
         'システム データ 利用者 画面 表示 条件 結果 一覧 保存 更新 削除 作成 開始 終了').split()
particles = 'の が を に で と は も から まで'.split()

def sentence():
    parts = [random.choice(words) + random.choice(particles) for _ in range(random.randint(3, 9))]
    return ''.join(parts) + random.choice(words) + '。'

for number in range(count):
    folder = os.path.join(out, f'{number // 250:02d}')
    os.makedirs(folder, exist_ok=True)
    shift_jis = number % 8 == 7
    charset = 'Shift_JIS' if shift_jis else 'UTF-8'
    target = random.choice((100, 500, 1500, 3000, 6000, 12000))
    body = []
    size = 0
    while size < target:
        if random.random() < 0.2:
            cells = ''.join(f'<td>{random.choice(words)}</td>' for _ in range(4))
            piece = f'<table><tr>{cells}</tr></table>'
        else:
            piece = f'<p>{sentence()}</p>'
        body.append(piece)
        size += len(piece.encode('utf-8'))
    page = (f'<html><head><meta charset="{charset}"><title>{random.choice(words)} {number}</title>'
            f'<meta name="author" content="{random.choice(words)}"></head><body>\n' + '\n'.join(body) +
            '\n</body></html>\n')
    with open(os.path.join(folder, f'page{number:05d}.html'), 'wb') as file:
        file.write(page.encode('cp932' if shift_jis else 'utf-8'))
PYTHON
  echo "$1: $(find "$1" -type f | wc -l) pages, $(du -sk "$1" | cut -f1) KiB"
}

build() {
  local corpus folder run tool index=0 tools=() folders=()
  corpus=$(realpath "$1")
  shift
  for folder in "$@"; do
    folder=$(realpath "$folder")
    [ -x "$folder/lvbench" ] || { echo "build: no lvbench in $folder" >&2; exit 2; }
    folders+=("$folder")
    mkdir -p "$WORK/lv$index"
    cp -r "$folder"/lumenvale_*_wrapper "$WORK/lv$index/"
    tools+=("lv$index")
    echo "lv$index: $folder"
    index=$((index + 1))
  done
  local have_recoll=0
  env PATH=/usr/bin:/bin sh -c 'command -v recollindex' >/dev/null && have_recoll=1
  if [ $have_recoll = 1 ]; then
    mkdir -p "$WORK/recoll"
    printf '%s\n' "topdirs = $corpus" "defaultcharset = UTF-8" "skippedNames =" "noaspell = 1" "loglevel = 2" \
      >"$WORK/recoll/recoll.conf"
    tools+=(recoll)
  else
    echo "skipped: Recoll (recollindex is not installed: apt-get install recollcmd)"
  fi
  machine
  echo "corpus: $corpus ($(find "$corpus" -type f | wc -l) files, $(du -sk "$corpus" | cut -f1) KiB)"
  find "$corpus" -type f -exec cat {} + >/dev/null
  for ((run = 1; run <= BUILDS; ++run)); do
    # Each round starts with another tool.
    local order=("${tools[@]:run % ${#tools[@]}}" "${tools[@]:0:run % ${#tools[@]}}")
    for tool in "${order[@]}"; do
      if [ "$tool" = recoll ]; then
        rm -rf "$WORK/recoll/xapiandb"
        RECOLL_CONFDIR=$WORK/recoll python3 "$HERE/tree_peak.py" "$WORK/recoll.$run.fig" -- \
          env PATH=/usr/bin:/bin recollindex -c "$WORK/recoll" >"$WORK/recoll.$run.out" 2>&1 ||
          { echo "recollindex failed:"; tail "$WORK/recoll.$run.out"; }
      else
        rm -rf "$WORK/$tool/_lv_index" "$WORK/$tool/_lv_cache"
        python3 "$HERE/tree_peak.py" "$WORK/$tool.$run.fig" -- \
          "${folders[${tool#lv}]}/lvbench" build "$corpus" "$WORK/$tool" >"$WORK/$tool.$run.out" 2>&1 ||
          { echo "$tool build failed:"; tail "$WORK/$tool.$run.out"; }
      fi
    done
  done
  printf "%-8s %8s %8s  %s\n" tool "wall s" "cpu s" "full builds, wall s"
  for tool in "${tools[@]}"; do
    python3 - "$tool" "$WORK/$tool".*.fig <<'PYTHON'
import statistics, sys
figures = [list(map(float, open(path).read().split())) for path in sys.argv[2:]]
walls = [figure[0] for figure in figures]
cpus = [figure[1] + figure[2] for figure in figures]
print(f"{sys.argv[1]:<8} {statistics.median(walls):8.2f} {statistics.median(cpus):8.1f}  "
      + ' '.join(f'{wall:.2f}' for wall in walls))
PYTHON
  done
}

case $command in
  starts) starts "$@" ;;
  pages) pages "$@" ;;
  build) build "$@" ;;
  *) usage ;;
esac
