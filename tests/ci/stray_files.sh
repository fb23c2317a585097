#!/usr/bin/env bash
# Whether a test run left files where no test may leave them: the source tree, the build's test
# folders (the folders the tests run in, which every test shares) and the tests' temporary folder
# (every test runs with TMPDIR set to it, so whatever appears there is the run's own). Each test
# writes into a scratch folder of its own, which it removes. CTest runs this before every other
# test and again after all of them.
#   stray_files.sh before|after SOURCE_DIR BINARY_DIR TEMP_DIR
# before: records what is there. after: fails, naming them, on files that appeared since, on
# anything new at the top of the temporary folder (an empty folder too), and on files of the kinds
# the program itself makes (configuration, credential, list, lock, log and banner files), which a
# test leaves in a shared folder when a path of its state was not set to its scratch folder; then
# removes the temporary folder when it is empty.
set -euo pipefail
mode="$1"
src=$(cd "$2" && pwd -P)
bin=$(cd "$3" && pwd -P)
temp="$4"
record="$bin/Testing/stray_files.before"
temp_record="$bin/Testing/stray_files.temp.before"
now="$bin/Testing/stray_files.after"

# Every file below the source tree (build folders and the repository's own data left out) and
# below the build's test folders.
list_files() {
  {
    find "$src" \( -path "$src/.git" -o -path "$src/build" -o -path "$src/build-*" \
      -o -path "$bin" \) -prune -o \( -type f -o -type l \) -print
    if [ -d "$bin/tests" ]; then find "$bin/tests" \( -type f -o -type l \) -print; fi
  } | LC_ALL=C sort
}

# Every entry at the top of the temporary folder: a scratch folder left behind shows there,
# empty or not.
list_temp() {
  find "$temp" -mindepth 1 -maxdepth 1 -print | LC_ALL=C sort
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
    mkdir -p "$(dirname "$record")" "$temp"
    # Like the machine's temporary folder: tests that run as another user make folders here too.
    chmod 1777 "$temp"
    list_files > "$record"
    list_temp > "$temp_record"
    ;;
  after)
    for kept in "$record" "$temp_record"; do
      [ -f "$kept" ] || { echo "no record of the files before the run: $kept"; exit 1; }
    done
    mkdir -p "$temp"
    list_files > "$now"
    appeared=$(LC_ALL=C comm -13 "$record" "$now")
    list_temp > "$now"
    left=$(LC_ALL=C comm -13 "$temp_record" "$now")
    rm -f "$now"
    made=$(program_files)
    status=0
    if [ -n "$appeared" ]; then
      echo "Files a test run left in the source tree or the build's test folders:"
      echo "$appeared"
      status=1
    fi
    if [ -n "$left" ]; then
      echo "Files and folders a test run left in the tests' temporary folder ($temp):"
      echo "$left"
      status=1
    fi
    if [ -n "$made" ]; then
      echo "Files of the program's own kinds in the source tree or the build's test folders:"
      echo "$made"
      status=1
    fi
    # The run's temporary folder goes once it is empty; what a run left stays there for a look.
    rmdir "$temp" 2>/dev/null || true
    exit "$status"
    ;;
  *)
    echo "usage: $0 before|after SOURCE_DIR BINARY_DIR TEMP_DIR" >&2
    exit 2
    ;;
esac
