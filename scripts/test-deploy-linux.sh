#!/usr/bin/env bash
# Follows README.md's section "Deploying on Linux" literally, so that it cannot drift
# from what works: builds the .deb (scripts/package.sh deb), makes a fresh minimal
# Debian 12 root with debootstrap (about 100 MB from Debian's archive), copies the .deb
# into its /root and runs each ```sh block of the section there, in order, as root in
# /root, each with bash -e, then checks what the block left:
#   the install     apt installs the .deb with its declared dependencies alone: nothing
#                   else is in the root yet, and ldd finds every library of exfilter
#                   and exarc; then what a standard Debian 12 system already has is
#                   added (systemd, cron, logrotate)
#   the account     exchange exists, a system account with its own group, no login
#   directories     owners and modes as the section's table gives them
#   configuration   both files Windows-1251 with CR LF, their drafts' text, owned by
#                   exchange, 0640, the base list beginning with the two directories
#   test archives   one per enabled base in the source directory
#   --check         exit status 0, "Итог: замечаний нет"
#   --dry-run       each base would be delivered; nothing written, no log
#   the first run   exit status 0; both archives delivered and filtered as the rules
#                   say; the log's base, delivery, summary and last lines
#   the timer       enabled (timers.target.wants); the cron file in place
#   logrotate       the snippet's debug run raises no error; a forced rotation leaves
#                   log.txt.1 and a new log.txt of exchange, 0640, that the next run
#                   appends to
# and after the blocks: the group reads the archives and no one else does (a member
# of the group reads them, another account does not), a new one 0640 under the unit's
# umask; drafts
# left unconverted make --check print the lines the section quotes, exit status 1;
# a root-owned 0644 rule file stops a run at once with status 1 and its log line.
# No systemd runs in a chroot: there, "systemctl" is a stand-in that passes everything
# to the real one offline (SYSTEMD_OFFLINE=1) without --now, so enabling is done and
# checked but nothing is started; lines the section marks "# needs systemd running"
# are skipped and listed. Needs root. Usage: scripts/test-deploy-linux.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 1; }

if ! dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed"; then
  apt-get -o DPkg::Lock::Timeout=600 -qq update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq install -y \
    --no-install-recommends debootstrap >/dev/null
