#!/bin/sh
# Writes SOURCE (UTF-8 text with LF line ends) to TARGET as a Windows text file in
# UTF-16LE with a byte-order mark and CR LF line ends.
set -eu
{ printf '\377\376'; sed 's/$/\r/' "$1" | iconv -f UTF-8 -t UTF-16LE; } > "$2.part"
mv "$2.part" "$2"
