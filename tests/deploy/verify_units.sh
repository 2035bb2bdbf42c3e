#!/usr/bin/env bash
# Runs systemd-analyze verify on the service units, with ExecStart pointing at the binaries
# just built (verify wants them to exist). Any complaint fails, warnings included.
# Usage: verify_units.sh UNIT_DIR BACKEND_BINARY SERVER_BINARY. Exit 77 (skipped) without
# systemd-analyze.
set -euo pipefail
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not installed: skipped"
  exit 77
fi
units=$1 backend=$2 server=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed "s|/usr/local/bin/orvane-backend|$backend|" "$units/orvane-backend.service" >"$tmp/orvane-backend.service"
# A template is verified through one of its instances.
sed "s|/usr/local/bin/orvane-server|$server|" "$units/orvane-server@.service" >"$tmp/orvane-server@7777.service"
set +e
out=$(systemd-analyze verify --man=no "$tmp/orvane-backend.service" "$tmp/orvane-server@7777.service" 2>&1)
rc=$?
set -e
if [[ $rc -ne 0 || -n "$out" ]]; then
  echo "systemd-analyze verify failed ($rc):"
  echo "$out"
  exit 1
fi
# The sandbox the units promise.
for key in DynamicUser=yes ProtectSystem=strict ProtectHome=yes NoNewPrivileges=yes PrivateTmp=yes \
           CapabilityBoundingSet= RestrictAddressFamilies=; do
  for unit in "$units/orvane-backend.service" "$units/orvane-server@.service"; do
    grep -q "^$key" "$unit" || { echo "$(basename "$unit"): no $key"; exit 1; }
  done
done
grep -q "^StateDirectory=orvane-backend" "$units/orvane-backend.service" || { echo "no StateDirectory"; exit 1; }
echo "units verified"
