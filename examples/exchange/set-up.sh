#!/bin/sh
# Makes this example exchange runnable where it lies: sets lines 1 and 2 of its base
# list, 1C_BASE2.dat, to the absolute source and target directories beside this script
# (in and out), keeps the base lines below them as they are (Windows-1251 text with
# CR LF line ends), and makes the two directories if they are missing. Run it in a copy
# that the account running exfilter owns, e.g.
#   cp -r /usr/share/doc/exfilter/examples/exchange /srv/exchange
#   sh /srv/exchange/set-up.sh
# Running it again (after the copy has moved, say) sets the two lines again.
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)
list=$here/1C_BASE2.dat
[ -f "$list" ] || { echo "set-up.sh: no $list" >&2; exit 1; }
mkdir -p "$here/in" "$here/out"
# The directory names go into the file in Windows-1251, as exfilter reads them; a name
# with a character that has no Windows-1251 form stops here rather than be misread.
if ! printf '%s\r\n%s\r\n' "$here/in" "$here/out" | iconv -f UTF-8 -t CP1251 >"$list.new"; then
  rm -f "$list.new"
  echo "set-up.sh: $here cannot be written in Windows-1251; move the example elsewhere" >&2
  exit 1
fi
LC_ALL=C sed 1,2d "$list" >>"$list.new"
mv "$list.new" "$list"
echo "set-up.sh: $list now names $here/in and $here/out"
