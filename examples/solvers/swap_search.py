#!/usr/bin/env python3
"""A random-restart swap local search for learnsched-lab (standard library only).

The lab starts it as
    swap_search.py --instance FILE --seed S --time-limit T [--restarts R]
and reads from standard output one line "order J1 ... Jn" (0-based job
indices), a line "cmax X" with the value this program believes the order
has, and "trace SECONDS CMAX" lines whenever its best improves. Anything for
people goes to standard error.

The search is bounded by its number of restarts, not by the clock, so the
same seed always gives the same order; the time limit is only a safety net.
"""
import argparse
import math
import random
import sys
import time


def read_instance(path):
    """n and the jobs (a, b, e, L) of an instance file; '#' starts a comment."""
    numbers = []
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                numbers.append(line)
    n = int(numbers[0][0])
    jobs = [(float(a), float(b), int(e), float(L)) for a, b, e, L in numbers[1:n + 1]]
    return n, jobs


def cmax(order, jobs):
    """The sum of a_j - b_j * E^L_j, E the experience gathered up to and with job j
    (in double precision; the lab re-evaluates the order in its own)."""
    experience, total = 0, 0.0
    for j in order:
        a, b, e, L = jobs[j]
        experience += e
        try:
            total += a - b * math.pow(experience, L)
        except (ValueError, OverflowError):  # a negative experience to a fractional power
            return math.inf
    return total


def descend(order, jobs):
    """Pairwise exchanges, first improvement, until none improves."""
    best = cmax(order, jobs)
    improved = True
    while improved:
        improved = False
        for i in range(len(order) - 1):
            for k in range(i + 1, len(order)):
                order[i], order[k] = order[k], order[i]
                value = cmax(order, jobs)
                if value < best:
                    best, improved = value, True
                else:
                    order[i], order[k] = order[k], order[i]
    return best


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--instance", required=True)
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--time-limit", type=float, required=True)
    p.add_argument("--restarts", type=int, default=20)
    args = p.parse_args()

    started = time.monotonic()
    n, jobs = read_instance(args.instance)
    rng = random.Random(args.seed)
    best_order, best = None, float("inf")
    for restart in range(args.restarts):
        if restart > 0 and time.monotonic() - started > 0.8 * args.time_limit:
            print(f"time nearly up after {restart} restarts", file=sys.stderr)
            break
        order = list(range(n))
        rng.shuffle(order)
        value = descend(order, jobs)
        if value < best:
            best, best_order = value, order[:]
            print(f"trace {time.monotonic() - started:.6f} {best!r}")
    print("order " + " ".join(map(str, best_order)))
    print(f"cmax {best!r}")


if __name__ == "__main__":
    main()
