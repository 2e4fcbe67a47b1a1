#!/usr/bin/env python3
"""Runs a command and prints, on standard error, the peak resident memory of its whole
process tree (the sum over every process alive at once, sampled every 10 ms) in KiB.
  bench/tree_peak.py OUTPUT_FILE COMMAND [ARGUMENTS...]
The peak goes to OUTPUT_FILE; the command's exit status is this script's."""
import os
import subprocess
import sys
import time


def tree_rss_kib(root):
    total = 0
    pending = [root]
    while pending:
        pid = pending.pop()
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as children:
                    pending.extend(int(child) for child in children.read().split())
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return total


def main():
    output = sys.argv[1]
    process = subprocess.Popen(sys.argv[2:])
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_rss_kib(process.pid))
        time.sleep(0.01)
    with open(output, "w") as out:
        out.write(f"{peak}\n")
    sys.exit(process.returncode)


if __name__ == "__main__":
    main()
