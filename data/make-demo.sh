#!/usr/bin/env bash
# Builds the demo set-up that `make run` opens: a few text and source files and
# real archives made by the host's own archivers.
#
#   data/make-demo.sh [folder]      (default: demo/ at the top of the checkout)
#
# Re-running rebuilds every item below from scratch; other files in the folder
# (velm.cfg, VELM.HLP) are left alone. Nothing here asks a question.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/demo}"
mkdir -p "$out" && out="$(cd "$out" && pwd)" || { echo "make-demo.sh: cannot make the folder $out" >&2; exit 1; }

die() { echo "make-demo.sh: $*" >&2; exit 1; }

# Every archiver the demo needs, with the Debian package that brings it.
need() {
  command -v "$1" >/dev/null 2>&1 ||
    die "the program '$1' is missing (Debian package $2); install it with 'make deps' or 'bash .ci/install-packages'"
}
need zip zip
need unzip unzip
need arj arj
need arc arc
need jlha jlha-utils
need lha lhasa
need mscompress mscompress
need msexpand mscompress
need gzip gzip

# What this script owns in the folder; only these are replaced.
items=(README.TXT NOTES.TXT SRC DOCS DEMO.ZIP DEMO.ARJ DEMO.ARC DEMO.LZH DEMO.PAK
       README.TX_ ZIPSFX.EXE ARJSFX.EXE NESTED.ZIP SCANME.ZIP VIRUSSIG.NDB)
# Formats nothing here writes come from the shared corpus when it is there.
corpus="$here/../shared/corpus"
corpus_items=()
[ -f "$corpus/booz_sample.zoo" ] && corpus_items+=("booz_sample.zoo:DEMO.ZOO")
[ -f "$corpus/testfile.rar3.rar" ] && corpus_items+=("testfile.rar3.rar:DEMO.RAR")

stage="$(mktemp -d "${TMPDIR:-/tmp}/velm-demo.XXXXXX")"
trap 'rm -rf "$stage"' EXIT

# Runs one archiver step with no terminal input; on failure shows its output.
step() {
  local what="$1"; shift
  local log="$stage/.log"
  if ! "$@" </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    die "$what failed: $*"
  fi
}

# ---- the files -------------------------------------------------------------
cd "$stage"
mkdir -p SRC DOCS

cat >README.TXT <<'EOF'
VELM DEMO FOLDER

This folder was made by data/make-demo.sh with the host's own archivers.

  DEMO.ZIP    ZIP with directories and an archive comment (zip)
  DEMO.ARJ    ARJ with directories and DOS time stamps (arj -2d)
  DEMO.ARC    ARC archive (arc)
  DEMO.LZH    LZH archive, header level 1 (jlha)
  DEMO.PAK    PAK archive (arc writes what PAK reads)
  DEMO.ZOO    ZOO archive (from the shared corpus, when present)
  DEMO.RAR    RAR archive (from the shared corpus, when present)
  README.TX_  this file, compressed as SZDD (mscompress)
  ZIPSFX.EXE  ZIP behind a 15,348-byte self-extractor stub
  ARJSFX.EXE  ARJ self-extractor (arj -je1)
  NESTED.ZIP  a ZIP that holds DEMO.ARJ: open it, then open DEMO.ARJ
  SCANME.ZIP  a ZIP holding a ZIP holding MARKED.EXE, a harmless program
              that the demo's virus signature (VIRUSSIG.NDB) picks out:
              Alt-Z checks it with clamscan (Debian package clamav)

Keys to try in the archive window: Space tags a member, F9 sorts,
I shows statistics, Alt-S searches, Enter views a member, F1 shows help,
/ opens the menu and Esc leaves.
EOF

cat >NOTES.TXT <<'EOF'
Notes for the demo.

Tag members with Space, or all of them with Ctrl-Space; Ctrl-U untags.
Alt-T shows the totals of the tagged members instead of the key line.
F2 looks at another directory or archive.
EOF

cat >SRC/HELLO.C <<'EOF'
/* HELLO.C - greets the user */
#include <stdio.h>
#include "hello.h"

int main(void)
{
    printf("%s\n", GREETING);
    return 0;
}
EOF

cat >SRC/HELLO.H <<'EOF'
/* HELLO.H - the greeting */
#define GREETING "Hello from the VELM demo"
EOF

cat >SRC/MAKEFILE <<'EOF'
hello.exe: hello.c hello.h
	cl hello.c
EOF

