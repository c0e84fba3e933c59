"""Shared by the wingif-cli test scripts that take
WINGIF_CLI_EXE SAMPLES_DIR WORK_DIR [CORPUS_DIR]: the arguments, the
environment Wine runs the tool in, its exit codes, and the check that
prints a result and keeps the names of failures.
"""
import os
import sys

CLI, SAMPLES, WORK = sys.argv[1:4]
CORPUS = (os.path.join(os.environ["WINGIF_SHARED_DIR"], "corpus") if os.environ.get("WINGIF_SHARED_DIR")
          else sys.argv[4] if len(sys.argv) > 4 else "")
ENV = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8")
OK, FILE, USAGE = 0, 1, 2
failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + str(detail)))
    if not condition:
        failures.append(name)


def w(*names):
    return os.path.join(WORK, *names)
