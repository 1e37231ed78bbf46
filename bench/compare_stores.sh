#!/usr/bin/env bash
# Builds the index of one folder with two lvbench programs (say, one built
# before a change and one after) and checks that they write the same stores:
# every file of _lv_index byte for byte, except what records the time of the
# build (the time field of every store header and the column of read times,
# m_fileNameDB_MKDate, whose size must still agree).
#
#   bench/compare_stores.sh LVBENCH_A LVBENCH_B FOLDER [lvbench build options...]
#
# The options (--threads N, --flush-mib N) go to both builds, so that one
# program can also be compared with itself under other settings. Exits 0 when
# the stores are identical, 1 with the differing files listed otherwise.
# WORK names the folder of the two program folders (default: a temporary
# folder, removed at the end unless KEEP=1).
set -euo pipefail

usage() {
  echo "usage: bench/compare_stores.sh LVBENCH_A LVBENCH_B FOLDER [lvbench build options...]" >&2
  exit 2
}
[ $# -ge 3 ] || usage
LVBENCH_A=$1
LVBENCH_B=$2
FOLDER=$3
shift 3
[ -x "$LVBENCH_A" ] && [ -x "$LVBENCH_B" ] && [ -d "$FOLDER" ] || usage
if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/lvstores.XXXXXX)
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
fi

# The header of a record store (CBaseDB0.cdb) holds the time of the last
# write at bytes 132 to 135 (cmp counts from 1).
HEADER_TIME_FIRST=133
HEADER_TIME_LAST=136
READ_TIMES_COLUMN=m_fileNameDB_MKDate

for side in A B; do
  program=LVBENCH_$side
  "${!program}" build "$@" "$FOLDER" "$WORK/$side" >"$WORK/$side.out" 2>&1 || {
    echo "compare_stores.sh: the build with ${!program} failed:" >&2
    tail -n 5 "$WORK/$side.out" >&2
    exit 1
  }
done

INDEX_A=$WORK/A/_lv_index
INDEX_B=$WORK/B/_lv_index
differences=0
report() {
  echo "differs: $1"
  differences=$((differences + 1))
}
while IFS= read -r file; do
  a=$INDEX_A/$file
  b=$INDEX_B/$file
  if [ ! -f "$b" ]; then
    report "$file (only in the first index)"
  elif [ "$(basename "$file")" = CBaseDB0.cdb ]; then
    if [ "$(stat -c %s "$a")" != "$(stat -c %s "$b")" ] ||
      cmp -l "$a" "$b" | awk -v first=$HEADER_TIME_FIRST -v last=$HEADER_TIME_LAST \
        '$1 < first || $1 > last { found = 1 } END { exit !found }'; then
      report "$file (outside the time of the header)"
    fi
  elif [ "$(dirname "$file")" = "$READ_TIMES_COLUMN" ]; then
    [ "$(stat -c %s "$a")" = "$(stat -c %s "$b")" ] || report "$file (size)"
  elif ! cmp -s "$a" "$b"; then
    report "$file"
  fi
done < <(cd "$INDEX_A" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
while IFS= read -r file; do
  [ -f "$INDEX_A/$file" ] || report "$file (only in the second index)"
done < <(cd "$INDEX_B" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

files=$(cd "$INDEX_A" && find . -type f | wc -l)
if [ $differences -gt 0 ]; then
  echo "compare_stores.sh: $differences of $files files differ"
  exit 1
fi
echo "compare_stores.sh: the stores are identical ($files files, $(du -sk "$INDEX_A" | cut -f1) KiB)"
