#!/usr/bin/python3
"""An interrupted run leaves no NAME.part file and no complete output changed.

The run is stopped for certain while its outputs are open: its standard output goes to
a pipe that is never read, and it writes far more than a pipe holds (a "Read N trees"
line for each of thousands of list entries), so it blocks there until the signal comes.
Called with the qesta binary and tests/data.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

QESTA = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
ENTRIES = 4000
OLDER = "older run\n"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def default_signals():
    for s in SIGNALS:
        signal.signal(s, signal.SIG_DFL)


def interrupted_run(sig):
    with tempfile.TemporaryDirectory(prefix="qesta-interrupt-") as d:
        with open(os.path.join(DATA, "driver", "five.tre")) as f:
            tree_file = f.read()
        with open(os.path.join(d, "a-tree-file-with-a-long-name-to-fill-the-pipe.tre"), "w") as f:
            f.write(tree_file)
        with open(os.path.join(d, "list.txt"), "w") as f:
            f.write("a-tree-file-with-a-long-name-to-fill-the-pipe.tre\n" * ENTRIES)
        for name in ("out.txt", "out-details.txt", "out-merged.tre"):
            with open(os.path.join(d, name), "w") as f:
                f.write(OLDER)
        proc = subprocess.Popen([QESTA, "--listfile", "list.txt", "--details", "--outfile", "out", "--threads", "2"],
                                cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                preexec_fn=default_signals)
        deadline = time.monotonic() + 300  # a hang fails the test, never a slow machine
        while not os.path.exists(os.path.join(d, "out.txt.part")) and proc.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.01)
        check(proc.poll() is None, "%s: the run ended before its report was opened" % sig.name)
        proc.send_signal(sig)
        status = proc.wait(timeout=300)
        proc.stdout.close()
        check(status == -sig, "%s: exit status %d" % (sig.name, status))
        left = sorted(n for n in os.listdir(d) if n.endswith(".part"))
        check(not left, "%s: left %s" % (sig.name, left))
        for name in ("out.txt", "out-details.txt", "out-merged.tre"):
            with open(os.path.join(d, name)) as f:
                check(f.read() == OLDER, "%s: %s changed" % (sig.name, name))


for sig in SIGNALS:
    interrupted_run(sig)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