{
  echo "VELM DEMO MANUAL"
  echo
  for n in 1 2 3 4 5 6 7 8 9 10 11 12; do
    echo "Chapter $n"
    echo "This chapter repeats a little so that the archivers have something"
    echo "to compress. The archive window shows the packed and unpacked sizes"
    echo "of every member, and the statistics window the totals."
    echo
  done
} >DOCS/MANUAL.TXT

cat >DOCS/CHANGES.TXT <<'EOF'
1.0   First demo.
1.1   Added the nested archive.
EOF

# Fixed, even-second stamps: every archiver then stores the same DOS time
# (zip would round an odd second up where the others truncate).
touch -d '1994-03-15 10:20:30' README.TXT
touch -d '1994-06-01 08:00:00' NOTES.TXT
touch -d '1993-11-20 14:42:10' SRC/HELLO.C
touch -d '1993-11-20 14:40:00' SRC/HELLO.H
touch -d '1993-10-02 09:15:24' SRC/MAKEFILE
touch -d '1995-01-31 23:58:58' DOCS/MANUAL.TXT
touch -d '1995-02-14 12:00:00' DOCS/CHANGES.TXT

tree=(README.TXT NOTES.TXT SRC/HELLO.C SRC/HELLO.H SRC/MAKEFILE
      DOCS/MANUAL.TXT DOCS/CHANGES.TXT)

# ---- the archives ----------------------------------------------------------
# ZIP: paths kept, no directory entries and no Unix extra fields (as a DOS
# zipper writes them); the comment comes from standard input. One line, since
# the archive window shows it as its title line.
printf 'VELM demo archive - made by Info-ZIP zip for the demo folder\n' >zipcmt
zip -q -X -D -z DEMO.ZIP "${tree[@]}" <zipcmt >/dev/null ||
  die "zip could not make DEMO.ZIP"
rm zipcmt

# ARJ: -2d stores real DOS stamps; -y answers every question.
step "arj (DEMO.ARJ)" arj a -2d -y DEMO.ARJ "${tree[@]}"

# ARC keeps no directories, so it gets the top-level files and the sources.
step "arc (DEMO.ARC)" arc a DEMO.ARC README.TXT NOTES.TXT SRC/HELLO.C SRC/HELLO.H
chmod 644 DEMO.ARC

# PAK reads ARC's methods: arc writes a PAK archive.
step "arc (DEMO.PAK)" arc a DEMO.PAK README.TXT NOTES.TXT
chmod 644 DEMO.PAK

# LZH with header level 1.
step "jlha (DEMO.LZH)" jlha a1 DEMO.LZH "${tree[@]}"

# SZDD: mscompress appends "_"; the DOS form replaces the last character.
step "mscompress" mscompress README.TXT
mv README.TXT_ README.TX_

