#!/usr/bin/env python3
"""The end-to-end run: the built program's instances driven as keyboard users on a virtual
display, checked through their logs, saved conversations, the clipboard, received files and
their .ini files. Runs under xvfb-run (`make test-e2e`).

Usage: run_e2e.py BUILD_DIR

Every step leaves a screenshot of the display in BUILD_DIR/e2e/, with the instances' logs,
saved conversations and .ini files beside them. Exits 0 when every check held."""
import os
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import driver_run  # noqa: E402
import harness  # noqa: E402
import scenario  # noqa: E402


class Run:
    """What every part of the run shares: the program, the work folder and the evidence."""

    def __init__(self, build, work):
        self.build = build
        self.source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.work = work
        self.program = os.path.join(build, "quorin")
        self.driver = os.path.join(build, "tests", "driver", "chat_driver")
        self.evidence = harness.Evidence(os.path.join(build, "e2e"),
                                         os.path.join(build, "tests", "e2e", "e2e_screenshot"))
        self.instances = []

    def step(self, name):
        print(f"== {name}", flush=True)

    def keep_artifacts(self):
        for instance in self.instances:
            instance.keep_artifacts()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("run_e2e.py: no display (run it under xvfb-run)", file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    harness.install_trap()
    with tempfile.TemporaryDirectory(prefix="quorin-e2e-") as work:
        run = Run(build, work)
        passed = False
        try:
            scenario.run_all(run)
            driver_run.run_driver(run)
            passed = True
            print("e2e: every check held", flush=True)
        except harness.StepFailed as failure:
            print(f"e2e FAILED: {failure}", file=sys.stderr, flush=True)
        except Exception:  # a fault of the run itself: still end what it started
            traceback.print_exc()
        finally:
            if not passed:
                try:
                    run.evidence.screenshot("failed")
                except harness.StepFailed as failure:
                    print(f"(no screenshot of the failure: {failure})", file=sys.stderr)
            harness.end_all()
            run.keep_artifacts()
        return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