fi
scripts/package.sh deb >/dev/null
version=$(sed -n 's/^project(exfilter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/packages/exfilter_${version}_amd64.deb

scratch=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-deploy.XXXXXX")
target=$scratch/root
cleanup() {
  umount "$target/proc" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# The section's blocks: NN.sh for each ```sh block, NN.text for each ```text block.
blocks=$scratch/blocks
mkdir "$blocks"
awk -v dir="$blocks" '
  /^## / { inside = ($0 == "## Deploying on Linux"); next }
  !inside { next }
  !kind && /^```(sh|text)$/ { kind = substr($0, 4); file = sprintf("%s/%02d.%s", dir, ++n, kind); printf "" > file; next }
  kind && /^```$/ { close(file); kind = ""; next }
  kind { print > file }
' README.md
[ -n "$(ls "$blocks"/*.sh 2>/dev/null)" ] || { echo "README.md: no section \"Deploying on Linux\" with sh blocks" >&2; exit 1; }

echo "debootstrap into $target"
mkdir "$target"
debootstrap --variant=minbase bookworm "$target" >"$scratch/debootstrap.log" 2>&1 ||
  { cat "$scratch/debootstrap.log" >&2; exit 1; }
mount -t proc proc "$target/proc"
# No service starts inside the root; apt answers its own question as an operator would.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod +x "$target/usr/sbin/policy-rc.d"
echo 'APT::Get::Assume-Yes "true";' >"$target/etc/apt/apt.conf.d/90assume-yes"
cat >"$target/usr/local/sbin/systemctl" <<'EOF'
#!/bin/bash
# The test's stand-in: no systemd runs in this root, so nothing can be started.
args=()
for arg in "$@"; do [ "$arg" = --now ] || args+=("$arg"); done
SYSTEMD_OFFLINE=1 exec /usr/bin/systemctl "${args[@]}"
EOF
chmod +x "$target/usr/local/sbin/systemctl"
cp "$deb" "$target/root/"

in_root() {
  chroot "$target" /usr/bin/env -i PATH=/usr/local/sbin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
as_exchange() { in_root runuser -u exchange -- "$@"; }
utf8() { iconv -f CP1251 -t UTF-8 "$@"; }
mode() { in_root stat -c '%U:%G %a' "$1"; }
x=/srv/exchange

# Each check below names what the section must still hold; one never reached is a
# section that lost a step.
declare -A reached=()
check_block() {
  local text=$1 out=$2
  case $text in
    *"apt install ./exfilter_"*)
      reached[install]=1
      # shellcheck disable=SC2016 # dpkg-query's format, not the shell's
      if in_root dpkg-query -W -f='${Status}' exfilter | grep -q "install ok installed" &&
        ! in_root ldd /usr/bin/exfilter /usr/libexec/exfilter/exarc | grep 'not found'; then
        pass "install: apt installed the .deb with its declared dependencies alone"
      else
        fail "install: the .deb did not install, or a library is missing"
      fi
      # What a standard Debian 12 system has and a minimal root lacks.
      in_root apt-get -qq install --no-install-recommends systemd cron logrotate \
        >"$scratch/standard.log" 2>&1 || { cat "$scratch/standard.log" >&2; exit 1; }
      ;;
    *useradd*)
      reached[account]=1
      local entry
      entry=$(in_root getent passwd exchange || true)
      if [ -n "$entry" ] && [ "$(cut -d: -f3 <<<"$entry")" -lt 1000 ] &&
        [ "$(cut -d: -f7 <<<"$entry")" = /usr/sbin/nologin ] &&
        [ "$(in_root id -gn exchange)" = exchange ]; then
        pass "account: exchange is a system account of its own group, no login"
      else
        fail "account: exchange is not as the section says: '$entry'"
      fi
      ;;
    *"install -d"*)
      reached[directories]=1
      if [ "$(mode $x)" = "exchange:exchange 750" ] && [ "$(mode $x/in)" = "exchange:exchange 2770" ] &&
        [ "$(mode $x/out)" = "exchange:exchange 750" ]; then
        pass "directories: owners and modes as in the table"
      else
        fail "directories: $(mode $x), in $(mode $x/in), out $(mode $x/out)"
      fi
      ;;
    *"iconv -f UTF-8 -t CP1251"*)
      reached[configuration]=1
      local file draft ok=yes
      for file in 1C_BASE2.dat:bases.txt 1C_TELK2.dat:rules.txt; do
        draft=$target/root/${file#*:} file=$x/${file%%:*}
        [ "$(mode "$file")" = "exchange:exchange 640" ] || ok=no
        file=$target$file
        [ "$(grep -c $'\r$' "$file")" -eq "$(wc -l <"$file")" ] || ok=no
        tr -d '\r' <"$file" | utf8 | cmp -s - "$draft" || ok=no
        grep -q 'Север' "$draft" || ok=no
      done
      [ "$(head -2 "$target$x/1C_BASE2.dat" | tr -d '\r' | tr '\n' ' ')" = "$x/in $x/out " ] || ok=no
      if [ $ok = yes ]; then
        pass "configuration: Windows-1251 with CR LF, the drafts' text, exchange's, 0640, directories first"
      else
        fail "configuration: the two files are not as the section says"
      fi
      ;;
    *"exarc a "*)
      reached[archives]=1
      if [ -f "$target$x/in/sever.zip" ] && [ -f "$target$x/in/yug.zip" ]; then
        pass "test archives: one per enabled base in the source directory"
      else
        fail "test archives: $(ls "$target$x/in")"
      fi
      ;;
    *"exfilter --check"*)
      reached[check]=1
      if grep -qx 'Итог: замечаний нет' "$out"; then
        pass "--check: exit status 0, no remarks"
      else
        fail "--check: $(tail -1 "$out")"
      fi
      ;;
    *"exfilter --dry-run"*)
      reached[dry_run]=1
      if grep -q "База будет выгружена в $x/out/sever.zip" "$out" &&
        grep -q "База будет выгружена в $x/out/yug.zip" "$out" &&
        [ -z "$(ls -A "$target$x/out")" ] && [ ! -e "$target$x/log.txt" ]; then
        pass "--dry-run: exit status 0, both bases would be delivered, nothing written"
      else
        fail "--dry-run: $(tail -1 "$out"); out: $(ls -A "$target$x/out")"
      fi
      ;;
    *"exfilter $x/"*)
      reached[run]=1
      check_first_run "$out"
      ;;
    *"enable --now exfilter.timer"*)
      reached[timer]=1
      if [ "$(in_root systemctl is-enabled exfilter.timer)" = enabled ] &&
        [ -L "$target/etc/systemd/system/timers.target.wants/exfilter.timer" ] &&
        grep -qx 'User=exchange' "$target/etc/systemd/system/exfilter.service"; then
        pass "timer: exfilter.timer enabled, its service runs as exchange"
      else
        fail "timer: exfilter.timer is not enabled"
      fi
      ;;
    *"/etc/cron.d/exfilter"*)
      reached[cron]=1
      if [ "$(mode /etc/cron.d/exfilter)" = "root:root 644" ] &&
        grep -q "  exchange  .*/usr/bin/exfilter $x/\$" "$target/etc/cron.d/exfilter"; then
        pass "cron: /etc/cron.d/exfilter runs exfilter $x/ as exchange"
      else
        fail "cron: /etc/cron.d/exfilter is not in place"
      fi
      ;;
    *"/etc/logrotate.d/exfilter"*)
      reached[logrotate]=1
      check_rotation "$out"
      ;;
  esac
}

