#!/usr/bin/env bash
# The Debian packages as an operator meets them, on this machine: builds orvane, orvane-server
# and orvane-backend with scripts/package (and once more at a higher version), installs them
# with apt, verifies the installed units, runs orvane-server and orvane-backend as their
# packaged users from the packaged units and configuration (a headless bot joins the battle, a
# save reaches the backend), upgrades with a changed configuration, removes and purges them,
# and checks that nothing of them is left: files, users, processes, units.
#
# Maintainer scripts run twice where this machine has no running systemd: as they are, and
# in a mount namespace where /run/systemd/system exists and systemctl is a stand-in that
# records what it is asked (so the restart on upgrade and the stop on removal are checked).
#
#   tests/deploy/package_test.sh [BUILD_DIR]
#
# BUILD_DIR: a CMake build to reuse (default build/release when it is configured, else the
# packages' own build/package). Needs root (it installs packages, as CI does); exit 77
# (skipped) otherwise. It refuses to run where any of the packages, their users or /etc/orvane
# already exist, and it purges everything it installed, also when it fails part-way.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
packages=(orvane orvane-server orvane-backend)
users=(orvane-server orvane-backend)
say() { echo "package test: $*"; }
fail() { echo "package test: FAILED: $*" >&2; exit 1; }

if [[ $(id -u) -ne 0 ]]; then
  say "needs root (it installs and purges packages): skipped"
  exit 77
fi
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv "not-installed"; then
    fail "$p is installed on this machine; this test installs and purges it: remove it first"
  fi
done
for u in "${users[@]}"; do
  if getent passwd "$u" >/dev/null || getent group "$u" >/dev/null; then
    fail "the user or group $u exists already; this test creates and deletes it"
  fi
done
[[ ! -e /etc/orvane ]] || fail "/etc/orvane exists (a hand-made install?); the packages own it"

build_dir=${1:-}
if [[ -z "$build_dir" && -f "$repo/build/release/CMakeCache.txt" ]]; then
  build_dir=$repo/build/release
