"""One program instance against the chat driver (tests/driver/chat_driver), whose printed lines
are the checks: the instance hosts and drivers connect (a session with lines both ways and
typing notices, a wrong key, a busy line), then a driver hosts and the instance connects."""
import os
import queue
import subprocess
import threading

import harness
from harness import fail, wait_for
from instance import Instance
from scenario import BUILT_IN_KEY, LOOPBACK, connect, saved_with


class Driver:
    """A chat_driver process; its output lines are read as they come and kept."""

    def __init__(self, run, name, args):
        self.name = name
        self.proc = harness.start([run.driver] + args, f"chat_driver {name}",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        self.run = run
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, wanted, seconds=harness.WAIT_SECONDS):
        """Reads output until a line holds `wanted`; returns that line."""
        def probe():
            while True:
                try:
                    line = self.lines.get_nowait()
                except queue.Empty:
                    return None
                if line is None:
                    fail(f"driver {self.name}: output ended before {wanted!r}")
                self.seen.append(line)
                if wanted in line:
                    return line
        return wait_for(f"driver {self.name} to print {wanted!r}", probe, seconds)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def finish(self, expected_code):
        """Closes its input (which ends a session) and checks its exit code."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        wait_for(f"driver {self.name} to exit", lambda: self.proc.poll() is not None)
        with open(os.path.join(self.run.evidence.folder, f"driver-{self.name}.txt"), "w") as f:
            f.write("\n".join(self.seen) + "\n")
        if self.proc.returncode != expected_code:
            fail(f"driver {self.name} exited {self.proc.returncode}, not {expected_code}")


def gui_hosts(run, gui):
    run.step("driver run: the instance hosts, a driver connects")
    gui.press("host")
    gui.wait_log("SPPC server started")
    dave = Driver(run, "dave", ["--connect", f"{LOOPBACK}:{gui.port}", "--key", BUILT_IN_KEY,
                                "--name", "dave"])
    dave.expect("session\tstarted")
    gui.wait_log("Gina SPPC session started")
    dave.send("hello from the driver")
    wait_for("the instance's conversation to show the driver's line",
             lambda: saved_with(gui, "driver", "dave Says>\nhello from the driver\n\n"))
    gui.say("hi dave")
    dave.expect("bar\tGina is typing a message")
    dave.expect("conv\tGina Says>\\nhi dave\\n\\n\t")
    # Each key typed went as a typing notice carrying its code: the driver shows them in turn.
    echoed = "".join(line.split("\t", 1)[1] for line in dave.seen if line.startswith("status\t"))
    if "hi dave" not in echoed:
        fail(f"the driver's typing notices spell {echoed!r}, not 'hi dave'")
    run.evidence.screenshot("driver-connected")

    run.step("driver run: a driver with another key, a driver on a busy line")
    wrong = Driver(run, "wrong-key", ["--connect", f"{LOOPBACK}:{gui.port}", "--key",
                                      "not the key", "--name", "mallory"])
    gui.wait_log("SPPC auth failed")
    wrong.finish(1)
    busy = Driver(run, "busy", ["--connect", f"{LOOPBACK}:{gui.port}", "--key", BUILT_IN_KEY,
                                "--name", "eve"])
    busy.expect("Gina chat line is currently busy.")
    busy.finish(1)

    dave.send("/end")
    dave.expect("session\tended")
    dave.finish(0)
    gui.wait_log("dave has signed off")
    run.evidence.screenshot("driver-ended")


def driver_hosts(run, gui):
    run.step("driver run: a driver hosts, the instance connects")
    gui.press("end")
    gui.answer("alt+n")  # no other chat session
    gui.wait_log("All SPPC services have been shutdown")
    key = "the driver's own key"
    erin = Driver(run, "erin", ["--host", "0", "--key", key, "--name", "erin"])
    port = int(erin.expect("port\t").split("\t")[1])
    connect(gui, port, key=key, name="erin")
    erin.expect("session\tstarted")
    gui.wait_log("erin SPPC session started")
    gui.say("hello erin")
    erin.expect("conv\tGina Says>\\nhello erin\\n\\n\t")
    erin.send("hello Gina")
    wait_for("the instance's conversation to show the hosting driver's line",
             lambda: saved_with(gui, "driver", "erin Says>\nhello Gina\n\n"))
    run.evidence.screenshot("driver-hosts")
    erin.send("/end")
    erin.expect("session\tended")
    erin.finish(0)
    gui.wait_log("erin has signed off")


def run_driver(run):
    gui = Instance(run, "G", "Gina", harness.free_port_pair(), position=(640, 520))
    run.instances.append(gui)
    gui.start()
    gui_hosts(run, gui)
    driver_hosts(run, gui)
    harness.end(gui.proc)
