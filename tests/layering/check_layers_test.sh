#!/usr/bin/env bash
# The layering check itself: it must name an upward or sideways include, and a
# host header or host call outside platform/, with its file and line, and
# accept downward includes and the platform's own host calls.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/{platform,base,config,tui,catalogue,cfgprog,dosbin,app,exec,tools}
printf '#include "platform/dos.h"\n#include <cstdio>\n#include "local.h"\n' > "$tmp/base/platform_seam.cpp"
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

# One way down to the machine per layer.
check_refused exec/s.cpp '#include "base/platform_seam.h"' 'exec/s.cpp:1: exec may not include base/platform_seam.h'
check_refused tui/keys2.cpp '#include "platform/keyboard.h"' 'tui/keys2.cpp:1: tui reaches platform/ through tui/pc.h only'
check_refused app/p.cpp '#include "tui/pc.h"' 'app/p.cpp:1: tui/pc.h is the UI library'
check_refused config/c.cpp '#include "platform/dos.h"' 'config/c.cpp:1: config reaches platform/ through base/platform_seam.h only'
printf '#include "base/platform_seam.h"\n' > "$tmp/config/ok.cpp"
printf '#include "base/platform_seam.h"\n#include "platform/machine.h"\n' > "$tmp/tui/pc.h"

# Only platform/ calls the host; dosbin/'s front ends are host programs.
check_refused app/entry.cpp '#include <unistd.h>' 'app/entry.cpp:1: app may not include a host header'
check_refused cfgprog/m.cpp 'int t = isatty(0);' 'cfgprog/m.cpp:1: cfgprog may not call the host'
check_refused catalogue/r.cpp '    localtime_r(&t, &tm);' 'catalogue/r.cpp:1: catalogue may not call the host'
check_refused base/e.cpp 'const char* v = std::getenv("X");' 'base/e.cpp:1: base may not call the host'
check_refused exec/f.cpp 'if (::read(fd, b, 1) != 1) return;' 'exec/f.cpp:1: exec may not call the host'
check_refused tools/w.cpp 'std::ofstream out(name);' 'tools/w.cpp:1: tools may not call the host'
printf '#include <unistd.h>\nint t = isatty(0);\n' > "$tmp/platform/host.cpp"
printf '#include <filesystem>\nauto p = std::filesystem::current_path();\n' > "$tmp/dosbin/fe.cpp"
printf '// isatty(0) tells; ps::getenv("X") and port().chdir(d) and src.open(p) are ours\nint a = ps::read(h, b, 1, &n) + port().getenv("PATH", &v) + src.open(p);\n' > "$tmp/exec/ok.cpp"
"$here/check_layers.sh" "$tmp" || { echo "host calls refused where they belong"; exit 1; }
echo ok