fi
build_args=()
[[ -n "$build_dir" ]] && build_args=(--build-dir "$build_dir")

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-package.XXXXXX")
chmod 0755 "$work"  # apt reads the packages as its own unprivileged user
pids=()
runtime_dirs=()
made_links=()
installed=0
cleanup() {
  local rc=$? p
  set +e
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do timeout 15 tail --pid="$p" -f /dev/null 2>/dev/null || kill -KILL "$p" 2>/dev/null; done
  if [[ $installed -eq 1 ]]; then
    DEBIAN_FRONTEND=noninteractive timeout 300 dpkg --force-confnew --purge "${packages[@]}" \
      >"$work/cleanup-purge.log" 2>&1 || cat "$work/cleanup-purge.log" >&2
  fi
  for u in "${users[@]}"; do
    getent passwd "$u" >/dev/null && userdel "$u"
    getent group "$u" >/dev/null && groupdel "$u"
  done
  for p in "${runtime_dirs[@]}" "${made_links[@]}"; do rm -rf "$p"; done
  [[ $rc -ne 0 ]] && echo "package test: logs in $work (kept)" >&2 || rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Everything on this machine named after the packages, where packages put files (not
# /usr/local, nor the source trees).
leftovers() {
  find /etc /lib/systemd /usr/bin /usr/games /usr/sbin /usr/share /usr/lib/systemd /var/lib /run \
    -xdev -path /var/lib/docker -prune -o -name '*orvane*' -print 2>/dev/null | sort
}
free_udp_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    ss -Hlun 2>/dev/null | grep -q ":$p[[:space:]]" || { echo "$p"; return; }
  done
  fail "no free UDP port"
}
wait_for() {  # log, text, seconds
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  tail -n 20 "$1" >&2
  fail "no \"$2\" in $(basename "$1") within $3 s"
}
apt_do() {  # log, [--systemd], apt arguments...: bounded, never asking
  local log=$1 pre=()
  shift
  if [[ $1 == --systemd ]]; then
    pre=(with_systemd)
    shift
  fi
  if ! "${pre[@]}" env DEBIAN_FRONTEND=noninteractive timeout 600 apt -y -q \
    -o DPkg::Lock::Timeout=120 -o "DPkg::Path=$stub:/usr/sbin:/usr/bin:/sbin:/bin" \
    --no-install-recommends "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    fail "apt $*"
  fi
}

# A stand-in systemctl first on the PATH of every maintainer script (apt's DPkg::Path): it
# records its arguments.
stub=$work/stub
mkdir -p "$stub"
printf '#!/bin/sh\necho "$*" >>"%s/systemctl.log"\nexit 0\n' "$work" >"$stub/systemctl"
printf '#!/bin/sh\nexit 0\n' >"$stub/policy-rc.d"
chmod +x "$stub/systemctl" "$stub/policy-rc.d"
: >"$work/systemctl.log"
# Runs "$@" as if systemd were running: /run/systemd/system exists, services may be started
# (policy-rc.d allows it), systemctl is the stand-in.
can_pretend=1
unshare --mount --propagation private true 2>/dev/null || can_pretend=0
with_systemd() {
  unshare --mount --propagation private -- bash -euc '
    if [ -d /run/systemd ]; then run=/run/systemd; else run=/run; fi
    mount -t tmpfs -o size=1m,mode=0755 orvane-test "$run"
    mkdir -p /run/systemd/system
    if [ -e /usr/sbin/policy-rc.d ]; then mount --bind "$0" /usr/sbin/policy-rc.d; fi
    exec "$@"' "$stub/policy-rc.d" "$@"
}
systemctl_calls() {
  tee -a "$work/systemctl-all.log" <"$work/systemctl.log"
  : >"$work/systemctl.log"
}
has_systemd=0
[[ -d /run/systemd/system ]] && has_systemd=1

# --- Build: the packages, and the same at a higher version for the upgrade.
version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
next=$version+pkgtest1
export DEB_BUILD_OPTIONS=noautodbgsym
say "building the packages $version and $next${build_dir:+ in $build_dir}"
start=$SECONDS
timeout 2700 "$repo/scripts/package" "${build_args[@]}" --out "$work/v1" >"$work/package-v1.log" 2>&1 ||
  { tail -n 30 "$work/package-v1.log" >&2; fail "scripts/package"; }
say "built and checked with lintian in $((SECONDS - start)) s"
timeout 600 "$repo/scripts/package" "${build_args[@]}" --version "$next" --out "$work/v2" --no-lintian \
  >"$work/package-v2.log" 2>&1 || { tail -n 30 "$work/package-v2.log" >&2; fail "scripts/package --version $next"; }
arch=$(dpkg --print-architecture)
v1=() v2=()
for p in "${packages[@]}"; do
  v1+=("$work/v1/${p}_${version}_${arch}.deb")
  v2+=("$work/v2/${p}_${next}_${arch}.deb")
done
ls "${v1[@]}" "${v2[@]}" >/dev/null || fail "scripts/package did not make the three packages"

# --- Install: users, directories, configuration, units; nothing started or enabled.
leftovers >"$work/before.txt"
say "apt install ${v1[*]##*/}"
installed=1
apt_do "$work/install.log" install "${v1[@]}"
calls=$(systemctl_calls)
if [[ $has_systemd -eq 0 && -n "$calls" ]]; then
  fail "without a running systemd the maintainer scripts still called systemctl: $calls"
fi
for u in "${users[@]}"; do
  IFS=: read -r _ _ uid _ _ home shell < <(getent passwd "$u") || fail "no user $u after installing"
  [[ $uid -lt 1000 && "$shell" == /usr/sbin/nologin && "$home" == "/var/lib/$u" ]] ||
    fail "$u is not a system user without a login ($uid, $home, $shell)"
done
check_mode() {  # path, owner:group, mode
  local got
  got=$(stat -c '%U:%G %a' "$1") || fail "no $1"
  [[ "$got" == "$2 $3" ]] || fail "$1 is $got, not $2 $3"
}
check_mode /var/lib/orvane-backend orvane-backend:orvane-backend 700
check_mode /var/lib/orvane-server orvane-server:orvane-server 750
check_mode /etc/orvane/backend.env root:root 600
check_mode /etc/orvane/server.conf root:orvane-server 640
dpkg-query -W -f='${Conffiles}\n' orvane-server | grep -q '^ /etc/orvane/server.conf ' ||
  fail "/etc/orvane/server.conf is not a conffile of orvane-server"
dpkg-query -W -f='${Conffiles}\n' orvane-backend | grep -q '^ /etc/orvane/backend.env ' ||
  fail "/etc/orvane/backend.env is not a conffile of orvane-backend"
for f in /usr/games/orvane /usr/share/applications/orvane.desktop \
         /usr/share/icons/hicolor/scalable/apps/orvane.svg /usr/share/orvane/examples/moves.json \
         /usr/bin/orvane-server /usr/bin/orvane-backend /lib/systemd/system/orvane-backend.service \
         /lib/systemd/system/orvane-server@.service /usr/share/doc/orvane-server/README.md.gz \
         /usr/share/doc/orvane-backend/copyright; do
  [[ -e $f ]] || fail "the packages installed no $f"
done
zgrep -q '^## Running a battle server' /usr/share/doc/orvane-server/README.md.gz ||
  fail "orvane-server's documentation is not the README's operator section"
grep -q '^License: GPL-3+' /usr/share/doc/orvane-backend/copyright ||
  fail "orvane-backend's copyright does not say GPL-3+"
grep -q '^License: Expat' /usr/share/doc/orvane-server/copyright ||
  fail "orvane-server's copyright does not say Expat"
if find /etc/systemd/system -lname '*orvane*' | grep -q .; then
  fail "installing enabled a unit: $(find /etc/systemd/system -lname '*orvane*')"
fi

# --- The installed units, with their manual pages.
port=$(free_udp_port)
say "systemd-analyze verify orvane-backend.service orvane-server@$port.service"
cp /lib/systemd/system/orvane-server@.service "$work/orvane-server@$port.service"
if ! out=$(timeout 60 systemd-analyze verify /lib/systemd/system/orvane-backend.service \
  "$work/orvane-server@$port.service" 2>&1) || [[ -n "$out" ]]; then
  fail "systemd-analyze verify: $out"
fi

# --- The operator's configuration: loopback, ports of this test's choosing, a message.
sed -i "s|^#motd = .*|motd = Packaged battle on this host|; s|^#discovery-port = .*|discovery-port = 0|;
        s|^#metrics = .*|metrics = 127.0.0.1:0|" /etc/orvane/server.conf
sed -i 's|^ORVANE_BACKEND_ARGS=.*|ORVANE_BACKEND_ARGS="--listen 127.0.0.1:0 --db sqlite:/var/lib/orvane-backend/backend.sqlite3 --metrics 127.0.0.1:0"|' \
  /etc/orvane/backend.env
# Arguments for every battle, in the file the unit reads beside server.conf.
echo 'ORVANE_SERVER_ARGS="--max-players 12"' >/etc/orvane/server.env
cp /etc/orvane/server.conf "$work/server.conf.changed"
cp /etc/orvane/backend.env "$work/backend.env.changed"

# Starts UNIT as systemd would, without systemd: as its User=, with its Environment= and
# EnvironmentFile=, RuntimeDirectory=, UMask= and ExecStart= (the specifiers it uses
# replaced). Its pid in $last_pid, its output in LOG.
start_unit() {  # unit file, instance, log
  local file=$1 instance=$2 log=$3 user umask exec line value dir
  user=$(sed -n 's/^User=//p' "$file")
  local -a env=(PATH=/usr/bin:/bin LANG=C.UTF-8 "USER=$user" "LOGNAME=$user"
    "HOME=$(getent passwd "$user" | cut -d: -f6)")
  umask=$(sed -n 's/^UMask=//p' "$file")
  exec=$(sed -n 's/^ExecStart=//p' "$file")
  [[ -n "$user" && -n "$exec" ]] || fail "$file has no User= or ExecStart="
  subst() { local s=${1//%i/$instance}; s=${s//%t//run}; echo "${s//%S//var/lib}"; }
  while IFS= read -r line; do
    value=${line#Environment=}
    value=${value#\"}
    env+=("${value%\"}")
  done < <(grep '^Environment=' "$file")
  while IFS= read -r value; do
    value=${value#-}
    [[ -f "$value" ]] || continue
    while IFS= read -r line; do
      [[ -z "$line" || "$line" == \#* ]] && continue
      local key=${line%%=*} val=${line#*=}
      val=${val#\"}
      env+=("$key=${val%\"}")
    done <"$value"
  done < <(sed -n 's/^EnvironmentFile=//p' "$file")
  for dir in $(sed -n 's/^RuntimeDirectory=//p' "$file"); do
    dir=/run/$(subst "$dir")
    install -d -o "$user" -g "$user" -m 0700 "$dir"
    runtime_dirs+=("$dir")
  done
  exec=$(subst "$exec")
  (
    # The command line as systemd splits it: $VAR into words, "..." kept whole.
    for value in "${env[@]}"; do export "${value?}"; done
    set +u
    eval "set -- $exec"
    umask "${umask:-0022}"
    cd /
    exec setpriv --reuid="$user" --regid="$user" --init-groups -- env -i "${env[@]}" "$@"
  ) </dev/null >"$log" 2>&1 &
  last_pid=$!
  pids+=("$last_pid")
}
stop_unit() {  # pid, log: SIGTERM, a bounded wait, exit code 0
  local rc=0
  kill -TERM "$1"
  if ! timeout 20 tail --pid="$1" -f /dev/null; then
    fail "$(basename "$2") did not stop within 20 s of SIGTERM"
  fi
  wait "$1" || rc=$?
  [[ $rc -eq 0 ]] || { tail -n 20 "$2" >&2; fail "$(basename "$2") ended with $rc after SIGTERM"; }
  local p kept=()
  for p in "${pids[@]}"; do [[ $p == "$1" ]] || kept+=("$p"); done
  pids=("${kept[@]}")
}
url_in() { grep -o "$2[0-9.]*:[0-9]*" "$1" | head -n 1; }

# One round with the packaged programs: a bot joins the battle, a save reaches the backend;
# $1 is the money saved in this round, $2 the money the login must show before it.
round() {
  local tag=$1 money=$2 before=$3 server backend metrics base reply
  start_unit /lib/systemd/system/orvane-server@.service "$port" "$work/server-$tag.log"
  server=$last_pid
  wait_for "$work/server-$tag.log" "listening on UDP port $port" 30
  grep -qF "for up to 12 players" "$work/server-$tag.log" || fail "orvane-server did not take /etc/orvane/server.env"
  wait_for "$work/server-$tag.log" "Health and metrics on" 30
  [[ "$(ps -o user= -p "$server")" == orvane-server ]] || fail "orvane-server runs as $(ps -o user= -p "$server")"
  say "a headless bot joins orvane-server@$port"
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy timeout 120 /usr/games/orvane --headless \
    --battle --name Bot --session dedicated "127.0.0.1:$port" --seconds 5 --data-dir "$work/game-$tag" \
    >"$work/bot-$tag.log" 2>&1 || { tail -n 20 "$work/bot-$tag.log" >&2; fail "the bot's run"; }
  grep -qF "In battle as player" "$work/bot-$tag.log" || fail "the bot got into no battle"
  grep -qF 'joined: "Bot"' "$work/server-$tag.log" || fail "orvane-server saw no Bot join"
  grep -qF "From the server: Packaged battle on this host" "$work/bot-$tag.log" ||
    fail "the bot saw no message of the day: the configuration was not read"
  reply=$(timeout 10 /usr/bin/orvane-server --admin "/run/orvane-server-$port/admin.sock" status 2>&1) ||
    fail "the admin socket of orvane-server@$port: $reply"
  [[ "$reply" == *"[Relay] Status:"* ]] || fail "the admin socket answered: $reply"
  metrics=$(url_in "$work/server-$tag.log" "http://")
  curl -sS --max-time 10 "$metrics/metrics" | grep -q '^orvane_server_players ' ||
    fail "no metrics from orvane-server on $metrics"
  stop_unit "$server" "$work/server-$tag.log"
  rm -rf "/run/orvane-server-$port"  # as systemd does when the service stops

  start_unit /lib/systemd/system/orvane-backend.service "" "$work/backend-$tag.log"
  backend=$last_pid
  wait_for "$work/backend-$tag.log" "backend listening on" 30
  [[ "$(ps -o user= -p "$backend")" == orvane-backend ]] || fail "orvane-backend runs as $(ps -o user= -p "$backend")"
  base=$(url_in "$work/backend-$tag.log" "listening on http://")
  base=${base#listening on }
  post() { curl -sS --max-time 10 -b "$work/cookies" -c "$work/cookies" --data "$2" "$base$1"; }
  if [[ $tag == first ]]; then
    reply=$(post /Orvane/CreateNewUser.php \
      'EmailPost=pilot@example.org&PasswordPost=packaged-secret&playernamePost=Pilot&dateofbirthPost=2000-01-01')
    [[ "$reply" == "New User created successfully" ]] || fail "registration: $reply"
  fi
  say "a save reaches orvane-backend at $base"
  reply=$(post /Orvane/checkpass.php 'EmailPost=pilot@example.org&PasswordPost=packaged-secret')
  [[ "$reply" == *'"playername":"Pilot"'* && "$reply" == *"\"money\":$before"[,.]* ]] ||
    fail "the login did not show money $before: $reply"
  reply=$(post /Orvane/SaveData.php "PNPost=Pilot&choosechar=0&SLVL=1&money=$money&LASERLVL=1&MAXHPLVL=1&SPEEDLVL=1&LASERSPEEDLVL=1&DAMAGELVL=1&ENERGYLVL=1&RELODINGLVL=1&AllShipBuyChecker=")
  [[ "$reply" == Saved ]] || fail "the save: $reply"
  reply=$(post /Orvane/checkpass.php 'EmailPost=pilot@example.org&PasswordPost=packaged-secret')
  [[ "$reply" == *"\"money\":$money"[,.]* ]] || fail "the save is not in the backend: $reply"
  metrics=$(url_in "$work/backend-$tag.log" "metrics on http://")
  metrics=${metrics#metrics on }
  curl -sS --max-time 10 "$metrics/metrics" | grep -q '^orvane_backend_saves_total{result="ok"} 1' ||
    fail "orvane-backend's metrics count no save"
  stop_unit "$backend" "$work/backend-$tag.log"
  check_mode /var/lib/orvane-backend/backend.sqlite3 orvane-backend:orvane-backend 600
}
round first 1234 100

# The operator enables the services (what systemctl enable makes, by hand here).
if [[ -d /etc/systemd/system/multi-user.target.wants ]]; then
  for unit in orvane-backend.service "orvane-server@$port.service"; do
    link=/etc/systemd/system/multi-user.target.wants/$unit
    ln -s "/lib/systemd/system/${unit/@*./@.}" "$link"
    made_links+=("$link")
  done
  enabled=1
else
  enabled=0
fi

# --- Upgrade: the changed configuration stays, what runs is restarted, nothing is started.
say "apt install ${v2[*]##*/} (the upgrade)"
if [[ $can_pretend -eq 1 ]]; then
  apt_do "$work/upgrade.log" --systemd install "${v2[@]}"
  calls=$(systemctl_calls)
  for want in "try-restart orvane-backend.service" "try-restart orvane-server@*.service" \
              "--system daemon-reload"; do
    grep -qF -- "$want" <<<"$calls" ||
      fail "the upgrade did not ask systemctl for \"$want\" (asked: $calls)"
  done
  if grep -Eq '(^| )(start|restart|stop|enable) ' <<<"$calls"; then
    fail "the upgrade started, stopped or enabled a unit: $calls"
  fi
  say "the upgrade asked systemctl for: $(paste -sd';' <<<"$calls")"
else
  say "no mount namespace here: the upgrade's restart requests are not checked"
  apt_do "$work/upgrade.log" install "${v2[@]}"
fi
for p in "${packages[@]}"; do
  [[ "$(dpkg-query -W -f='${Version}' "$p")" == "$next" ]] || fail "$p was not upgraded to $next"
done
cmp -s /etc/orvane/server.conf "$work/server.conf.changed" || fail "the upgrade changed server.conf"
cmp -s /etc/orvane/backend.env "$work/backend.env.changed" || fail "the upgrade changed backend.env"
check_mode /etc/orvane/backend.env root:root 600
check_mode /etc/orvane/server.conf root:orvane-server 640
if [[ $enabled -eq 1 ]]; then
  [[ -L /etc/systemd/system/multi-user.target.wants/orvane-backend.service ]] ||
    fail "the upgrade disabled orvane-backend.service"
fi
round second 5678 1234

# --- Removal keeps configuration, data and users, and stops what runs.
say "apt remove ${packages[*]}"
if [[ $can_pretend -eq 1 ]]; then
  apt_do "$work/remove.log" --systemd remove "${packages[@]}"
  calls=$(systemctl_calls)
  for want in "stop orvane-backend.service" "stop orvane-server@*.service"; do
    grep -qF -- "$want" <<<"$calls" || fail "the removal did not ask systemctl to $want (asked: $calls)"
  done
  say "the removal asked systemctl for: $(paste -sd';' <<<"$calls")"
else
  apt_do "$work/remove.log" remove "${packages[@]}"
fi
for f in /usr/games/orvane /usr/bin/orvane-server /usr/bin/orvane-backend \
         /lib/systemd/system/orvane-backend.service /lib/systemd/system/orvane-server@.service; do
  [[ ! -e $f ]] || fail "removing left $f"
done
cmp -s /etc/orvane/server.conf "$work/server.conf.changed" || fail "removing lost server.conf"
cmp -s /etc/orvane/backend.env "$work/backend.env.changed" || fail "removing lost backend.env"
[[ -s /var/lib/orvane-backend/backend.sqlite3 ]] || fail "removing lost the backend's database"
for u in "${users[@]}"; do getent passwd "$u" >/dev/null || fail "removing deleted the user $u"; done

# --- Installed again, with systemd running: still nothing is started.
if [[ $can_pretend -eq 1 ]]; then
  say "apt install ${v2[*]##*/} (again, with a running systemd)"
  apt_do "$work/reinstall.log" --systemd install "${v2[@]}"
  calls=$(systemctl_calls)
  if grep -Eq '(^| )(start|restart|enable) ' <<<"$calls"; then
    fail "installing with a running systemd started or enabled a unit: $calls"
  fi
  cmp -s /etc/orvane/backend.env "$work/backend.env.changed" || fail "reinstalling changed backend.env"
fi

# --- Purge: nothing of them is left.
# (apt knows packages installed from files only while they are installed: dpkg purges them.)
say "dpkg --purge ${packages[*]}"
if ! timeout 300 dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1; then
  tail -n 30 "$work/purge.log" >&2
  fail "dpkg --purge ${packages[*]}"
fi
installed=0
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv "not-installed" && fail "$p is still known to dpkg"
done
for u in "${users[@]}"; do
  getent passwd "$u" >/dev/null && fail "purging left the user $u"
  getent group "$u" >/dev/null && fail "purging left the group $u"
done
for p in /proc/[0-9]*; do
  case $(readlink "$p/exe" 2>/dev/null) in
    /usr/bin/orvane* | /usr/games/orvane*) fail "a packaged program still runs: pid ${p#/proc/}" ;;
  esac
done
for link in "${made_links[@]}"; do [[ ! -L $link ]] || fail "purging left the link $link"; done
leftovers >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/leftovers.diff"; then
  cat "$work/leftovers.diff" >&2
  fail "purging left files behind"
fi
say "installed, ran, upgraded, removed and purged in $((SECONDS - start)) s: passed"
