#!/bin/sh
# lumenvale_OCR_wrapper: recognises the text of an image with tesseract
# (Japanese and English; English alone when the Japanese data is missing) and
# prints it in code page 932 on standard output.
#
#   lumenvale_OCR_wrapper PATH
#
# Exit codes: 0 text written; 3 no image or not recognised (tesseract failed
# or ran out of memory); 64 wrong arguments. Only files that start like an
# image reach tesseract, which takes any other file as a list of further
# image paths to read. The helper reads tesseract's text through a pipe, so a
# run killed with its process group leaves no file behind.
set -u
export LC_ALL=C.UTF-8
export PATH=/usr/bin:/bin
# Several indexing slots run at once; one thread each keeps them from
# crowding out one another.
export OMP_THREAD_LIMIT=1
helper="${0%/*}/lv_convert_helper"

[ $# -eq 1 ] || exit 64
# Paths come absolute; a relative one still must not read as an option to
# tesseract, which takes no "--".
case $1 in
  /*) path=$1 ;;
  *) path=./$1 ;;
esac
"$helper" image "$path" || exit 3
languages=eng
if tesseract --list-langs 2> /dev/null | grep -qx jpn; then
  languages=jpn+eng
fi
"$helper" recognise "$path" "$languages" || exit 3
