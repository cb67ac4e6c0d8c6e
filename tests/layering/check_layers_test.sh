#!/usr/bin/env bash
# The layering check itself: it must name an upward or sideways include with
# its file and line, and accept downward ones.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/{platform,base,tui,catalogue,cfgprog,dosbin}
printf '#include "platform/dos.h"\n#include <cstdio>\n#include "local.h"\n' > "$tmp/base/ok.cpp"
printf '#include "config/config.h"\n#include "base/text.h"\n' > "$tmp/cfgprog/ok.cpp"
"$here/check_layers.sh" "$tmp" || { echo "downward includes were refused"; exit 1; }

check_refused() {  # file text expected-message
  printf '%s\n' "$2" > "$tmp/$1"
  out=$("$here/check_layers.sh" "$tmp") && { echo "accepted: $1: $2"; exit 1; }
  grep -qF "$3" <<<"$out" || { echo "wrong report for $1: $out"; exit 1; }
  rm "$tmp/$1"
}
check_refused base/up.cpp '#include "tui/screen.h"' 'base/up.cpp:1: base may not include tui/screen.h'
check_refused catalogue/side.h '#include "tui/keys.h"' 'catalogue/side.h:1: catalogue may not include tui/keys.h'
check_refused platform/up.cpp '  #include "base/format.h"' 'platform/up.cpp:1: platform may not include base/format.h'
check_refused dosbin/win.cpp '#include "archivewin/archive_window.h"' 'dosbin/win.cpp:1: dosbin may not include'
check_refused tui/t.cpp '#include "tests/support/test_support.h"' 'tui/t.cpp'
echo ok