check_first_run() {
  local out=$1 log=$scratch/log look=$target/tmp/look
  utf8 "$target$x/log.txt" | sed 's/^[0-9:]*: //' >"$log"
  if ! grep -qx 'exit status 0' "$out"; then
    fail "first run: $(cat "$out")"
    return
  fi
  local line missing=""
  for line in '-Север-Завершение выгрузки' '-Юг-Завершение выгрузки' \
    "     Архив записан: $x/out/sever.zip, байт - " "     Архив записан: $x/out/yug.zip, байт - "; do
    grep -qF -- "$line" "$log" || missing+=" [$line]"
  done
  [ "$(tail -2 "$log" | tr -d '\r' | tr '\n' '|')" = 'Итог: баз выгружено - 2, с ошибками - 0, отключено - 0|Стоп.|' ] ||
    missing+=" [the summary and Стоп. last]"
  [ "$(mode $x/log.txt | cut -d' ' -f1)" = exchange:exchange ] || missing+=" [log.txt owned by exchange]"
  # Север loses its invoice "С-0001" (rule 1), Юг the invoice of Север (rule 3).
  local base
  for base in sever yug; do
    mkdir -p "$look/$base"
    in_root /usr/libexec/exfilter/exarc e -y -ibck -o+ "$x/out/$base.zip" '*.*' "/tmp/look/$base/" >/dev/null
  done
  data() { utf8 "$look/$1/1CV77.DAT"; }
  { data sever | grep -q '"С-0001"' || ! data sever | grep -q '"Н-0001"'; } && missing+=" [sever.zip filtered]"
  { data yug | grep -q '"Н-0001"' || ! data yug | grep -q '"С-0001"'; } && missing+=" [yug.zip filtered]"
  if [ -z "$missing" ]; then
    pass "first run: exit status 0, both archives delivered and filtered, the log's lines"
  else
    fail "first run: not as the section says:$missing"
  fi
}

check_rotation() {
  local out=$1
  if grep -qi 'error\|insecure' "$out"; then
    fail "logrotate: its debug run complains: $(grep -i 'error\|insecure' "$out" | head -2)"
    return
  fi
  in_root logrotate --force --state /tmp/logrotate.state /etc/logrotate.d/exfilter
  local status=0
  as_exchange exfilter $x/ || status=$?
  if [ -s "$target$x/log.txt.1" ] && [ "$(mode $x/log.txt)" = "exchange:exchange 640" ] &&
    [ "$status" -eq 0 ] && [ "$(utf8 "$target$x/log.txt" | head -1 | sed 's/^[0-9:]*: //')" = $'Старт.\r' ]; then
    pass "logrotate: log.txt rotated, the new one exchange's, 0640, and the next run writes it"
  else
    fail "logrotate: rotation gave $(ls "$target$x"), log.txt $(mode $x/log.txt), run status $status"
  fi
}

