#!/usr/bin/env python3
"""Runs every example of the manuals' LaTeX sources as its own script.

run_examples.py SIKVOCLI SOURCE.tex...

An example is the text of a "tuvik" environment; a "% output: TEXT" line
right after it names text that the script's output must hold. Each runs
with "sikvocli -b" in a fresh home; a failure, or missing text, is
reported with the source's line and the script's output. A "% network"
line there marks an example that needs the network: it is counted as
skipped, not run, so that the suite passes offline."""
import os
import subprocess
import sys
import tempfile


def examples(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == r"\begin{tuvik}":
            start = i + 1
            j = start
            while lines[j].strip() != r"\end{tuvik}":
                j += 1
            want, network = None, False
            k = j + 1
            while k < len(lines) and lines[k].startswith("% "):
                if lines[k].startswith("% output:"):
                    want = lines[k][len("% output:"):].strip()
                elif lines[k].strip() == "% network":
                    network = True
                k += 1
            yield start + 1, "\n".join(lines[start:j]) + "\n", want, network
            i = j
        i += 1


def main():
    cli, sources = os.path.abspath(sys.argv[1]), sys.argv[2:]
    failed = ran = skipped = 0
    for src in sources:
        for line, text, want, network in examples(src):
            if network:
                skipped += 1
                continue
            ran += 1
            with tempfile.TemporaryDirectory() as d:
                script = os.path.join(d, "example.inp")
                with open(script, "w", encoding="utf-8") as f:
                    f.write(text)
                os.mkdir(os.path.join(d, "sikvo"))  # the working folder the program starts in
                env = dict(os.environ, HOME=d)
                r = subprocess.run([cli, "-b", script], cwd=d, env=env, capture_output=True,
                                   text=True, timeout=120)
                out = r.stdout + r.stderr
                bad = r.returncode != 0 or (want is not None and want not in out)
                if bad:
                    failed += 1
                    print(f"{src}:{line}: example failed (status {r.returncode}"
                          + (f", wanted '{want}'" if want else "") + ")\n" + out)
    print(f"{ran} examples run, {failed} failed, {skipped} skipped (they need the network)")
    return 1 if failed or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
