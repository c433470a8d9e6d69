#!/usr/bin/env bash
# A compiler launcher for the header check's translation units, which are compiled for their diagnostics
# only. Usage: syntax-only.sh COMPILER_ID RECORD PASSED COMMAND...
#
# The unit is preprocessed first (that writes the dependency file the build reads) and its digest taken:
# the compiler's identity, the options that can change what it accepts (left out: include folders, outputs
# and file names, so that the digest does not depend on where the tree lies, and the optimisation and
# debug levels, whose macros the text shows) and the preprocessed text, which holds everything the header
# includes. A digest listed in RECORD (kept in the repository by scripts/record-header-digests.sh) or in
# PASSED (this build's own list, and PASSED.old, the list it had before scripts/record-header-digests.sh
# began) stands for a unit that compiled without an error: the compile is spared. Otherwise the command runs with -fsyntax-only, which writes no
# object; on success the digest is added to PASSED. Either way an empty object file is left behind so that
# the build knows the unit is done. VELTO_HEADER_DIGESTS=0 checks every unit.
set -o pipefail
id="$1"
record="$2"
passed="$3"
shift 3
out=""
unit=""
prev=""
key=("$id")
pp=()
for a in "$@"; do
  case "$prev" in
    -o) out="$a"; pp+=("-"); prev=""; continue ;;
    -MF | -MT | -MQ | -I | -isystem | -iquote) pp+=("$a"); prev=""; continue ;;
  esac
  pp+=("$a")
  case "$a" in
    -o | -MF | -MT | -MQ | -I | -isystem | -iquote) ;;
    -I* | -MD | -MMD | -c | -g* | -O*) ;;
    *.cpp) unit="$(basename "$a" .cpp)" ;;
    -*) key+=("$a") ;;
  esac
  prev="$a"
done

if [ "${VELTO_HEADER_DIGESTS:-1}" != 0 ] && [ -n "$out" ] && [ -n "$unit" ]; then
  # The dependency file comes from this preprocessing; a unit that does not preprocess is compiled below
  # for its message.
  # Directives only: every include, condition and definition is in the text, and the macros' uses need
  # not be expanded to tell whether the text changed.
  if text_digest=$("${pp[@]}" -E -P -fdirectives-only | sha256sum); then
    digest=$({ printf '%s\n' "${key[@]}"; echo "${text_digest%% *}"; } | sha256sum)
    digest="${digest%% *}"
    if grep -qs "^$digest " "$record" "$passed" "$passed.old"; then
      echo "$digest $unit" >>"$passed"
      : >"$out"
      exit 0
    fi
  fi
fi

"$@" -fsyntax-only || exit $?
[ -n "${digest:-}" ] && echo "$digest $unit" >>"$passed"
[ -n "$out" ] && : >"$out"
exit 0
