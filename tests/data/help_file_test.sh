#!/usr/bin/env bash
# Checks data/VELM.HLP against what the help viewer needs: every topic that a
# window, dialog or menu makes current is there exactly once, and every topic
# shows on one 25-row screen without running off it.
#
#   tests/data/help_file_test.sh [path of VELM.HLP]
#
# The same checks are then run on small broken files, so that a check that
# could never fail shows up here too.
set -uo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
help_file="${1:-$here/data/VELM.HLP}"

# Every topic name the program sets: the main window and its "no match" box,
# the archive window's commands and menus, the directory window and its menu,
# the viewer, printing, the floppy formatter and disk information.
required=(
  main nomatch file pmenu1 pmenu2 user view print pport alto mcf macs
  a d e f g i m o p r s t u v z c sfts avol
  alta altb altc altd alte altf altg alti altm altn altp altr alts altt
  altu altv altx alty altz alt1 vol q
  ctld ctle ctls ctlt ctlu ctlv ctly ctlx ctlsp ctlenter
  f2 f8 f9 af9 f10 af10 af2 uue del qv tab scan pagd pagv fact prtd convert
  space + -
  mf3 malt-v mctl-v mf8 malt-a malt-r malt-w malt-c malt-z mf6
  mctl-f2 mctl-f3 mctl-f6 mf4 malte maf2 maf3 msfx maltf mf5 mctls maf1
  maltx mcf4 mcf5 malt-s maltm maltd maltu mcf1
)

# Prints one line per fault of the help file $1; prints nothing when sound.
faults() {
  local file="$1"
  [ -r "$file" ] || { echo "cannot read $file"; return; }
  [ -s "$file" ] && [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] ||
    echo "the file does not end with a line end"
  LC_ALL=C awk -v req="${required[*]}" '
    function close_topic() {
      if (name == "") return
      if (count > 22) printf "topic %s has %d lines: more than one screen\n", name, count
      if (count == 0 || last != "") printf "topic %s does not end with an empty line\n", name
      name = ""
    }
    /\r/                 { printf "line %d has a carriage return\n", NR }
    /\t/                 { printf "line %d has a tab\n", NR }
    /[^\t\r -~]/         { printf "line %d has a character outside ASCII\n", NR }
    length($0) > 79      { printf "line %d is longer than 79 characters\n", NR }
    ended                { next }
    /^\*end/             { close_topic(); ended = 1; next }
    /^\*/ {
      close_topic()
      full = substr($0, 2); sub(/ .*/, "", full)
      name = substr(full, 1, 8)
      if (full == "") printf "line %d opens a topic without a name\n", NR
      if (length(full) > 8) printf "topic name %s is longer than 8 characters\n", full
      if (++seen[name] == 2) printf "topic %s is there more than once\n", name
      count = 0; last = "x"; next
    }
    name != "" {
      count++; last = $0
      # The window is two columns wider than its longest line: 78 fills the screen.
      if (length($0) > 78) printf "topic %s: line %d is too wide for the window\n", name, NR
    }
    END {
      close_topic()
      if (!ended) print "no *end line"
      n = split(req, want, " ")
      for (i = 1; i <= n; i++) if (!(want[i] in seen)) printf "topic %s is missing\n", want[i]
    }' "$file"
}

fail=0
problems="$(faults "$help_file")"
if [ -n "$problems" ]; then
  echo "FAIL $help_file:"; echo "$problems"; fail=1
else
  echo "ok   $help_file: ${#required[@]} topics present, all on one screen"
fi

# Broken copies: each must be caught with the expected message.
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
good="$tmp/good.hlp"
{ for t in "${required[@]}"; do printf '*%s\nText of %s.\n\n' "$t" "$t"; done; echo '*end'; } >"$good"
expect() {  # expect <case> <message part> <sed script or "">
  local case="$1" want="$2" edit="$3" f="$tmp/$1.hlp" got
  sed -e "$edit" "$good" >"$f"
  got="$(faults "$f")"
  if [[ "$got" != *"$want"* ]]; then
    echo "FAIL check '$case' did not report '$want' (got: ${got:-nothing})"; fail=1
  fi
}
[ -z "$(faults "$good")" ] || { echo "FAIL the sound fixture is reported: $(faults "$good")"; fail=1; }
long="$(printf 'x%.0s' {1..80})"
expect missing     "topic alto is missing"              '/^\*alto$/,/^$/d'
expect duplicate   "topic main is there more than once" '$i *main\nagain\n'
expect long_name   "longer than 8 characters"           's/^\*mctl-f2$/*mctl-f2xyz/'
expect cut_name    "topic ctlenter is there more than once" '$i *ctlenterX\nagain\n'
expect no_empty    "topic q does not end with an empty line" '/^Text of q\.$/{n;d}'
expect too_wide    "line 2 is longer than 79"           "2s/.*/$long/"
expect screenful   "more than one screen"               '/^Text of e\.$/{p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p;p}'
expect after_end   "topic z is missing"                 '/^\*end$/d;/^\*z$/i *end'
expect crlf        "carriage return"                    's/$/\r/'

exit "$fail"
