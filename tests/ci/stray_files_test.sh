#!/usr/bin/env bash
# The stray-file check against small trees it makes: a clean run passes; a new file in the source
# tree or a test folder, anything new in the tests' temporary folder, or a file of the program's
# own kinds left from before, fails it. A temporary folder left empty goes; one that holds
# something stays with it.
set -uo pipefail
check="$1/tests/ci/stray_files.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect PASS|FAIL NAME SETUP-BEFORE CHANGE-DURING
expect() {
  local want="$1" name="$2" before="$3" during="$4"
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/app" "$scratch/src/build/tests/app" "$scratch/src/build/Testing/tmp"
  touch "$scratch/src/app/a.cpp" "$scratch/src/build/tests/app/app_tests"
  (cd "$scratch/src" && eval "$before")
  local temp="$scratch/src/build/Testing/tmp"
  bash "$check" before "$scratch/src" "$scratch/src/build" "$temp" > "$scratch/out" 2>&1 || true
  (cd "$scratch/src" && eval "$during")
  if bash "$check" after "$scratch/src" "$scratch/src/build" "$temp" > "$scratch/out" 2>&1; then
    got=PASS
  else
    got=FAIL
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: expected $want, got $got"
    cat "$scratch/out"
    failures=$((failures + 1))
  fi
}

expect PASS "nothing left" ":" ":"
expect PASS "files outside the test folders of the build" ":" \
  "mkdir -p build/screenshots && touch build/screenshots/a.png build/Testing/x"
expect FAIL "a file in a test folder" ":" "touch build/tests/app/ekfile.dat"
expect FAIL "any new file in a test folder" ":" "touch build/tests/app/notes"
expect FAIL "a file in the source tree" ":" "touch app/left.txt"
expect FAIL "a list left from an earlier run" "touch build/tests/app/prevconn_db.ihd" ":"
expect FAIL "a configuration file in the source tree" "touch app/quorin.ini" ":"
expect PASS "a build folder of another kind" ":" \
  "mkdir -p build-asan && touch build-asan/ekfile.dat"
expect FAIL "an empty folder left in the temporary folder" ":" \
  "mkdir -p build/Testing/tmp/quorin-fuzz-a1B2c3/downloads"
expect FAIL "a file left in the temporary folder" ":" "touch build/Testing/tmp/quorin-x"
expect PASS "what the temporary folder held before" \
  "mkdir -p build/Testing/tmp/earlier && touch build/Testing/tmp/earlier.txt" \
  "touch build/Testing/tmp/earlier/more"
expect PASS "a temporary folder emptied by the run" "touch build/Testing/tmp/earlier" \
  "rm build/Testing/tmp/earlier"

# left yes|no PATH WHAT: whether PATH is there after the last check.
left() {
  local want="$1" path="$2" what="$3" got=no
  [ -e "$path" ] && got=yes
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: expected it left: $want, got $got"
    failures=$((failures + 1))
  fi
}
tmp="$scratch/src/build/Testing/tmp"
expect PASS "nothing left" ":" ":"
left no "$tmp" "the temporary folder a clean run left empty"
expect FAIL "a file left in the temporary folder" ":" "touch build/Testing/tmp/quorin-x"
left yes "$tmp/quorin-x" "the file a run left in the temporary folder"
expect PASS "what the temporary folder held before" "touch build/Testing/tmp/earlier.txt" ":"
left yes "$tmp/earlier.txt" "what the temporary folder held before"

exit "$failures"
