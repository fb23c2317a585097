"""The scenario of instances A (Alice, the host), B (Bob) and C: hosting, connecting, chatting,
statistics, files both ways, refusals, a mail invitation, ending and closing."""
import os
import re

import harness
from harness import fail, wait_for
from instance import Instance

LOOPBACK = "127.0.0.1"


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
                      lambda: _saved_with(a, "chat", "Bob Says>\nhello\n\n"))
    expect(a_text, ["Starting chat session with Bob", "chat session started at: "],
           "A's conversation")
    a.say("hi Bob")
    b_text = wait_for("B's conversation to show Alice's answer",
                      lambda: _saved_with(b, "chat", "Alice Says>\nhi Bob\n\n"))
    expect(b_text, ["Alice chat session started at: "], "B's conversation")
    run.evidence.screenshot("chatted")


_saves = {}


def _saved_with(instance, label, wanted):
    """Saves the instance's conversation (a new file each time, so the chooser never asks to
    replace one); the text when it holds `wanted`, else None."""
    _saves[instance.name] = _saves.get(instance.name, 0) + 1
    path = os.path.join(instance.folder, f"{label}-{_saves[instance.name]}.txt")
    text = instance.save_conversation(path)
    return text if wanted in text else None


def run_all(run):
    port = harness.free_port_pair()
    a = Instance(run, "A", "Alice", port, {"user_ip_address": LOOPBACK})
    b = Instance(run, "B", "Bob", port)
    run.instances += [a, b]
    a.start()
    b.start()
    run.evidence.screenshot("started")
    host_and_connect(run, a, b)
    chat(run, a, b)
