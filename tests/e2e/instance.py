"""One program instance of the run: its own HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, profile folder
and .ini, a recording xdg-open first on its PATH and a recording document viewer as the desktop's
application for documents, started as `quorin FILE.ini` and driven by keyboard."""
import os
import stat
import subprocess

import harness
from harness import fail, wait_for

MAIN_TITLE = "^Quorin$"

# The main window's keyboard ring, as Tab walks it from a window with no focused control.
TAB_ORDER = ["conversation", "input", "send", "multiline", "host", "connect", "config", "invite", "end",
             "chatroom", "stats"]

RECORDING_OPENER = """#!/bin/sh
# Stands in for the desktop's opener or a document viewer: records how it was run and opens
# nothing.
{ for a in "$0" "$@"; do printf '%s\\n' "$a"; done; } >> "$(dirname "$0")/../opened.txt"
"""

# The desktop's application for documents: the recording viewer, by its path.
VIEWER_ENTRY = """[Desktop Entry]
Type=Application
Name=Document viewer
Exec={viewer} %f
MimeType={types}
"""
VIEWER_TYPES = ["application/pdf", "text/plain"]


class Instance:
    def __init__(self, run, name, screen_name, port, extra_keys=None, position=None):
        self.run = run
        self.name = name
        self.screen_name = screen_name
        self.port = port
        self.folder = os.path.join(run.work, name)
        self.home = os.path.join(self.folder, "home")
        self.profile = os.path.join(self.home, "profile")
        self.ini = os.path.join(self.folder, name + ".ini")
        self.proc = None
        self.output = None
        self.window = None
        os.makedirs(os.path.join(self.folder, "bin"))
        os.makedirs(os.path.join(self.home, ".config"))
        self.data_home = os.path.join(self.home, ".local", "share")
        os.makedirs(os.path.join(self.data_home, "applications"))
        for program in ("xdg-open", "document-viewer"):
            recorder = os.path.join(self.folder, "bin", program)
            with open(recorder, "w") as f:
                f.write(RECORDING_OPENER)
            os.chmod(recorder, stat.S_IRWXU)
        with open(os.path.join(self.data_home, "applications", "document-viewer.desktop"), "w") as f:
            f.write(VIEWER_ENTRY.format(viewer=os.path.join(self.folder, "bin", "document-viewer"),
                                        types="".join(t + ";" for t in VIEWER_TYPES)))
        with open(os.path.join(self.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            f.writelines(f"{t}=document-viewer.desktop\n" for t in VIEWER_TYPES)
        keys = {
            "ProfileDirectory": self.profile,
            "ScreenName": screen_name,
            "QuorinPortNumber": str(port),
            "EnableLogging": "TRUE",
            "EnableAudio": "FALSE",
            "RememberProgramSettings": "TRUE",
            "RememberFrameSize": "TRUE",
        }
        if position is not None:
            # Side by side, not on top of each other: with no window manager a covered window's
            # scrolled text can show stale pixels in the screenshots.
            keys.update(MainFrameXPosition=str(position[0]), MainFrameYPosition=str(position[1]),
                        MainFrameWidth="550", MainFrameHeight="475")
        keys.update(extra_keys or {})
        with open(self.ini, "w") as f:
            for key, value in keys.items():
                f.write(f"{key}={value}\n")

    # ---- process ---------------------------------------------------------------------------

    def start(self):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=self.data_home,
                   PATH=os.path.join(self.folder, "bin") + os.pathsep + env.get("PATH", ""),
                   GDK_BACKEND="x11", NO_AT_BRIDGE="1", LANG="C.UTF-8",
                   GSETTINGS_BACKEND="memory")
        for _ in range(harness.DISPLAY_TRIES):
            if self.output is not None:
                self.output.close()
            self.output = open(os.path.join(self.folder, "output.txt"), "w")
            self.proc = harness.start([self.run.program, self.ini], f"quorin {self.name}",
                                      env=env, stdout=self.output, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL)
            self.window = wait_for(f"the window of quorin {self.name} (process {self.proc.pid})",
                                   self._window_or_exit)
            if self.window != "exited":
                break
            output = self.output_text()
            if not harness.display_refused(output):
                fail(f"quorin {self.name} exited with {self.proc.returncode} before its window "
                     f"showed; it printed:\n{output[-2000:]}")
            print(f"  the display refused quorin {self.name}; it starts again", flush=True)
        else:
            fail(f"the display refused quorin {self.name} {harness.DISPLAY_TRIES} times")
        # The main window opens with the focus in the message input; it stays on a button once
        # pressed, also while a dialog it opened is up and after it went. A wait in the event
        # window disables the main window, which then has no focused control (`at` None).
        self.at = "input"
        harness.focus(self.window)
        return self

    def _window_or_exit(self):
        if self.proc.poll() is not None:
            return "exited"
        return harness.first_window(self.proc.pid, MAIN_TITLE)

    def output_text(self):
        with open(self.output.name, errors="replace") as f:
            return f.read()

    # ---- the main window by keyboard ---------------------------------------------------------

    def move_to(self, control):
        start = TAB_ORDER.index(self.at) if self.at is not None else -1
        steps = TAB_ORDER.index(control) - start
        key = "Tab" if steps > 0 else "ISO_Left_Tab"
        harness.keys(self.window, *([key] * abs(steps)))
        self.at = control

    def press(self, button):
        """Moves the keyboard to a button of the chat panel and presses it with Space."""
        self.move_to(button)
        harness.keys(self.window, "space")

    def say(self, text):
        """Types a line into the message input and sends it with Return."""
        self.move_to("input")
        harness.type_text(self.window, text)
        harness.keys(self.window, "Return")

    def menu(self, mnemonic, downs):
        """Opens a menu by its mnemonic and takes the item `downs` rows below the first."""
        harness.keys(self.window, "alt+" + mnemonic, *(["Down"] * downs), "Return")

    def save_conversation(self, path):
        """File > Save As; the chooser gets the full path. Returns the saved text."""
        self.menu("f", 1)
        harness.choose_file(self.proc.pid, "^Save this session as", path)
        wait_for(f"{self.name}'s conversation saved as {path}", lambda: os.path.exists(path))
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.run.evidence.keep(path, f"{self.name}-{os.path.basename(path)}")
        return text

    def answer(self, keys, title="^Program Message$"):
        """Answers a message box of this instance: alt+y / alt+n for Yes / No, Return for OK."""
        box = self.find(title)
        harness.keys(box, keys)
        # Another box of the same title may follow at once: this one must go.
        wait_for(f"{self.name}'s box '{title}' to go",
                 lambda: box not in harness.windows_of(self.proc.pid, title))

    def event_text(self, wanted):
        """Waits until the event window's text holds `wanted`, copied by keyboard from its text
        (the window opens with the text focused; after Cancel the button keeps the focus).
        Leaves the focus on the text; returns the text."""
        window = self.find("Event Window$")

        def probe():
            text = harness.copy_text(window)
            if not text:  # the focus is on Cancel
                harness.keys(window, "ISO_Left_Tab")
                text = harness.copy_text(window)
            return text if wanted in text else None
        return wait_for(f"{self.name}'s event window to show {wanted!r}", probe)

    def stats_text(self):
        """Stats: the statistics copied by keyboard from the dialog's text, then its Close."""
        self.press("stats")
        dialog = self.find("Online Stats$")
        text = harness.copy_text(dialog)
        if not text:  # the focus is on a button: back to the text
            harness.keys(dialog, "ISO_Left_Tab")
            text = harness.copy_text(dialog)
        self.run.evidence.screenshot(f"{self.name.lower()}-stats")
        harness.keys(dialog, "Tab", "space")  # Close follows the text
        self.gone("Online Stats$")
        return text

    def close_events(self):
        """Closes the event window by its Cancel once a wait has ended (after event_text, the
        focus is on the text; Cancel follows it)."""
        harness.keys(self.find("Event Window$"), "Tab", "space")
        self.gone("Event Window$")

    def send_file(self, path):
        """File > Send A File: the path typed into its entry, then OK (past Browse)."""
        self.menu("f", 2)
        dialog = self.find("^Send A File$")
        harness.keys(dialog, "ctrl+a")
        harness.type_text(dialog, path)
        harness.keys(dialog, "Tab", "Tab", "space")

    def exit_code(self, seconds=harness.WAIT_SECONDS):
        wait_for(f"{self.name} to exit", lambda: self.proc.poll() is not None, seconds)
        return self.proc.returncode

    def find(self, title, seconds=harness.WAIT_SECONDS):
        return harness.find_window(self.proc.pid, title, seconds)

    def gone(self, title, seconds=harness.WAIT_SECONDS):
        harness.window_gone(self.proc.pid, title, seconds)

    # ---- the log and files -----------------------------------------------------------------

    @property
    def log_path(self):
        return os.path.join(self.profile, "log", "quorin.log")

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_log(self, text, count=1, seconds=harness.WAIT_SECONDS):
        """Waits until the log holds `text` at least `count` times."""
        wait_for(f"{self.name}'s log to hold {text!r} ({count}x)",
                 lambda: self.log().count(text) >= count, seconds)

    def opened(self):
        try:
            with open(os.path.join(self.folder, "opened.txt")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def ini_keys(self):
        keys = {}
        with open(self.ini, encoding="utf-8", errors="replace") as f:
            for line in f:
                if "=" in line and not line.startswith("#"):
                    key, value = line.rstrip("\n").split("=", 1)
                    keys[key.strip()] = value.strip()
        return keys

    @property
    def downloads(self):
        return os.path.join(self.profile, "downloads")

    def keep_artifacts(self):
        self.run.evidence.keep(self.log_path, f"{self.name}-quorin.log")
        self.run.evidence.keep(self.ini, f"{self.name}.ini")
        self.run.evidence.keep(os.path.join(self.folder, "output.txt"), f"{self.name}-output.txt")
