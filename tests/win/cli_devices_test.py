#!/usr/bin/env python3
"""Runs wingif-cli under Wine on names of devices and a named pipe, as
inputs and as outputs: every command ends at once (each run has a time
limit: a run that waits on a device is the fault), exits 1 with one line
that says the name is not a disk file, and leaves no file behind.

usage: cli_devices_test.py WINGIF_CLI_EXE FILE_HOLDER_EXE SAMPLES_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

CLI, HOLDER, SAMPLES, WORK = sys.argv[1:5]
ENV = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8")
FILE = 1  # the tool's exit code for a file that cannot be used
# Generous: the bound only tells a wait for ever from a busy machine.
LIMIT_S = 300
PIPE = r"\\.\pipe\wingif-cli-devices-test"
failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    rings = os.path.join(WORK, "rings.gif")
    shutil.copy(os.path.join(SAMPLES, "rings.gif"), rings)
    bmp = os.path.join(WORK, "rings.bmp")
    subprocess.run(["wine", CLI, "to-bmp", rings, bmp], env=ENV, capture_output=True, timeout=LIMIT_S, check=True)
    holder = subprocess.Popen(["wine", HOLDER, "--pipe", PIPE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=ENV)
    holder.stdout.readline()  # "holding": the pipe exists
    before = sorted(os.listdir(WORK))
    for device in ["NUL", "nul.gif", r"\\.\NUL", "COM1", "AUX", PIPE]:
        # A BMP output named .gif is a usage error first: nul.gif is nul.bmp there.
        device_bmp = device.replace(".gif", ".bmp")
        for args, named in ((["info", device], device), (["info", "--json", device], device),
                            (["to-bmp", device, "x.bmp"], device), (["to-bmp", rings, device_bmp], device_bmp),
                            (["to-bmp", "--force", rings, device_bmp], device_bmp), (["from-bmp", bmp, device], device),
                            (["from-bmp", "--force", "--loop", "0", bmp, device], device),
                            (["from-bmp", device, "x.gif"], device)):
            name = " ".join(args)
            try:
                p = subprocess.run(["wine", CLI, *args], cwd=WORK, env=ENV, capture_output=True, timeout=LIMIT_S)
            except subprocess.TimeoutExpired:
                check(name, False, f"still running after {LIMIT_S} s")
                continue
            lines = [l for l in p.stderr.decode("utf-8", "replace").replace("\r", "").splitlines() if l]
            check(name, p.returncode == FILE and len(lines) == 1 and
                  lines[0] == f"wingif-cli: {named}: not a disk file (a device or a pipe)",
                  f"rc={p.returncode} stderr={lines!r}")
    holder.communicate(b"release\n", timeout=LIMIT_S)
    after = sorted(os.listdir(WORK))
    check("nothing left behind", after == before, f"{before} -> {after}")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
