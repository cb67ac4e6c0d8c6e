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
"$bin/velm-democfg" "$demo/velm.cfg" '$.$'
cp data/VELM.HLP "$demo/VELM.HLP"
cd "$demo"
exec "$top/$bin/velm" "${@:-DEMO.ZIP}"
