#!/bin/sh
# `make install` as a packager runs it: the build installed into a DESTDIR
# under a prefix puts each file where the system looks for it, the
# installed textreel runs, and its man page tells every option of --help.
# Usage: install_test.sh BUILD_DIR DESKTOP(1 or 0) TESTDATA
set -u
build=$1
desktop=$2
data=$3
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"

# check_installed PREFIX ZSH_DIR: installs the build under PREFIX into a
# DESTDIR and checks the files, ZSH_DIR being the zsh folder the prefix
# takes.
check_installed() {
  prefix=$1
  zsh_dir=$2
  root="$work/root$(printf '%s' "$prefix" | tr / _)"
  DESTDIR=$root cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    { fail "cmake --install --prefix $prefix: $(cat "$work/install.log")"; return; }
  programs="textreel"
  [ "$desktop" = 1 ] && programs="textreel deltareel keyreel"
  for program in $programs; do
    [ -x "$root$prefix/bin/$program" ] || fail "$prefix/bin/$program is not installed"
  done
  for file in share/man/man1/textreel.1 \
    share/bash-completion/completions/textreel \
    share/fish/vendor_completions.d/textreel.fish \
    "$zsh_dir/_textreel" share/doc/textreel/copyright; do
    [ -f "$root$prefix/$file" ] || fail "$prefix/$file is not installed"
  done
  # Nothing goes outside the prefix.
  outside=$(cd "$root" && find . -type f | grep -v "^\.$prefix/")
  [ -z "$outside" ] || fail "installed outside $prefix: $outside"
}

check_installed /usr/local share/zsh/site-functions
# The package's prefix, where Debian's zsh reads vendor-completions.
check_installed /usr share/zsh/vendor-completions

root="$work/root_usr_local"
textreel="$root/usr/local/bin/textreel"
"$textreel" --version > "$work/version" || fail "the installed textreel --version failed"
grep -q '^textreel [0-9][0-9.]*$' "$work/version" ||
  fail "the installed textreel --version: $(cat "$work/version")"
"$textreel" --format classic --lines 2 "$data/worked_example.txt" "$work/page.htm" ||
  fail "the installed textreel did not convert"
cmp -s "$data/worked_example_delta.htm" "$work/page.htm" ||
  fail "the installed textreel's page differs from worked_example_delta.htm"

# The man page, as groff renders it: taken without a warning, and naming
# every option --help names.
man_page="$root/usr/local/share/man/man1/textreel.1"
if [ -f "$man_page" ]; then
  groff -man -Tascii -ww -z "$man_page" 2> "$work/man.err" ||
    fail "groff cannot render textreel.1: $(cat "$work/man.err")"
  [ -s "$work/man.err" ] && fail "groff warns about textreel.1: $(cat "$work/man.err")"
  # Lines long enough and no hyphenation, so that no name is broken.
  groff -man -Tascii -rHY=0 -rLL=1000n -P-cbou "$man_page" > "$work/man.txt" 2> /dev/null
  "$textreel" --help | grep -o -e '--[a-z][a-z-]*' -e '^  -[a-zA-Z],' |
    sed 's/^ *//; s/,$//' | sort -u > "$work/options"
  grep -q -e '^-V$' "$work/options" && grep -q -e '^--lines$' "$work/options" ||
    fail "the options were not read from --help: $(cat "$work/options")"
  while read -r option; do
    grep -q -e "$option" "$work/man.txt" || fail "textreel.1 does not tell $option"
  done < "$work/options"
  grep -q '^EXAMPLES' "$work/man.txt" || fail "textreel.1 has no EXAMPLES"
fi

report install
