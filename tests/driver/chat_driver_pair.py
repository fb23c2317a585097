#!/usr/bin/env python3
"""Two chat drivers against each other over 127.0.0.1: a session, a line each way, a typing
notice, and the end from the connecting side. Usage: chat_driver_pair.py PATH_TO_CHAT_DRIVER"""
import queue
import subprocess
import sys
import threading
import time

KEY = "a key both drivers share"
WAIT_SECONDS = 60


class Driver:
    def __init__(self, name, args):
        self.name = name
        self.proc = subprocess.Popen([sys.argv[1]] + args, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, wanted):
        """Reads output until a line starts with `wanted`; returns that line."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                fail(f"{self.name}: no line starting with {wanted!r} in time")
            if line is None:
                fail(f"{self.name}: output ended before {wanted!r}")
            self.seen.append(line)
            if line.startswith(wanted):
                return line

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def exit_code(self):
        try:
            return self.proc.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            fail(f"{self.name}: did not exit")


drivers = []


def fail(message):
    for driver in drivers:
        print(f"---- {driver.name} ----", file=sys.stderr)
        print("\n".join(driver.seen), file=sys.stderr)
        driver.proc.kill()
    print(f"FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    host = Driver("host", ["--host", "0", "--key", KEY, "--name", "alice"])
    drivers.append(host)
    port = host.expect("port\t").split("\t")[1]
    client = Driver("client", ["--connect", f"127.0.0.1:{port}", "--key", KEY, "--name", "bob",
                               "--mode", "3"])
    drivers.append(client)

    client.expect("session\tstarted")
    host.expect("session\tstarted")
    client.send("hello from bob")
    host.expect("conv\tbob Says>\\nhello from bob\\n\\n\t")
    host.send("hi from alice")
    client.expect("conv\talice Says>\\nhi from alice\\n\\n\t")
    client.send("/type 97")
    host.expect("bar\tbob is typing a message")

    client.send("/end")
    host.expect("conv\tbob has signed off\\n\t")
    host.expect("session\tended")
    client.expect("session\tended")
    for driver in (host, client):
        code = driver.exit_code()
        if code != 0:
            fail(f"{driver.name}: exit code {code}")
    print("two drivers held a session and ended it")


if __name__ == "__main__":
    main()
