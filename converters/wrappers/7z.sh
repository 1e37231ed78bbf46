#!/bin/sh
# 7z: lists the contents of an archive or disk image through 7zz, in the
# output format of 7-Zip's "l" command: one line per member (date, time,
# attributes, size, packed size, name) and nothing else, since the output is
# indexed as the archive's text. The tool's banner, its scan report, the
# archive's own path and properties, the column headings and the totals
# (-ba) would be words of every archive. Member names that are not UTF-8
# (stored in code page 932 on Japanese Windows, where 7-Zip reads them so)
# come out in UTF-8 through lv_listing_names, which runs the lister.
#
# Debian's 7zz has no RAR reader: an archive that starts with the signature
# of RAR 4 or RAR 5, whatever its extension, is listed in the same form by
# lv_rar_listing over libarchive.
#
#   7z l [-pPASSWORD] [-sccCHARSET] PATH
#
# Exit codes: those of 7-Zip (0 done, 1 warning, 2 fatal error, 7 wrong
# arguments). PATH reaches 7zz as one argument after "--", with wildcard
# matching of names switched off (-spd), so that a file named "a*.zip" is
# that file alone.
set -u
export LC_ALL=C.UTF-8
export PATH=/usr/bin:/bin
helper="${0%/*}/lv_listing_names"
rar_lister="${0%/*}/lv_rar_listing"

[ $# -ge 2 ] && [ "$1" = l ] || exit 7
shift
password=
charset=UTF-8
while [ $# -gt 1 ]; do
  case $1 in
    -p*) password=${1#-p} ;;
    -scc*) charset=${1#-scc} ;;
    *) exit 7 ;;
  esac
  shift
done
case $(od -An -tx1 -N8 -- "$1" 2> /dev/null) in
  " 52 61 72 21 1a 07 00"* | " 52 61 72 21 1a 07 01 00"*) exec "$helper" "$rar_lister" "$1" ;;
esac
exec "$helper" 7zz l -ba "-p$password" "-scc$charset" -spd -- "$1"
