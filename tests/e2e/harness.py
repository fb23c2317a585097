"""The machinery of the end-to-end run: started processes (each ended by its own PID, also when a
step fails), bounded polling waits that name what they waited for, the X display driven through
xdotool and xclip, and the screenshots and artifacts kept in the output folder."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

WAIT_SECONDS = 30  # default bound of a wait; generous for a loaded 2-core machine
POLL_SECONDS = 0.1


class StepFailed(Exception):
    """A check of the run did not hold; the message says which."""


def fail(message):
    raise StepFailed(message)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls `probe` until it returns something true; returns that. Fails naming `what`."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"waited {seconds} s for {what}")
        time.sleep(POLL_SECONDS)


# ---- processes ------------------------------------------------------------------------------

_started = []


def start(args, name, **kwargs):
    """Starts a process the run owns; it is ended by end_all() whatever happens."""
    proc = subprocess.Popen(args, **kwargs)
    proc.run_name = name
    _started.append(proc)
    return proc


def end(proc, seconds=10):
    """Ends one started process by its PID: TERM, then KILL when it lingers."""
    if proc.poll() is None:
        try:
            os.kill(proc.pid, signal.SIGTERM)
            proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
        except ProcessLookupError:
            pass
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        if stream is not None:
            try:
                stream.close()
            except OSError:
                pass


def end_all():
    while _started:
        end(_started.pop())


def _end_on_signal(number, _frame):
    end_all()
    sys.exit(128 + number)


def install_trap():
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _end_on_signal)


def free_port_pair():
    """A port P with P and P + 1 both free on 127.0.0.1 (the chat port and the transfer port)."""
    for _ in range(200):
        with socket.socket() as first:
            first.bind(("127.0.0.1", 0))
            port = first.getsockname()[1]
            if port > 65534 or port < 1025:
                continue
            with socket.socket() as second:
                try:
                    second.bind(("127.0.0.1", port + 1))
                except OSError:
                    continue
            return port
    fail("a free pair of ports on 127.0.0.1")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SilentListener:
    """A listener on 127.0.0.1 that accepts every connection and never says a word."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(5)
        self.port = self.socket.getsockname()[1]
        self.accepted = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.accepted.append(connection)

    def close(self):
        for connection in self.accepted:
            connection.close()
        self.socket.close()


# ---- the display ----------------------------------------------------------------------------

# What a client prints when the virtual display turned its connection away. Xvfb now and then
# resets or refuses a new connection when clients come and go quickly (the polling here starts
# one for each look); the client may then simply connect again.
DISPLAY_REFUSED = ("Can't open display", "Unable to initialize GTK+",
                   "cannot start the GUI toolkit")
DISPLAY_TRIES = 3


def display_refused(output):
    return any(text in output for text in DISPLAY_REFUSED)


def _run(args, check=True, seconds=WAIT_SECONDS):
    for _ in range(DISPLAY_TRIES):
        result = subprocess.run(args, capture_output=True, text=True, timeout=seconds)
        if result.returncode == 0 or not display_refused(result.stderr):
            break
    if check and result.returncode != 0:
        fail(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result


def xdo(*args, check=True):
    return _run(["xdotool"] + [str(a) for a in args], check=check)


def windows_of(pid, title):
    """The ids of the windows of process `pid` whose title matches the regular expression."""
    result = xdo("search", "--all", "--onlyvisible", "--pid", pid, "--name", title, check=False)
    return [w for w in result.stdout.split()]


def first_window(pid, title):
    """The id of a shown window of `pid` titled `title`, or None."""
    return (windows_of(pid, title) or [None])[0]


def find_window(pid, title, seconds=WAIT_SECONDS):
    """Waits for a shown window of `pid` titled `title` (a regular expression); returns its id."""
    return wait_for(f"a window '{title}' of process {pid}",
                    lambda: first_window(pid, title), seconds)


def window_gone(pid, title, seconds=WAIT_SECONDS):
    wait_for(f"the window '{title}' of process {pid} to go",
             lambda: not windows_of(pid, title), seconds)


def focus(window):
    """Raises `window` (for the screenshots: there is no window manager) and gives it the
    keyboard."""
    xdo("windowraise", window)
    xdo("windowfocus", "--sync", window)


def keys(window, *names):
    """Gives `window` the keyboard and presses keys there (xdotool names: Tab, Return, alt+f)."""
    focus(window)
    for name in names:
        xdo("key", "--clearmodifiers", name)


def type_text(window, text):
    focus(window)
    xdo("type", "--clearmodifiers", "--delay", "10", text)


def choose_file(pid, title, path):
    """Gives the GTK file chooser `title` of process `pid` a full path in its name entry and
    accepts it. The path is pasted, not typed: the entry's completion pop-up takes the keyboard
    while it shows and may swallow typed keys, and it may take the first Return for itself, so
    Return is pressed again while the chooser stays."""
    chooser = find_window(pid, title)
    for _ in range(3):
        set_clipboard(path)
        keys(chooser, "ctrl+a", "ctrl+v")
        if copy_text(chooser) == path:
            break
    else:
        fail(f"the file chooser '{title}' did not take the path {path}")
    for _ in range(5):
        keys(chooser, "Return")
        try:
            window_gone(pid, title, seconds=3)
            return
        except StepFailed:
            continue
    fail(f"the file chooser '{title}' did not take {path}")


def clipboard():
    result = _run(["xclip", "-o", "-selection", "clipboard"], check=False)
    return result.stdout if result.returncode == 0 else ""


_clipboard_owner = None


def set_clipboard(text):
    """Makes the clipboard hold `text`: an xclip of the run's own owns it (in the foreground,
    ended by its PID) until the next owner takes it."""
    global _clipboard_owner
    if _clipboard_owner is not None:
        end(_clipboard_owner)
    _clipboard_owner = start(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                             "clipboard owner", stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _clipboard_owner.stdin.write(text.encode())
    _clipboard_owner.stdin.close()
    wait_for("the clipboard to hold the text set", lambda: clipboard() == text)


def copy_text(window):
    """Ctrl+A, Ctrl+C in the focused control of `window`; the clipboard's text (empty when the
    focused control has no text to copy)."""
    set_clipboard("")
    keys(window, "ctrl+a", "ctrl+c")
    try:
        return wait_for("the clipboard to take the copied text", clipboard, seconds=3)
    except StepFailed:
        return ""


# ---- evidence -------------------------------------------------------------------------------

class Evidence:
    """The output folder: a screenshot after every step and copies of logs and saved texts."""

    def __init__(self, folder, screenshot_program):
        self.folder = folder
        self.screenshot_program = screenshot_program
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.count = 0

    def screenshot(self, step):
        self.count += 1
        path = os.path.join(self.folder, f"{self.count:02d}-{step}.png")
        result = _run([self.screenshot_program, path], check=False, seconds=60)
        if result.returncode != 0:
            fail(f"screenshot {path}: {result.stderr.strip()}")
        print(f"  screenshot {os.path.basename(path)}", flush=True)

    def keep(self, source, name):
        if os.path.exists(source):
            shutil.copyfile(source, os.path.join(self.folder, name))
