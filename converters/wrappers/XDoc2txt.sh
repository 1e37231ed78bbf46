#!/bin/sh
# XDoc2txt: prints the text of an office document, PDF file, web page or mail
# as UTF-16LE without byte-order mark on standard output.
#
#   XDoc2txt -u [-i] [-z=MAXBYTES] PATH
#
# -u asks for UTF-16LE output (the only output there is); -i asks for a
# DocuWorks document, which no converter on this system reads; -z refuses
# files larger than MAXBYTES. The type comes from the extension of PATH.
# Exit codes: 0 text written; 2 no converter for this type; 3 the file could
# not be converted; 64 wrong arguments.
#
# PATH reaches each tool as one argument (or as its standard input) and is
# never part of a command string.
set -u
export LC_ALL=C.UTF-8
export PATH=/usr/bin:/bin
helper="${0%/*}/lv_convert_helper"

docuworks=0
limit=
while [ $# -gt 1 ]; do
  case $1 in
    -u) ;;
    -i) docuworks=1 ;;
    -z=*) limit=${1#-z=} ;;
    *) exit 64 ;;
  esac
  shift
done
[ $# -eq 1 ] || exit 64
# Paths come absolute; a relative one still must not read as an option to the
# tools that take no "--" (odt2txt).
case $1 in
  /*) path=$1 ;;
  *) path=./$1 ;;
esac
[ "$docuworks" -eq 0 ] || exit 2
[ -f "$path" ] && [ -r "$path" ] || exit 3
case $limit in
  '') ;;
  *[!0-9]*) exit 64 ;;
  *) [ "$(wc -c < "$path")" -le "$limit" ] || exit 3 ;;
esac

name=${path##*/}
case $name in
  *.*) extension=$(printf '%s' "${name##*.}" | tr '[:upper:]' '[:lower:]') ;;
  *) extension= ;;
esac

# Writes the text of the file as UTF-8; exits 2 for a type without converter.
extract() {
  case $extension in
    pdf) pdftotext -q -enc UTF-8 -- "$path" - ;;
    # docx2txt would put a path argument into a command line of its own; from
    # standard input it works on a temporary copy with a name it makes itself.
    docx|docm) docx2txt < "$path" ;;
    xlsx|xlsm) "$helper" xlsx "$path" ;;
    pptx|pptm) "$helper" pptx "$path" ;;
    doc|dot|rtf|wri) catdoc -w -d utf-8 -- "$path" ;;
    xls|xlt) xls2csv -d utf-8 -- "$path" ;;
    ppt) catppt -d utf-8 -- "$path" ;;
    odt|ods|odp|odg|sxw|sxc|sxi|sxd) odt2txt --encoding=UTF-8 --width=-1 --subst=none "$path" ;;
    html|htm) html2text -utf8 -nobs -width 100000 < "$path" ;;
    eml|mht) "$helper" mail "$path" ;;
    *) exit 2 ;;
  esac
}

work=$(mktemp -d) || exit 3
trap 'rm -rf -- "$work"' EXIT
trap 'exit 3' HUP INT TERM
extract > "$work/text" 2> "$work/errors" || exit 3
# xls2csv and catppt report an unreadable file on standard error only.
if [ ! -s "$work/text" ] && [ -s "$work/errors" ]; then
  exit 3
fi
"$helper" utf16le < "$work/text" || exit 3
