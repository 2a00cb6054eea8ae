#!/usr/bin/env python3
"""Writes the StRD linear regression test problems (Longley, Wampler1-5) as
tables under tests/fixtures/models/, and their certified results, computed
here in exact rational arithmetic and rounded to 15 significant digits
(the same digits as the published certified values).
Usage: scripts/make-strd-fixtures.py [fixture-dir]"""
import sys
from decimal import Decimal, getcontext
from fractions import Fraction as F
from pathlib import Path

getcontext().prec = 50

LONGLEY = """60323 83.0 234289 2356 1590 107608 1947
61122 88.5 259426 2325 1456 108632 1948
60171 88.2 258054 3682 1616 109773 1949
61187 89.5 284599 3351 1650 110929 1950
63221 96.2 328975 2099 3099 112075 1951
63639 98.1 346999 1932 3594 113270 1952
64989 99.0 365385 1870 3547 115094 1953
63761 100.0 363112 3578 3350 116219 1954
66019 101.2 397469 2904 3048 117388 1955
67857 104.6 419180 2822 2857 118734 1956
68169 108.4 442769 2936 2798 120445 1957
66513 110.8 444546 4681 2637 121950 1958
68655 112.6 482704 3813 2552 123366 1959
69564 114.2 502601 3931 2514 125368 1960
69331 115.7 518173 4806 2572 127852 1961
70551 116.9 554894 4007 2827 130081 1962"""

# The disturbance of Wampler3; Wampler4 and 5 scale it by 100 and 10,000.
WAMPLER_E = [759, -2048, 2048, -2048, 2523, -2048, 2048, -2048, 1838, -2048, 2048,
             -2048, 1838, -2048, 2048, -2048, 2523, -2048, 2048, -2048, 759]


def dec(q):
    return Decimal(q.numerator) / Decimal(q.denominator)


def inverse(A):
    k = len(A)
    M = [A[i][:] + [F(int(i == j)) for j in range(k)] for i in range(k)]
    for c in range(k):
        p = next(r for r in range(c, k) if M[r][c] != 0)
        M[c], M[p] = M[p], M[c]
        pv = M[c][c]
        M[c] = [v / pv for v in M[c]]
        for r in range(k):
            if r != c and M[r][c] != 0:
                f = M[r][c]
                M[r] = [a - f * b for a, b in zip(M[r], M[c])]
    return [row[k:] for row in M]


def certified(X, y):
    """Coefficients, their standard errors, the residual standard
    deviation and R-squared of the regression of y on the columns of X."""
    n, k = len(X), len(X[0])
    XtXi = inverse([[sum(X[t][i] * X[t][j] for t in range(n)) for j in range(k)] for i in range(k)])
    Xty = [sum(X[t][i] * y[t] for t in range(n)) for i in range(k)]
    b = [sum(XtXi[i][j] * Xty[j] for j in range(k)) for i in range(k)]
    ess = sum((y[t] - sum(X[t][j] * b[j] for j in range(k))) ** 2 for t in range(n))
    s2 = ess / (n - k)
    ybar = sum(y) / n
    rsq = 1 - ess / sum((v - ybar) ** 2 for v in y)
    se = [(dec(s2) * dec(XtXi[i][i])).sqrt() for i in range(k)]
    return [dec(v) for v in b], se, dec(s2).sqrt(), dec(rsq)


def g15(v):
    return "%s" % float("%.15g" % v) if v != 0 else "0"


def write_table(out, name, names, X, y):
    with open(out / f"strd-{name}.txt", "w") as f:
        f.write(" ".join(names) + "\n")
        for t in range(len(y)):
            f.write(" ".join(fmt(v) for v in [y[t]] + X[t][1:]) + "\n")


def certified_lines(name, X, y):
    b, se, s, rsq = certified(X, y)
    return [f"{name}.coeff " + " ".join(g15(v) for v in b),
            f"{name}.se " + " ".join(g15(v) for v in se),
            f"{name}.sigma {g15(s)}",
            f"{name}.rsq {g15(rsq)}"]


def fmt(q):
    """Exact decimal text of a table entry."""
    if q.denominator == 1:
        return str(q.numerator)
    return format(dec(q).normalize(), "f")


def main():
    here = Path(__file__).resolve().parent.parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else here / "tests/fixtures/models"
    rows = [[F(v) for v in line.split()] for line in LONGLEY.splitlines()]
    problems = [("longley", ["y", "x1", "x2", "x3", "x4", "x5", "x6"],
                 [[F(1)] + r[1:] for r in rows], [r[0] for r in rows])]
    X = [[F(v) ** j for j in range(6)] for v in range(21)]
    w1 = [sum(r) for r in X]
    ys = {
        "wampler1": w1,
        "wampler2": [sum(r[j] / 10 ** j for j in range(6)) for r in X],
        "wampler3": [a + e for a, e in zip(w1, WAMPLER_E)],
        "wampler4": [a + 100 * e for a, e in zip(w1, WAMPLER_E)],
        "wampler5": [a + 10000 * e for a, e in zip(w1, WAMPLER_E)],
    }
    for name, y in ys.items():
        problems.append((name, ["y", "x", "x2", "x3", "x4", "x5"], X, y))
    results = []
    for name, names, X, y in problems:
        write_table(out, name, names, X, y)
        results += certified_lines(name, X, y)
    (out / "strd-certified.txt").write_text("\n".join(results) + "\n")


if __name__ == "__main__":
    main()
