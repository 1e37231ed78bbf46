#!/bin/sh
# The format check in a tree copied without git: it fails on a badly
# formatted source and names it, passes once --fix has rewritten it, leaves
# build folders alone, and fails on a tree where it finds no source.
set -eu
source_root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/tree/scripts" "$work/tree/engine" "$work/tree/build/gen"
cp "$source_root/scripts/check-format" "$work/tree/scripts/"
cp "$source_root/.clang-format" "$work/tree/"
printf 'int Add(int a, int b) { return a + b; }\n' >"$work/tree/engine/good.cpp"
printf 'int   Sub( int a,int b )\n{return a-b;}\n' >"$work/tree/engine/bad.h"
# Generated sources in a build folder are not the repository's.
touch "$work/tree/build/CMakeCache.txt"
printf 'int   Gen( ){return 0;}\n' >"$work/tree/build/gen/generated.cpp"
[ ! -e "$work/tree/.git" ] || fail "the copy holds .git"

if "$work/tree/scripts/check-format" 2>"$work/report"; then
  fail "a badly formatted source passed"
fi
grep -q 'engine/bad.h' "$work/report" || fail "the report does not name engine/bad.h: $(cat "$work/report")"
if grep -q 'good.cpp\|generated.cpp' "$work/report"; then
  fail "the report names a file that is not at fault: $(cat "$work/report")"
fi

"$work/tree/scripts/check-format" --fix
"$work/tree/scripts/check-format" 2>"$work/report" || fail "the tree fails after --fix: $(cat "$work/report")"
grep -q 'Gen( )' "$work/tree/build/gen/generated.cpp" || fail "--fix rewrote a file in a build folder"

rm -r "$work/tree/engine"
if "$work/tree/scripts/check-format" 2>"$work/report"; then
  fail "a tree without sources passed"
fi
grep -q 'no C++ source' "$work/report" || fail "no clear message for an empty tree: $(cat "$work/report")"
echo "check-format: all cases hold"
