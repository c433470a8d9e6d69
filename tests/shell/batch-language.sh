#!/bin/sh
# The language of a headless run: the option's word ("[hide english]", "[hide russian]") holds for the
# run, otherwise the setting `language` does, and without either the program speaks Russian. The run's
# message on standard error tells which: a Russian text holds Cyrillic letters, an English one none.
#   batch-language.sh <VeltoW> <project> <command that fails>
set -u
program="$1" project="$2" command="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
name="$(basename "$project")"
export XDG_CONFIG_HOME="$work/config"
failed=0
# run <option> <expected language>
run() {
  "$program" "$1" "$work/$name@$command@1" >/dev/null 2>"$work/err.txt"
  code=$?
  [ "$code" -eq 7 ] || { echo "$1: exit code $code, expected 7"; cat "$work/err.txt"; failed=1; return; }
  grep -q "E5" "$work/err.txt" || { echo "$1: no message on standard error"; failed=1; return; }
  if LC_ALL=C grep -q "$(printf '\320')\|$(printf '\321')" "$work/err.txt"; then said=russian; else said=english; fi
  [ "$said" = "$2" ] || { echo "$1: the message is $said, expected $2:"; cat "$work/err.txt"; failed=1; }
}
run "[hide]" russian
run "[hide english]" english
run "[hide, russian]" russian
# The setting chooses English; the option still wins, and leaves the setting as it was.
mkdir -p "$XDG_CONFIG_HOME/velto"
printf '[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n"language" = sz "english"\n' >"$XDG_CONFIG_HOME/velto/settings.conf"
run "[hide]" english
run "[hide russian]" russian
grep -q '"language" = sz "english"' "$XDG_CONFIG_HOME/velto/settings.conf" || { echo "the setting was changed"; failed=1; }
run "[hide]" english
exit $failed
