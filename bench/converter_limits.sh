#!/usr/bin/env bash
# What the bounds against hostile files cost ordinary conversions: the
# converters of each program folder (before and after a change) on the same
# ordinary documents, each run without and with the memory limit that the
# converter runner sets, side by side.
#
#   bench/converter_limits.sh documents OUT PROGRAM_FOLDER [MB]
#   bench/converter_limits.sh conversions DOCUMENTS PROGRAM_FOLDER...
#
# documents: writes a corpus of MB (default 40) with corpus_gen --documents
#   of PROGRAM_FOLDER (a build's bin/ with corpus_gen): web pages, docx,
#   xlsx, pptx, odt, PDF, mail and zip archives among plain text.
# conversions: takes PER_KIND (default 12) documents of each kind below
#   DOCUMENTS (the first by name) and runs, for each, the converters the
#   document reader runs (XDoc2txt and Fieldpluck; the archive lister for a
#   zip archive) of each PROGRAM_FOLDER, once without a limit and once with
#   RLIMIT_DATA set between fork and exec as the runner sets it, ROUNDS times
#   (default 15), each run in every combination back to back. Prints per
#   kind, folder and limit: the median over rounds of the time one
#   conversion takes on average, the largest peak resident memory of one
#   converter, and the runs that failed (none may fail with the limit when
#   none fails without it); then the same over every kind ("all").
# A PROGRAM_FOLDER is a build's bin/ folder, or a copy of its
# lumenvale_*_wrapper folders. Environment: LIMIT_MIB (default: the runner's
# figure for this machine, an even share of half the memory among the slot
# workers the program chooses, one per 2 GiB plus one, and six other readers;
# 512 MiB to 2 GiB), PER_KIND, ROUNDS.
set -euo pipefail
export LC_ALL=C.UTF-8
PER_KIND=${PER_KIND:-12}
ROUNDS=${ROUNDS:-15}

