"""The scenario of instances A (Alice, the host), B (Bob) and C: hosting, connecting, chatting,
statistics, files both ways, refusals, a mail invitation, ending and closing."""
import filecmp
import os
import re
import subprocess

import harness
from harness import fail, wait_for
from instance import Instance

LOOPBACK = "127.0.0.1"
# The key a fresh installation offers in its Connect panel and hosts with.
BUILT_IN_KEY = "rt_QZ-83B14"


def expect(text, wanted, where):
    for piece in wanted:
        if piece not in text:
            fail(f"{where} lacks {piece!r}")


def connect(instance, port, key=None, name="alice"):
    """The Connect button, then the Connect panel: a name, 127.0.0.1, the port and (when given)
    another key typed over the one shown; the panel's Connect."""
    instance.press("connect")
    panel = instance.find("Connect Panel$")
    harness.keys(panel, "ctrl+a")
    harness.type_text(panel, name)
    harness.keys(panel, "Tab", "ctrl+a")
    harness.type_text(panel, LOOPBACK)
    harness.keys(panel, "Tab", "ctrl+a")
    harness.type_text(panel, str(port))
    harness.keys(panel, "Tab")
    if key is not None:
        harness.keys(panel, "ctrl+a")
        harness.type_text(panel, key)
    harness.keys(panel, "Tab", "space")
    instance.at = None


def host_and_connect(run, a, b):
    run.step("1. A hosts")
    a.press("host")
    a.wait_log("SPPC server started")
    wait_for(f"A's log to name port {a.port}",
             lambda: re.search(rf"Listening on port {a.port}(?!\d)", a.log()))
    run.evidence.screenshot("a-hosts")

    run.step("2. B connects")
    connect(b, a.port)
    # On this machine the connect may end before a poll sees the event window: its lines in the
    # log show it came, and it must be gone once the session runs.
    b.wait_log("Connecting to 127.0.0.1")
    b.wait_log("Alice SPPC session started")
    b.gone("Event Window$")
    a.wait_log("Bob@127.0.0.1")
    a.wait_log("SPPC session started", count=2)
    run.evidence.screenshot("b-connected")


def chat(run, a, b):
    run.step("3. chat both ways")
    b.say("hello")
    a_text = wait_for("A's conversation to show Bob's line",
                      lambda: saved_with(a, "chat", "Bob Says>\nhello\n\n"))
    expect(a_text, ["Starting chat session with Bob", "chat session started at: "],
           "A's conversation")
    a.say("hi Bob")
    b_text = wait_for("B's conversation to show Alice's answer",
                      lambda: saved_with(b, "chat", "Alice Says>\nhi Bob\n\n"))
    expect(b_text, ["Alice chat session started at: "], "B's conversation")
    run.evidence.screenshot("chatted")


def stats(run, a, b):
    run.step("4. statistics on both sides")
    expect(b.stats_text(), ["You are configured as a chat client",
                            "You are connected to a chat server", "Chat session started at: "],
           "B's statistics")
    expect(a.stats_text(), ["You are configured as chat server", f"Port Number: {a.port}",
                            "1 chat client is connected", "Chat session started at: "],
           "A's statistics")


