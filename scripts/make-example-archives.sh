#!/usr/bin/env bash
# Remakes the sample archives of the runnable example, examples/exchange/in: one per
# base line of examples/exchange/1C_BASE2.dat, each holding examples/1CV77.DAT and
# examples/exchange.ini, packed by the build tree's exarc in the format the name asks
# for (ZIP, and 7z for zapad.7z: formats that WinRAR unpacks as well). The files carry
# a fixed time stamp, so that the same inputs give the same archives. They are kept in
# the tree rather than made by the build: the Windows cross-build has no exarc, and the
# .deb and both zips must ship the same bytes. scripts/test-packages.sh checks that they
# still hold the current files.
# Usage: scripts/make-example-archives.sh   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
exarc=build/bin/exarc
[ -x "$exarc" ] || { echo "no $exarc: build first" >&2; exit 1; }
pack=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-example.XXXXXX")
trap 'rm -rf "$pack"' EXIT
rm -f examples/exchange/in/*
tail -n +3 examples/exchange/1C_BASE2.dat | tr -d '\r' | while IFS=, read -r flag name archive; do
  cp examples/1CV77.DAT examples/exchange.ini "$pack/"
  TZ=UTC touch -d '2026-01-01 00:00:00' "$pack/1CV77.DAT" "$pack/exchange.ini"
  TZ=UTC "$exarc" a -y -ibck -ep -df "examples/exchange/in/$archive" "$pack/" >/dev/null
  echo "examples/exchange/in/$archive: $(wc -c <"examples/exchange/in/$archive") bytes"
done
