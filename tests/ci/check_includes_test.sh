#!/usr/bin/env bash
# The include check of CI against small trees: each case is one file, and whether the check must
# refuse it.
set -uo pipefail
check="$1/.ci/check-platform-includes"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect REFUSE|ACCEPT PATH LINE
expect() {
  local want="$1" path="$2" line="$3"
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/$(dirname "$path")"
  printf '%s\n' "$line" > "$scratch/tree/$path"
  if "$check" "$scratch/tree" > "$scratch/out" 2>&1; then got=ACCEPT; else got=REFUSE; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $path with '$line': expected $want, got $got"
    cat "$scratch/out"
    failures=$((failures + 1))
  fi
}

expect ACCEPT support/platform/a.cpp '#include <unistd.h>'
expect REFUSE support/files/a.cpp    '#include <unistd.h>'
expect REFUSE sessions/chat/a.cpp    '#include <sys/socket.h>'
expect REFUSE app/a.cpp              '#include <spawn.h>'
expect REFUSE app/a.cpp              '#include <sys/wait.h>'
expect REFUSE app/a.cpp              '#include <signal.h>'
expect REFUSE sessions/a.cpp         '#include <csignal>'
expect ACCEPT support/platform/a.cpp '#include <spawn.h>'
expect REFUSE support/files/a.cpp    '#include <filesystem>'
expect REFUSE app/a.cpp              '#include <filesystem>'
expect ACCEPT support/platform/a.cpp '#include <filesystem>'
expect ACCEPT support/platform/a.cpp '#include <gio/gio.h>'
expect REFUSE app/a.cpp              '#include <gio/gio.h>'
expect REFUSE sessions/a.cpp         '#include <glib.h>'
expect REFUSE mainwindow/a.cpp       '#include <glib/gstdio.h>'
expect ACCEPT support/platform/a.cpp '#include <unicode/uchar.h>'
expect REFUSE support/text/a.cpp     '#include <unicode/uchar.h>'
expect REFUSE support/platform/a.cpp '#include <sys/select.h>'
expect REFUSE support/platform/a.cpp 'int ready = select(fd + 1, &set, nullptr, nullptr, &wait);'
expect REFUSE sessions/a.cpp         'fd_set readers;'
expect ACCEPT support/platform/a.cpp 'int ready = poll(fds, count, timeoutMs);'
expect ACCEPT mainwindow/a.cpp       'choice.select(shown, index);'
expect REFUSE app/a.h                '#include <wx/frame.h>'
expect REFUSE app/lists/a.cpp        '#include "wx/textctrl.h"'
expect REFUSE sessions/control/a.cpp '#include <wx/wx.h>'
expect REFUSE sessions/a.cpp         '#include <wx/colour.h>'
expect ACCEPT app/a.cpp              '#include <wx/string.h>'
expect ACCEPT mainwindow/a.cpp       '#include <wx/frame.h>'
expect REFUSE app/a.cpp              '#include "sessions/control/session_objects.h"'
expect REFUSE app/a.cpp              '#include "mainwindow/main_frame.h"'
expect REFUSE sessions/a.cpp         '#include "dialogs/event_window.h"'
expect ACCEPT sessions/a.cpp         '#include "app/app_globals.h"'
expect ACCEPT app/a.cpp              '#include "support/net/socket.h"'
expect REFUSE windows_common/a.cpp   '#include <sys/socket.h>'
expect REFUSE app/a.cpp              '#include "windows_common/toolkit_text.h"'
expect REFUSE sessions/a.cpp         '#include "windows_common/gui_dispatcher.h"'
expect REFUSE windows_common/a.cpp   '#include "mainwindow/main_frame.h"'
expect REFUSE windows_common/a.h     '#include "dialogs/event_window.h"'
expect ACCEPT windows_common/a.cpp   '#include "app/app_globals.h"'
expect REFUSE dialogs/a.cpp          '#include "mainwindow/main_frame.h"'
expect ACCEPT dialogs/a.cpp          '#include "windows_common/status_window.h"'
expect ACCEPT mainwindow/a.cpp       '#include "dialogs/event_window.h"'
expect ACCEPT mainwindow/a.cpp       '#include "windows_common/toolkit_text.h"'

exit "$failures"