def random_file(folder, name, size, head=b""):
    """A file of `size` bytes: `head`, then random bytes."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(head + os.urandom(size - len(head)))
    return path


def viewer_runs(opened):
    """The recorded runs in `opened` as [program name, argument] pairs."""
    lines = opened.splitlines()
    return [[os.path.basename(lines[i]), lines[i + 1]] for i in range(len(lines) - 1)
            if lines[i].endswith(("/xdg-open", "/document-viewer"))]


def received(sender, receiver, path, count, launched):
    """Waits for the receiver's log to tell the `count`th download succeeded; checks the copy
    in its downloads folder is identical and, when `launched`, that auto-launch ran the
    desktop's (recording) document viewer on it, not the opener (the file server opens what it
    received; the connected side does not)."""
    receiver.wait_log("File download successful", count=count)
    sender.wait_log("File upload successful", count=count)
    copy = os.path.join(receiver.downloads, os.path.basename(path))
    # Each file is logged as it arrives; the received files are moved into the downloads folder
    # together, once the transfer's closing block has proved them.
    wait_for(f"{copy} in {receiver.name}'s downloads folder", lambda: os.path.exists(copy))
    if not filecmp.cmp(path, copy, shallow=False):
        fail(f"{copy} differs from the file {sender.name} sent")
    if launched:
        wait_for(f"{receiver.name}'s document viewer to be run on {copy}",
                 lambda: ["document-viewer", copy] in viewer_runs(receiver.opened()))
    elif receiver.opened():
        fail(f"{receiver.name} opened {receiver.opened()!r}")


def files(run, a, b):
    run.step("5. files both ways")
    # Auto-launch opens documents only: the file Bob sends is one, by its name and its bytes alike.
    sent_by_b = random_file(b.folder, "from-bob.pdf", 1 << 20, head=b"%PDF-1.4\n")
    b.send_file(sent_by_b)
    b.gone("^Send A File$")
    received(b, a, sent_by_b, 1, launched=True)
    expect(a.stats_text(), ["Your previous file transfer was successful"], "A's statistics")
    run.evidence.screenshot("b-sent-a-file")

    sent_by_a = random_file(a.folder, "from-alice.bin", 1 << 20)
    a.send_file(sent_by_a)
    a.gone("^Send A File$")
    received(a, b, sent_by_a, 1, launched=False)
    run.evidence.screenshot("a-sent-a-file")

    run.step("5. a 0-byte file is refused")
    empty = os.path.join(b.folder, "empty.txt")
    open(empty, "w").close()
    b.send_file(empty)
    b.find("^Program Message$")
    run.evidence.screenshot("empty-file-refused")
    b.answer("Return")
    # The dialog stays for another choice; its Cancel (after OK) closes it.
    harness.keys(b.find("^Send A File$"), "Tab", "space")
    b.gone("^Send A File$")
    if os.path.exists(os.path.join(a.downloads, "empty.txt")) or \
            a.log().count("File download successful") != 1:
        fail("the 0-byte file was transferred")


def refusals(run, a, b, c):
    run.step("6. C gets the busy answer")
    c.start()
    connect(c, a.port)
    c.wait_log("Alice SPPC line busy")
    c.event_text("The chat client was not connected")
    run.evidence.screenshot("c-busy")
    c.close_events()

    run.step("6. C with another key is refused")
    connect(c, a.port, key="not Alice's key")
    a.wait_log("SPPC auth failed")
    c.event_text("The chat client was not connected")
    run.evidence.screenshot("c-wrong-key")
    c.close_events()

    run.step("6. C cancels a connect to a listener that never answers")
    silent = harness.SilentListener()
    try:
        connect(c, silent.port)
        window = c.find("Event Window$")
        c.event_text("Connecting to host 127.0.0.1")
        wait_for("the silent listener to take C's connection", lambda: silent.accepted)
        harness.keys(window, "Tab", "space")  # Cancel
        text = c.event_text("The current request was canceled")
        expect(text, ["Stopping connect thread", "The chat client was not connected"],
               "C's event window")
        c.wait_log("The client connect request was canceled")
        run.evidence.screenshot("c-cancelled-red-light")
        c.close_events()
    finally:
        silent.close()
    if b.log().count("SPPC session started") != 1 or "signed off" in b.log():
        fail("B's session did not outlast C's attempts")


# The mail server needs Debian's python3-aiosmtpd: Debian's own interpreter, as the mail tests
# use (the first python3 on PATH may be another installation).
DEBIAN_PYTHON = "/usr/bin/python3"


class MailServer:
    """The SMTP server of the mail tests (tests/common/smtp_test_server.py) on 127.0.0.1; it
    records each delivered message as N.data in its folder and stops when its input closes."""

    def __init__(self, run):
        self.folder = os.path.join(run.work, "mail")
        os.makedirs(self.folder)
        script = os.path.join(run.source, "tests", "common", "smtp_test_server.py")
        for _ in range(5):
            self.port = harness.free_port()
            self.proc = harness.start([DEBIAN_PYTHON, script, self.folder, str(self.port), "unused",
                                       "unused"], "SMTP server", stdin=subprocess.PIPE)
            wait_for("the SMTP server to listen or fail", lambda: self._exists("ready") or
                     self._exists("failed") or self.proc.poll() is not None)
            if self._exists("ready"):
                return
            harness.end(self.proc)  # the port was taken meanwhile: another one
        fail("an SMTP server on 127.0.0.1")

    def _exists(self, name):
        return os.path.exists(os.path.join(self.folder, name))

    def message(self, number):
        path = os.path.join(self.folder, f"{number}.data")
        wait_for(f"mail message {number} to arrive", lambda: os.path.exists(path))
        with open(path, "rb") as f:
            return f.read()


def invitation(run, a, mail):
    run.step("7. A invites by mail")
    a.press("invite")
    panel = a.find("Invitation Panel$")
    harness.keys(panel, "ctrl+a")
    harness.type_text(panel, "carol")
    harness.keys(panel, "Tab", "ctrl+a")
    harness.type_text(panel, "carol@example.invalid")
    run.evidence.screenshot("invitation-panel")
    # Past Add, Remove, the list and the message: Send.
    harness.keys(panel, *(["Tab"] * 5), "space")
    a.at = None  # the mail wait disables the main window
    data = mail.message(0)
    run.evidence.keep(os.path.join(mail.folder, "0.data"), "invitation-mail.txt")
    text = data.decode("utf-8", errors="replace")
    expect(text, [LOOPBACK, str(a.port), BUILT_IN_KEY, "Subject: Quorin Invitation from Alice"],
           "the invitation mail")
    if re.search(rb"(?<!\r)\n", data):
        fail("the invitation mail has a line not ended by CR LF")
    with open(os.path.join(mail.folder, "0.to")) as f:
        if f.read().strip() != "carol@example.invalid":
            fail("the invitation went to another recipient")
    a.gone("Event Window$")
    a.gone("Invitation Panel$")
    run.evidence.screenshot("invited")


def end_and_host_again(run, a, b):
    run.step("8. B ends, A hosts again, then ends for good")
    b.press("end")
    b.answer("alt+y")
    b.wait_log("All SPPC client services have been shutdown")
    a.wait_log("has signed off")
    a.press("end")
    a.answer("alt+y")  # host another chat session
    a.wait_log("Listening on port", count=2)
    run.evidence.screenshot("a-hosts-again")

    connect(b, a.port)
    b.wait_log("Alice SPPC session started", count=2)
    a.wait_log("Starting SPPC session", count=2)
    run.evidence.screenshot("b-connected-again")

    a.press("end")
    a.answer("alt+y")  # close the chat session now
    a.answer("alt+n")  # no other chat session
    a.wait_log("All SPPC services have been shutdown")
    text = wait_for("A's conversation to say the services are down",
                    lambda: saved_with(a, "ended", "All chat services have been shutdown"))
    expect(text, ["Bob has signed off"], "A's conversation")
    run.evidence.screenshot("a-ended")


def close_while_connected(run, a, b):
    run.step("9. A closes with Alt+X while B is connected")
    a.press("host")
    a.wait_log("Listening on port", count=3)
    connect(b, a.port)
    b.wait_log("Alice SPPC session started", count=3)
    a.wait_log("Starting SPPC session", count=3)
    harness.keys(a.window, "alt+x")
    # Every question the close puts is answered No; the close goes on.
    questions = 0
    while a.proc.poll() is None:
        box = (harness.windows_of(a.proc.pid, "^Program Message$") or [None])[0]
        if box is None:
            wait_for("A to exit or ask", lambda: a.proc.poll() is not None or
                     harness.windows_of(a.proc.pid, "^Program Message$"))
            continue
        questions += 1
        if questions > 5:
            fail("A's close keeps asking")
        harness.keys(box, "alt+n")
        wait_for("A's question to go", lambda: box not in
                 harness.windows_of(a.proc.pid, "^Program Message$"))
    if a.exit_code() != 0:
        fail(f"A exited with {a.proc.returncode}")
    keys = a.ini_keys()
    for key in ("MainFrameXPosition", "MainFrameYPosition", "MainFrameWidth",
                "MainFrameHeight", "SplitterPosition"):
        if not re.fullmatch(r"-?\d+", keys.get(key, "")):
            fail(f"A's .ini lacks a number for {key}: {keys.get(key)!r}")
    b.wait_log("Alice has signed off")
    run.evidence.screenshot("a-closed")


_saves = {}


def saved_with(instance, label, wanted):
    """Saves the instance's conversation (a new file each time, so the chooser never asks to
    replace one); the text when it holds `wanted`, else None."""
    _saves[instance.name] = _saves.get(instance.name, 0) + 1
    path = os.path.join(instance.folder, f"{label}-{_saves[instance.name]}.txt")
    text = instance.save_conversation(path)
    return text if wanted in text else None


def run_all(run):
    port = harness.free_port_pair()
    mail = MailServer(run)
    a = Instance(run, "A", "Alice", port, {
        "user_ip_address": LOOPBACK,
        "MailServer": LOOPBACK,
        "MailServerPortNumber": str(mail.port),
        "ReturnEmailAddress": "alice@example.invalid",
    })
    # A keeps the built-in place and size: its close must write them.
    b = Instance(run, "B", "Bob", port, position=(640, 0))
    c = Instance(run, "C", "Carol", harness.free_port_pair(), position=(0, 520))
    run.instances += [a, b, c]
    a.start()
    b.start()
    run.evidence.screenshot("started")
    host_and_connect(run, a, b)
    chat(run, a, b)
    stats(run, a, b)
    files(run, a, b)
    refusals(run, a, b, c)
    harness.end(c.proc)
    invitation(run, a, mail)
    harness.end(mail.proc)
    end_and_host_again(run, a, b)
    close_while_connected(run, a, b)
    harness.end(b.proc)
