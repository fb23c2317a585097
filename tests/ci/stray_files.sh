#!/usr/bin/env bash
# Whether a test run left files where no test may write: the source tree and the build's test
# folders (the folders the tests run in, which every test shares). Each test writes into a scratch
# folder of its own. CTest runs this before every other test and again after all of them.
#   stray_files.sh before|after SOURCE_DIR BINARY_DIR
# before: records what is there. after: fails, naming them, on files that appeared since, and on
# files of the kinds the program itself makes (configuration, credential, list, lock, log and
# banner files), which a test leaves in a shared folder when a path of its state was not set to
# its scratch folder.
set -euo pipefail
mode="$1"
src=$(cd "$2" && pwd -P)
bin=$(cd "$3" && pwd -P)
record="$bin/Testing/stray_files.before"

# Every file below the source tree (build folders and the repository's own data left out) and
# below the build's test folders.
list_files() {
  {
    find "$src" \( -path "$src/.git" -o -path "$src/build" -o -path "$src/build-*" \
      -o -path "$bin" \) -prune -o \( -type f -o -type l \) -print
    if [ -d "$bin/tests" ]; then find "$bin/tests" \( -type f -o -type l \) -print; fi
  } | LC_ALL=C sort
}

program_files() {
  for root in "$src" "$bin/tests"; do
    [ -d "$root" ] || continue
    find "$root" \( -path "$src/.git" -o -path "$src/build" -o -path "$src/build-*" \) -prune -o \
      \( -name '*.ini' -o -name '*ekfile.dat' -o -name '*spfile.dat' -o -name '*crfile.dat' \
         -o -name '*.ihd' -o -name '*.ihx' -o -name '*.ihd.lock' -o -name 'quorin.log' \
         -o -name 'warning.txt' -o -name 'quorin.txt' \) -print
  done | LC_ALL=C sort -u
}

case "$mode" in
  before)
    mkdir -p "$(dirname "$record")"
    list_files > "$record"
    ;;
  after)
    [ -f "$record" ] || { echo "no record of the files before the run: $record"; exit 1; }
    now=$(mktemp)
    trap 'rm -f "$now"' EXIT
    list_files > "$now"
    appeared=$(LC_ALL=C comm -13 "$record" "$now")
    made=$(program_files)
    status=0
    if [ -n "$appeared" ]; then
      echo "Files a test run left in the source tree or the build's test folders:"
      echo "$appeared"
      status=1
    fi
    if [ -n "$made" ]; then
      echo "Files of the program's own kinds in the source tree or the build's test folders:"
      echo "$made"
      status=1
    fi
    exit "$status"
    ;;
  *)
    echo "usage: $0 before|after SOURCE_DIR BINARY_DIR" >&2
    exit 2
    ;;
esac
