#!/usr/bin/env bash
# Starts VELM on its demo set-up. Until the program itself is built this says
# so plainly instead of pretending.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/release/startup/velm ]; then
  echo "VELM is not built yet: the start-up and archive window are still being written."
  echo "What works today is listed in README.md; 'make test' runs it."
  exit 0
fi
exec build/release/startup/velm "$@"
