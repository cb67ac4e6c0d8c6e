#!/usr/bin/env bash
# Checks the include matrix between the source folders: a folder may include
# its own headers and those of the folders below it, never one above or
# beside it. Also checks that only platform/ calls the host: no operating
# system header and no host call (files, environment, clock, terminal,
# processes) anywhere else. dosbin/ is exempt: its front ends are host
# programs that hand the work to the host's own tools.
# Prints each offence with its file and line.
# Usage: check_layers.sh [source-root]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}

# Level of each folder; a folder may use any folder of a lower level.
declare -A level=(
  [platform]=0 [base]=1 [config]=2 [tui]=3 [catalogue]=3 [exec]=4 [archiver]=5
  [viewer]=6 [tools]=6 [filemgr]=7 [archivewin]=8 [app]=9
)
# Folders outside the chain, with what each may use.
declare -A side=(
  [cfgprog]="platform base config tui"
  [dosbin]="platform base"
)

allowed() {  # allowed FROM TO
  local from=$1 to=$2
  [[ $from == "$to" ]] && return 0
  if [[ -n ${side[$from]+x} ]]; then
    [[ " ${side[$from]} " == *" $to "* ]]
    return
  fi
  [[ -n ${level[$from]+x} && -n ${level[$to]+x} ]] || return 1
  (( level[$to] < level[$from] ))
}

bad=0
for from in "${!level[@]}" "${!side[@]}"; do
  [[ -d $root/$from ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
    inc=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$rest")
    to=${inc%%/*}
    [[ $inc == */* ]] || continue                 # same-folder include
    [[ -n ${level[$to]+x} || -n ${side[$to]+x} ]] || continue   # not one of ours
    if ! allowed "$from" "$to"; then
      echo "${file#$root/}:$line: $from may not include $inc"
      bad=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$root/$from")
done
# Test and benchmark code may use anything, but no library may reach into them.
for from in "${!level[@]}" "${!side[@]}"; do
  [[ -d $root/$from ]] || continue
  if grep -rn --include='*.h' --include='*.cpp' -E '#[[:space:]]*include[[:space:]]+"(tests|bench|fuzz)/' "$root/$from"; then
    bad=1
  fi
done

# One way down to the machine from each layer: base/ and config/ through
# base/platform_seam.h; the UI library through tui/pc.h, the only file of
# tui/ that reaches platform/; every folder above through the platform's own
# interfaces, never through the seams of the layers below.
while IFS= read -r hit; do
  file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
  rel=${file#$root/}; from=${rel%%/*}
  [[ $from == base || $from == config || $rel == tui/pc.h ]] && continue
  [[ -n ${level[$from]+x} || -n ${side[$from]+x} ]] || continue
  echo "$rel:$line: $from may not include base/platform_seam.h (the machine's interfaces are its way down)"
  bad=1
done < <(grep -rn --include='*.h' --include='*.cpp' -E '#[[:space:]]*include[[:space:]]+"base/platform_seam\.h"' "$root" 2>/dev/null)
for low in base config; do
  [[ -d $root/$low ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
    rel=${file#$root/}
    [[ $rel == base/platform_seam.h || $rel == base/platform_seam.cpp ]] && continue
    echo "$rel:$line: $low reaches platform/ through base/platform_seam.h only"
    bad=1
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '#[[:space:]]*include[[:space:]]+"platform/' "$root/$low")
done
if [[ -d $root/tui ]]; then
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
    rel=${file#$root/}
    [[ $rel == tui/pc.h || $rel == tui/pc.cpp ]] && continue
    echo "$rel:$line: tui reaches platform/ through tui/pc.h only"
    bad=1
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '#[[:space:]]*include[[:space:]]+"platform/' "$root/tui")
fi
for from in "${!level[@]}" "${!side[@]}"; do
  [[ $from == tui || ! -d $root/$from ]] && continue
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
    echo "${file#$root/}:$line: tui/pc.h is the UI library's own way down"
    bad=1
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '#[[:space:]]*include[[:space:]]+"tui/pc\.h"' "$root/$from")
done

# Host headers and host calls, outside platform/ and dosbin/. Comments are
# not code: the text behind // is dropped before the call patterns are tried.
host_headers='#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|sys/[^>]*|dirent\.h|termios\.h|signal\.h|csignal|pwd\.h|grp\.h|spawn\.h|poll\.h|dlfcn\.h|pty\.h|utmp\.h|curses\.h|ncurses[^>]*|langinfo\.h|locale\.h|clocale|filesystem|fstream|iostream|thread|chrono|ctime|time\.h)>'
host_calls='(^|[^_a-zA-Z0-9.>:])(getenv|secure_getenv|setenv|unsetenv|putenv|system|popen|pclose|fopen|freopen|tmpfile|tmpnam|localtime|localtime_r|gmtime|gmtime_r|mktime|clock_gettime|gettimeofday|isatty|readlink|realpath|access|getcwd|chdir|fork|vfork|execl|execlp|execv|execvp|execve|waitpid|ioctl|setlocale|signal|sigaction|raise)[[:space:]]*\(|std::(remove|rename|time|getenv|system|fopen|freopen|tmpfile|tmpnam|localtime|gmtime|mktime|signal|raise|filesystem|ifstream|ofstream|fstream|cin|cout|cerr|chrono::system_clock)\b|(^|[^_a-zA-Z0-9>.:])::(read|write|open|close|stat|lstat|fstat|unlink|rename|remove|mkdir|rmdir|opendir|readdir|isatty|readlink|access|getenv|time|localtime_r|kill|getpid|dup|dup2|pipe)[[:space:]]*\('
for from in "${!level[@]}" "${!side[@]}"; do
  [[ $from == platform || $from == dosbin ]] && continue
  [[ -d $root/$from ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}; code=${rest#*:}
    code=${code%%//*}
    if grep -qE "$host_headers" <<<"$code"; then
      echo "${file#$root/}:$line: $from may not include a host header: $(sed -E 's/^[[:space:]]+//' <<<"$code")"
      bad=1
    elif grep -qE "$host_calls" <<<"$code"; then
      echo "${file#$root/}:$line: $from may not call the host (only platform/ does): $(sed -E 's/^[[:space:]]+//' <<<"$code")"
      bad=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' "$host_headers|$host_calls" "$root/$from")
done
exit $bad
