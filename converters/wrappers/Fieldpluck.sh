#!/bin/sh
# Fieldpluck: prints the metadata of a file, one "Name: value" line per field,
# each line behind PREFIX, as UTF-16LE without byte-order mark on standard
# output. The fields of the file system (name, size, times, permissions) are
# left out: the index knows them already.
#
#   Fieldpluck -h PREFIX PATH
#
# Exit codes: 0 metadata written; 3 the file could not be read; 64 wrong
# arguments. PATH reaches exiftool as one argument after "--".
set -u
export LC_ALL=C.UTF-8
export PATH=/usr/bin:/bin
helper="${0%/*}/lv_convert_helper"

prefix=
while [ $# -gt 1 ]; do
  case $1 in
    -h)
      [ $# -gt 2 ] || exit 64
      prefix=$2
      shift 2
      ;;
    *) exit 64 ;;
  esac
done
[ $# -eq 1 ] || exit 64

work=$(mktemp) || exit 3
trap 'rm -f -- "$work"' EXIT
trap 'exit 3' HUP INT TERM
exiftool -s -s -q -q -charset UTF8 --File:all --ExifTool:all -- "$1" > "$work" 2> /dev/null || exit 3
"$helper" utf16le "$prefix" < "$work" || exit 3