usage() {
  sed -n '7,8p' "$0" | sed 's/^# *//' >&2
  exit 2
}
[ $# -ge 3 ] || usage
command=$1
shift

machine() {
  echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

documents() {
  local out=$1 folder
  folder=$(realpath "$2")
  [ -x "$folder/corpus_gen" ] || { echo "documents: no corpus_gen in $folder" >&2; exit 2; }
  "$folder/corpus_gen" --out "$out" --size "${3:-40}" --seed 7 --documents >/dev/null
  for kind in html htm docx xlsx pptx odt pdf eml zip; do
    printf '%s %s  ' "$kind" "$(find "$out" -type f -name "*.$kind" | wc -l)"
  done
  echo
}

conversions() {
  local corpus
  corpus=$(realpath "$1")
  shift
  local folders=()
  for folder in "$@"; do folders+=("$(realpath "$folder")"); done
  # Both arms start the converter through this launcher, which forks it,
  # sets the limit or not, execs it, waits and writes its peak resident KiB
  # and exit status to descriptor 3: a forked interpreter's memory would
  # count as the peak of a converter it starts.
  local launcher
  WORK=$(mktemp -d /tmp/lvlimits.XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
  launcher=$WORK/limited
  cat >"$WORK/limited.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  const unsigned long long limit = strtoull(argv[1], 0, 10);
  const pid_t pid = fork();
  if (pid == 0) {
    close(3);
    const struct rlimit data = {limit, limit};
    if (limit && setrlimit(RLIMIT_DATA, &data) != 0) _exit(126);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
  dprintf(3, "%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
C
  cc -O2 -static -o "$launcher" "$WORK/limited.c"
  machine
  python3 - "$corpus" "$PER_KIND" "$ROUNDS" "${LIMIT_MIB:-}" "$launcher" "${folders[@]}" <<'PYTHON'
import os, statistics, sys, time

corpus, per_kind, rounds, limit_mib, launcher = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
folders = sys.argv[6:]
if limit_mib:
    limit = int(limit_mib) << 20
else:
    # As indexer/converter_run.cpp chooses it.
    memory = os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGESIZE')
    runs = min((memory >> 31) + 1, 32) + 6
    limit = min(max(memory // 2 // runs, 512 << 20), 2 << 30)
print(f"memory limit: {limit >> 20} MiB (RLIMIT_DATA); {rounds} rounds")

kinds = ['html', 'htm', 'docx', 'xlsx', 'pptx', 'odt', 'pdf', 'eml', 'zip']
found = {kind: [] for kind in kinds}
for directory, _, files in os.walk(corpus):
    for name in files:
        extension = name.rsplit('.', 1)[-1].lower()
        if extension in found:
            found[extension].append(os.path.join(directory, name))
documents = {kind: sorted(paths)[:per_kind] for kind, paths in found.items() if paths}

def commands(folder, kind, path):
    if kind == 'zip':
        return [[f'{folder}/lumenvale_Packlister_wrapper/7-Zip/7z', 'l', '-p', '-sccUTF-8', path]]
    return [[f'{folder}/lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt', '-u', '-z=256000000', path],
            [f'{folder}/lumenvale_Fieldpluck_wrapper/Fieldpluck', '-h', 'LVMETA:', path]]

null_out = os.open(os.devnull, os.O_WRONLY)
report_read, report_write = os.pipe()
actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0), (os.POSIX_SPAWN_DUP2, null_out, 1),
           (os.POSIX_SPAWN_DUP2, null_out, 2), (os.POSIX_SPAWN_DUP2, report_write, 3)]

def run(command, data_limit):
    """Seconds, peak resident KiB and whether it succeeded; the two arms differ only in setrlimit."""
    begin = time.perf_counter()
    pid = os.posix_spawn(launcher, [launcher, str(data_limit)] + command, os.environ, file_actions=actions)
    os.waitpid(pid, 0)
    seconds = time.perf_counter() - begin
    peak, code = map(int, os.read(report_read, 64).split())
    return seconds, peak, code == 0

arms = [(folder, data_limit) for folder in folders for data_limit in (0, limit)]
# arm, kind -> per round the mean seconds of one conversion; peak KiB; failures
spans = {(arm, kind): [] for arm in range(len(arms)) for kind in documents}
peaks = {key: 0 for key in spans}
failures = {key: 0 for key in spans}
for round in range(rounds + 1):
    # Each conversion runs in every arm back to back, the arm that starts
    # taking turns, so that a change of the machine's load falls on all alike;
    # round 0 only warms the page cache.
    for kind, paths in documents.items():
        totals = [0.0] * len(arms)
        count = 0
        for path in paths:
            for step in range(len(commands(folders[0], kind, path))):
                count += 1
                for turn in range(len(arms)):
                    arm = (turn + count + round) % len(arms)
                    folder, data_limit = arms[arm]
                    seconds, peak, done = run(commands(folder, kind, path)[step], data_limit)
                    totals[arm] += seconds
                    peaks[arm, kind] = max(peaks[arm, kind], peak)
                    failures[arm, kind] += not done and round > 0
        if round > 0:
            for arm in range(len(arms)):
                spans[arm, kind].append(totals[arm] / count)

names = {folder: f'folder {index + 1}' for index, folder in enumerate(folders)}
for folder, name in names.items():
    print(f'{name}: {folder}')
print(f"{'kind':<5} {'files':>5} {'folder':<9} {'limit':<8} {'ms/run':>7} {'x none':>7} {'peak MiB':>8} {'failed':>6}")
for kind, paths in documents.items():
    for arm, (folder, data_limit) in enumerate(arms):
        median = statistics.median(spans[arm, kind])
        unlimited = statistics.median(spans[arms.index((folder, 0)), kind])
        label = f'{data_limit >> 20} MiB' if data_limit else 'none'
        print(f'{kind:<5} {len(paths):>5} {names[folder]:<9} {label:<8} {median * 1000:7.2f} {median / unlimited:7.3f} '
              f'{peaks[arm, kind] / 1024:8.1f} {failures[arm, kind]:>6}')
# Every kind together: the median over rounds of one conversion's mean time.
total_files = sum(len(paths) for paths in documents.values())
for arm, (folder, data_limit) in enumerate(arms):
    def overall(of_arm):
        return statistics.median(statistics.mean(spans[of_arm, kind][round] for kind in documents)
                                 for round in range(rounds))
    median, unlimited = overall(arm), overall(arms.index((folder, 0)))
    label = f'{data_limit >> 20} MiB' if data_limit else 'none'
    print(f"{'all':<5} {total_files:>5} {names[folder]:<9} {label:<8} {median * 1000:7.2f} {median / unlimited:7.3f} "
          f"{max(peaks[arm, kind] for kind in documents) / 1024:8.1f} {sum(failures[arm, kind] for kind in documents):>6}")
PYTHON
}

case $command in
  documents) documents "$@" ;;
  conversions) conversions "$@" ;;
  *) usage ;;
esac
