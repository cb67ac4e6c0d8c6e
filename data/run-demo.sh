#!/usr/bin/env bash
# make run: builds the demo folder (real archives made by the host's
# archivers), writes its velm.cfg with the record a new user gets from velmcfg
# (the DOS front ends do the archivers' work), puts VELM.HLP beside it and
# starts VELM there on the demo ZIP.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bin=build/release/app
if [ ! -x "$bin/velm" ]; then
  echo "VELM is not built: run 'make run' (it builds first)." >&2
  exit 1
fi
demo="$top/demo"
bash data/make-demo.sh "$demo"
# C: is kept inside a folder, as the README advises: the checkout, so the
# demo is C:\DEMO (the terminal tests map it so too); a VELM_DRIVE_C of the
# user's own stays. velm.cfg holds DOS paths (the virus signature file):
# velm-democfg works them out in the demo folder under the very drive map
# VELM then runs with, so they name the same files.
export VELM_DRIVE_C="${VELM_DRIVE_C:-$top}"
cp data/VELM.HLP "$demo/VELM.HLP"
cd "$demo"
"$top/$bin/velm-democfg" "$demo/velm.cfg" '$.$'
exec "$top/$bin/velm" "${@:-DEMO.ZIP}"
