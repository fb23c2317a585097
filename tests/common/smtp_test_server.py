"""A real SMTP server for the tests of the SMTP client and the mail thread, on 127.0.0.1 only.

Usage: smtp_test_server.py OUTDIR PORT USER PASSWORD

Accepts AUTH LOGIN for USER and PASSWORD only (without TLS), records every delivered message as
OUTDIR/N.from, N.to and N.data (the content after unstuffing) and every greeting as a line
"HELO name" or "EHLO name" of OUTDIR/greetings, writes OUTDIR/ready once it listens
(OUTDIR/failed when it cannot, for example when the port was taken meanwhile), and stops when its
standard input closes.
"""
import os
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

out_dir, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]


def record_greeting(verb, name):
    with open(os.path.join(out_dir, "greetings"), "a") as f:
        f.write(verb + " " + name + "\n")


class Recorder:
    def __init__(self):
        self.count = 0

    # With these hooks present the server leaves the session's host name to them; it refuses MAIL
    # until one is set.
    async def handle_HELO(self, server, session, envelope, hostname):
        record_greeting("HELO", hostname)
        session.host_name = hostname
        return "250 " + server.hostname

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        record_greeting("EHLO", hostname)
        session.host_name = hostname
        return responses

    async def handle_DATA(self, server, session, envelope):
        base = os.path.join(out_dir, str(self.count))
        self.count += 1
        with open(base + ".from", "w") as f:
            f.write(envelope.mail_from)
        with open(base + ".to", "w") as f:
            f.write("\n".join(envelope.rcpt_tos))
        with open(base + ".data", "wb") as f:
            f.write(envelope.original_content)
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login == user.encode() and auth_data.password == password.encode())
    # handled=False: aiosmtpd itself then answers a refusal with 535.
    return AuthResult(success=ok, handled=False)


controller = Controller(Recorder(), hostname="127.0.0.1", port=port,
                        authenticator=authenticate, auth_require_tls=False)
try:
    controller.start()
except Exception as error:  # the port was taken: the test tries another one
    with open(os.path.join(out_dir, "failed"), "w") as f:
        f.write(str(error))
    sys.exit(1)
with open(os.path.join(out_dir, "ready"), "w") as f:
    f.write("ready")
sys.stdin.read()
controller.stop()
