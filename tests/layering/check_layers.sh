#!/usr/bin/env bash
# Checks the include matrix between the source folders: a folder may include
# its own headers and those of the folders below it, never one above or
# beside it. Prints each offending include with its file and line.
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
exit $bad
