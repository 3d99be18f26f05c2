#!/usr/bin/env bash
# The manual pages and the bash completion of the varnholt command, as
# `cmake --install` puts them into a prefix: a page for the command and one
# for every subcommand its --help lists, each rendered by man without a
# warning and naming every option that subcommand's --help names; the
# completion offers the subcommands, and a subcommand's options after '-'.
# Usage: manual_test.sh BUILD_DIR CONFIG VARNHOLT WORK_DIR
set -euo pipefail
build=$1 config=$2 varnholt=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --config "$config" --prefix "$work/prefix" --component command >/dev/null
export LC_ALL=C MANWIDTH=200 MANPATH="$work/prefix/share/man"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The words of --help's "Subcommands:" section, and the option names of a
# subcommand's "Options:" section (-o,--output gives -o and --output).
subcommands=$("$varnholt" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 }')
options() {
  "$varnholt" "$@" --help | awk '/^Options:/ { on = 1; next } /^$/ { on = 0 }
    on && $1 ~ /^-/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }'
}
[ "$(wc -w <<<"$subcommands")" -ge 9 ] || fail "--help lists only: $subcommands"

render() {
  local page=$1 text
  if ! text=$(man --warnings "$page" 2>"$work/warnings"); then
    fail "man $page does not render"
    return 1
  fi
  if [ -s "$work/warnings" ]; then fail "man $page warns: $(cat "$work/warnings")"; fi
  printf '%s\n' "$text"
}

text=$(render varnholt) || true
for command in $subcommands; do
  grep -q "^       $command (varnholt-$command(1))\$" <<<"$text" || fail "varnholt(1) misses $command"
  page=$(render "varnholt-$command") || continue
  grep -q "^       varnholt-$command - " <<<"$page" || fail "varnholt-$command(1) has no NAME line"
  for option in $(options "$command"); do
    grep -q -- "$option\\b" <<<"$page" || fail "varnholt-$command(1) does not name $option"
  done
done
pages=$(find "$MANPATH/man1" -name '*.1.gz' | wc -l)
[ "$pages" -eq $(($(wc -w <<<"$subcommands") + 1)) ] || fail "$pages pages installed"

# Completion: what bash offers for the words typed so far.
completion="$work/prefix/share/bash-completion/completions/varnholt"
[ -f "$completion" ] || fail "no completion installed at $completion"
offers() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _varnholt
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
[ "$(offers varnholt "" | paste -sd ' ')" = "$(paste -sd ' ' <<<"$subcommands")" ] ||
  fail "after 'varnholt' the completion offers: $(offers varnholt "" | paste -sd ' ')"
[ "$(offers varnholt mak)" = make-library ] || fail "'varnholt mak' completes to $(offers varnholt mak)"
[ "$(offers varnholt plot --ti)" = --title ] || fail "'plot --ti' completes to $(offers varnholt plot --ti)"
[ "$(offers varnholt check x.hdr --s)" = --strict ] ||
  fail "'check x.hdr --s' completes to $(offers varnholt check x.hdr --s)"
[ -z "$(offers varnholt plot lib)" ] || fail "a file name after plot is completed as an option"

((failures == 0))