# The section, block by block.
skipped=()
for block in "$blocks"/*.sh; do
  while IFS= read -r line; do skipped+=("$line"); done < <(grep '# needs systemd running' "$block" || true)
  sed -i 's/^.*# needs systemd running.*$/: skipped, needs systemd running/' "$block"
  cp "$block" "$target/tmp/block.sh"
  out=$scratch/out.${block##*/}
  if ! in_root bash -c 'cd /root && bash -e -o pipefail /tmp/block.sh' >"$out" 2>&1; then
    echo "FAIL: this block of \"Deploying on Linux\" failed:" >&2
    sed 's/^/  | /' "$block" >&2
    sed 's/^/  > /' "$out" >&2
    exit 1
  fi
  check_block "$(cat "$block")" "$out"
done
for line in "${skipped[@]}"; do echo "skipped (needs systemd running): ${line%%  *}"; done

for step in install account directories configuration archives check dry_run run timer cron logrotate; do
  [ -n "${reached[$step]:-}" ] || fail "the section has no block for the step '$step' any more"
done

# The target: the group reads what a run under the unit's umask delivers, no one else
# does. A new archive takes the umask, a replaced one keeps its mode.
umask_value=$(sed -n 's/^UMask=//p' "$target/etc/systemd/system/exfilter.service")
rm "$target$x/out/sever.zip"
as_exchange bash -c "umask $umask_value && exec exfilter $x/"
in_root useradd --system --groups exchange collector
in_root useradd --system outsider
if [ "$(mode $x/out/sever.zip)" = "exchange:exchange 640" ] &&
  in_root runuser -u collector -- cat $x/out/sever.zip $x/out/yug.zip >/dev/null &&
  ! in_root runuser -u outsider -- cat $x/out/yug.zip >/dev/null 2>&1; then
  pass "target: a new archive is 0640 under UMask=$umask_value; the group reads the archives, no one else"
else
  fail "target: $(mode $x/out/sever.zip) under UMask=$umask_value, or the wrong accounts read it"
fi

# Drafts copied without their conversion: --check says what the section quotes.
quoted=$(find "$blocks" -name '*.text' | sort | head -1)
saved=$scratch/saved
mkdir "$saved"
cp -p "$target$x/1C_BASE2.dat" "$target$x/1C_TELK2.dat" "$saved/"
in_root install -o exchange -g exchange -m 0640 /root/bases.txt $x/1C_BASE2.dat
in_root install -o exchange -g exchange -m 0640 /root/rules.txt $x/1C_TELK2.dat
status=0
as_exchange exfilter --check $x/ >"$scratch/unconverted" 2>&1 || status=$?
if [ -z "$quoted" ]; then
  fail "unconverted: the section quotes no --check lines for drafts left in UTF-8"
elif [ "$status" -eq 1 ] && ! grep -vxFf "$scratch/unconverted" "$quoted" >/dev/null; then
  pass "unconverted: --check exits 1 with the lines the section quotes"
else
  fail "unconverted: --check exited $status; lines the section quotes but it did not print:"
  grep -vxFf "$scratch/unconverted" "$quoted" >&2 || true
fi
cp -p "$saved"/* "$target$x/"

# A root-owned 0644 rule file stops a run at once.
chown root:root "$target$x/1C_TELK2.dat"
chmod 0644 "$target$x/1C_TELK2.dat"
status=0
as_exchange exfilter $x/ || status=$?
if [ "$status" -eq 1 ] &&
  utf8 "$target$x/log.txt" | grep -q 'Не удалось открыть файл с условиями выгрузки (1C_TELK2.dat)!'; then
  pass "root-owned rule file: the run stops with status 1 and the section's log line"
else
  fail "root-owned rule file: the run exited $status"
fi

if [ "$failures" -ne 0 ]; then
  echo "deploy: $failures check(s) failed" >&2
  exit 1
fi
echo "deploy: the section \"Deploying on Linux\" works as written"
