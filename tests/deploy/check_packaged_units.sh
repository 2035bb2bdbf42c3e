#!/usr/bin/env bash
# The units the Debian packages install (deploy/debian) against the hand-installed ones
# (deploy/systemd): the same sandbox, the package's own user instead of a dynamic one, and
# systemd-analyze verify clean with ExecStart pointing at the binaries just built.
# Usage: check_packaged_units.sh DEPLOY_DIR BACKEND_BINARY SERVER_BINARY. Exit 77 (skipped)
# without systemd-analyze.
set -euo pipefail
deploy=$1 backend=$2 server=$3
fail() { echo "$*"; exit 1; }
# The lines of [Service] that confine the program or shape its life, in the order given.
confinement() {
  sed -n '/^\[Service\]/,/^\[/p' "$1" |
    grep -E '^(Protect|Private|Restrict|NoNewPrivileges|CapabilityBoundingSet|AmbientCapabilities|SystemCall|LockPersonality|MemoryDenyWriteExecute|UMask|Limit|Restart|Timeout|Type)' || true
}
for unit in orvane-backend.service orvane-server@.service; do
  packaged=$deploy/debian/$unit
  diff -u <(confinement "$deploy/systemd/$unit") <(confinement "$packaged") ||
    fail "$unit: the packaged unit's sandbox differs from deploy/systemd/$unit"
  user=${unit%%[@.]*}
  grep -qx "User=$user" "$packaged" || fail "$unit: not run as the package's user $user"
  ! grep -q '^DynamicUser=' "$packaged" || fail "$unit: a dynamic user beside the package's own"
  grep -q "^ExecStart=/usr/bin/$user " "$packaged" || fail "$unit: ExecStart is not /usr/bin/$user"
done
grep -q '^StateDirectory=orvane-server$' "$deploy/debian/orvane-server@.service" ||
  fail "orvane-server@.service: no state directory for the bans"

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not installed: skipped"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed "s|/usr/bin/orvane-backend|$backend|" "$deploy/debian/orvane-backend.service" >"$tmp/orvane-backend.service"
sed "s|/usr/bin/orvane-server|$server|" "$deploy/debian/orvane-server@.service" >"$tmp/orvane-server@7777.service"
# The manual pages are checked where the packages are installed (package_test.sh).
set +e
out=$(systemd-analyze verify --man=no "$tmp/orvane-backend.service" "$tmp/orvane-server@7777.service" 2>&1)
rc=$?
set -e
[[ $rc -eq 0 && -z "$out" ]] || fail "systemd-analyze verify failed ($rc): $out"
echo "packaged units verified"
