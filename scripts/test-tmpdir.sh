# Sourced by the scripts that run the tests: points TMPDIR, where the tests keep their temporary files
# (projects written, saved and opened again, journals, settings), at a fresh folder in memory (/dev/shm)
# when it has room, and removes that folder when the script ends. Every save of the program syncs its
# file to the disk; on a busy disk those syncs, not the tests' work, took most of the time of the suites
# that save (the files suite: 74 s with 12 s of processor time on the disk, 20 s in memory). Where
# /dev/shm is missing, read-only, mounted noexec (tests load libraries they copied) or has less than
# VELTO_TEST_TMPDIR_GB (default 4) gigabytes free, the temporary files stay where TMPDIR already points.
# VELTO_TEST_TMPDIR=0 keeps them there too.
velto_test_tmpdir() {
  [ "${VELTO_TEST_TMPDIR:-1}" != 0 ] || return 0
  local shm=/dev/shm free
  [ -d "$shm" ] && [ -w "$shm" ] || return 0
  awk -v m="$shm" '$2 == m && $4 ~ /(^|,)noexec(,|$)/ { found = 1 } END { exit !found }' /proc/mounts 2>/dev/null && return 0
  free=$(df -P -k "$shm" 2>/dev/null | awk 'NR == 2 { print int($4 / 1048576) }')
  [ -n "$free" ] && [ "$free" -ge "${VELTO_TEST_TMPDIR_GB:-4}" ] || return 0
  VELTO_TEST_TMP=$(mktemp -d "$shm/velto-tests.XXXXXX") || return 0
  export TMPDIR="$VELTO_TEST_TMP"
  trap 'rm -rf "$VELTO_TEST_TMP"' EXIT
}