# Self-extracting ZIP. A ZIP is only found behind a stub of a known length,
# so the archive is put behind a stub of exactly 15,348 bytes (the length of
# a PKZIP 2.04g self-extractor) and zip -A fixes its offsets. The stub is a
# small DOS program of our own that says what the file is.
make_stub() {
  local msg=$'VELM demo: a ZIP archive follows this stub; open it with VELM or unzip.\r\n$'
  local code_len=14 header=32
  local image=$((header + code_len + ${#msg}))
  le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
  {
    printf 'MZ'
    le16 $((image % 512)); le16 $(((image + 511) / 512))
    le16 0; le16 2                  # no relocations; header of 2 paragraphs
    le16 4096; le16 65535           # 64 KB at least, all memory at most
    le16 0; le16 65534              # SS:SP
    le16 0; le16 0; le16 0          # checksum, CS:IP = 0:0
    le16 28; le16 0; le16 0; le16 0 # relocation table offset, overlay, pad
    # push cs / pop ds / mov dx,14 / mov ah,9 / int 21h / mov ax,4C01h / int 21h
    printf '\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21'
    printf '%s' "$msg"
  } >stub.bin
  truncate -s 15348 stub.bin
}
make_stub
[ "$(stat -c %s stub.bin)" = 15348 ] || die "the ZIP stub is not 15,348 bytes"
zip -q -X -D SFXBODY.ZIP README.TXT NOTES.TXT SRC/HELLO.C SRC/HELLO.H ||
  die "zip could not make the self-extractor's archive"
cat stub.bin SFXBODY.ZIP >ZIPSFX.EXE
rm stub.bin SFXBODY.ZIP
step "zip -A (ZIPSFX.EXE)" zip -A ZIPSFX.EXE
[ "$(od -An -tx1 -j 15348 -N 4 ZIPSFX.EXE | tr -d ' ')" = 504b0304 ] ||
  die "ZIPSFX.EXE: no ZIP header right behind the stub"

# Self-extracting ARJ: arj's small -je1 module keeps the archive below the
# first 25,000 bytes, where an ARJ header is looked for. arj refuses -je1
# together with -2d, so the -2d archive is converted afterwards (arj y),
# which keeps its DOS stamps.
step "arj (ARJSFX)" arj a -2d -y ARJSFX.ARJ README.TXT NOTES.TXT SRC/HELLO.C
step "arj y -je1 (ARJSFX)" arj y -je1 -y ARJSFX.ARJ
mv ARJSFX.ARJ ARJSFX.EXE

# The offset of the first ARJ header whose CRC holds, or nothing.
arj_header_offset() {
  local f="$1" off size want got
  for off in $(LC_ALL=C grep -obUaF $'\x60\xea' "$f" | cut -d: -f1); do
    size=$(od -An -tu2 -j $((off + 2)) -N 2 "$f" | tr -d ' ')
    [ -n "$size" ] && [ "$size" -le 2600 ] || continue
    want=$(od -An -tx1 -j $((off + 4 + size)) -N 4 "$f" | tr -d ' \n')
    got=$(tail -c +$((off + 5)) "$f" | head -c "$size" | gzip -c | tail -c 8 |
          head -c 4 | od -An -tx1 | tr -d ' \n')
    if [ "$want" = "$got" ]; then echo "$off"; return; fi
  done
}
arj_at=$(arj_header_offset ARJSFX.EXE)
[ -n "$arj_at" ] && [ "$arj_at" -lt 25000 ] ||
  die "ARJSFX.EXE: this arj puts its archive at ${arj_at:-no offset}, beyond the first 25,000 bytes"

# Nested: a ZIP holding the ARJ archive.
zip -q -X NESTED.ZIP DEMO.ARJ NOTES.TXT || die "zip could not make NESTED.ZIP"

# The virus check: a made-up signature (no real virus has it) and a program
# that carries it two archive levels down. The demo's velm.cfg names the
# SCAN front end with this signature file when the file is there.
demo_marker='VELM DEMO: THIS STRING STANDS IN FOR A VIRUS'
printf 'Velm.Demo.Marker:0:*:%s\n' "$(printf '%s' "$demo_marker" | od -An -tx1 | tr -d ' \n')" >VIRUSSIG.NDB
{ printf 'MZ'; head -c 300 /dev/zero | tr '\0' 'x'; printf '%s' "$demo_marker"; head -c 300 /dev/zero | tr '\0' 'y'; } >MARKED.EXE
touch -d '1995-03-01 12:00:00' MARKED.EXE
zip -q -X INNER.ZIP MARKED.EXE NOTES.TXT || die "zip could not make INNER.ZIP"
touch -d '1995-03-01 12:10:00' INNER.ZIP
zip -q -X SCANME.ZIP INNER.ZIP README.TXT || die "zip could not make SCANME.ZIP"
rm MARKED.EXE INNER.ZIP

# ---- check what was made with the tools themselves -----------------------
step "unzip -t DEMO.ZIP" unzip -tq DEMO.ZIP
step "unzip -t ZIPSFX.EXE" unzip -tq ZIPSFX.EXE
step "unzip -t NESTED.ZIP" unzip -tq NESTED.ZIP
step "unzip -t SCANME.ZIP" unzip -tq SCANME.ZIP
step "arj t DEMO.ARJ" arj t -y DEMO.ARJ
step "arj t ARJSFX.EXE" arj t -y ARJSFX.EXE
step "lha t DEMO.LZH" lha t DEMO.LZH
step "arc t DEMO.ARC" arc t DEMO.ARC
step "arc t DEMO.PAK" arc t DEMO.PAK
msexpand <README.TX_ | cmp -s - README.TXT || die "README.TX_ does not expand to README.TXT"

# ---- put them in place -----------------------------------------------------
for item in "${items[@]}"; do
  rm -rf "${out:?}/$item"
  mv "$stage/$item" "$out/$item"
done
for pair in "${corpus_items[@]}"; do
  rm -f "${out:?}/${pair#*:}"
  cp "$corpus/${pair%%:*}" "$out/${pair#*:}"
  chmod 644 "$out/${pair#*:}"
done
echo "Demo folder ready: $out"
