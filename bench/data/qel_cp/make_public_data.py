#!/usr/bin/env python3
"""Writes the data of the public problems of the automatic search bench, both as .dat and .dzn,
from fixed seeds: a nonogram of 50 x 50 (the clues of a picture of disks, each line's clue as the
transition table of its automaton), open stacks of 12 customers and 12 products, a 14-city TSP
and a photo alignment of 9 persons.

    make_public_data.py [directory [customers products persons bars]]"""
import math
import random
import sys
from pathlib import Path

out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)


def write(stem, dat, dzn):
    (out / f"{stem}.dat").write_text(dat)
    (out / f"{stem}.dzn").write_text(dzn)


def qel_array(values):
    return "[" + ", ".join(str(v) for v in values) + "]"


def qel_matrix(rows):
    return "[" + ",\n ".join(qel_array(r) for r in rows) + "]"


def mzn_matrix(rows):
    return "[|" + "\n |".join(", ".join(str(v) for v in r) for r in rows) + " |]"


# ---- nonogram: a picture of disks and bars, its clues as automata over 0/1 ----
def nonogram(n=50, seed=7, bars=int(sys.argv[5]) if len(sys.argv) > 5 else 0):
    rnd = random.Random(seed)
    pic = [[0] * n for _ in range(n)]
    for _ in range(9):
        cx, cy, r = rnd.randrange(n), rnd.randrange(n), rnd.randrange(3, 9)
        for i in range(n):
            for j in range(n):
                if (i - cx) ** 2 + (j - cy) ** 2 <= r * r:
                    pic[i][j] = 1
    for _ in range(bars):
        i, j, h, w = rnd.randrange(n), rnd.randrange(n), rnd.randrange(1, 4), rnd.randrange(4, 16)
        if rnd.random() < 0.5:
            h, w = w, h
        for a in range(i, min(n, i + h)):
            for b in range(j, min(n, j + w)):
                pic[a][b] ^= 1
    lines = [pic[i] for i in range(n)] + [[pic[i][j] for i in range(n)] for j in range(n)]
    # The automaton of a clue (b1, ..., bk): states 0 .. sum(b) + k - 1 in order, local state s
    # numbered from the line's base; the last state is final.
    tuples, start, final = [], [], []
    base = 1
    for line in lines:
        clue, run = [], 0
        for v in line + [0]:
            if v:
                run += 1
            elif run:
                clue.append(run)
                run = 0
        # states: a walk of the pattern 0* 1^b1 0+ 1^b2 ... 1^bk 0*
        pattern = []  # per state: (accepts 0 -> next, accepts 1 -> next)
        s = 0
        states = []
        for k, b in enumerate(clue):
            states.append("gap")  # leading/separating zeros (loop)
            for _ in range(b):
                states.append("one")
            if k + 1 < len(clue):
                states.append("sep")  # the one mandatory zero
        states.append("gap")
        # transitions
        m = len(states)
        for q in range(m):
            kind = states[q]
            if kind == "gap":
                tuples.append((base + q, 0, base + q))
                if q + 1 < m:
                    tuples.append((base + q, 1, base + q + 2 if states[q + 1] == "gap" and False else base + q + 1))
            elif kind == "one":
                nxt = q + 1
                if nxt < m and states[nxt] == "one":
                    tuples.append((base + q, 1, base + nxt))
                elif nxt < m and states[nxt] == "sep":
                    tuples.append((base + q, 0, base + nxt + 1))
                else:  # the last block, then the final gap
                    tuples.append((base + q, 0, base + nxt))
                    # the line may end in the block: the final gap is also reached by ending here
            elif kind == "sep":
                pass
        # a gap state followed by a one state moves on a 1 into that one state
        start.append(base)
        finals = [base + m - 1]
        if clue:
            finals.append(base + m - 2)  # ends right after the last block
        final.append(finals)
        base += m
    return n, pic, tuples, start, final, base


def fix_nonogram_tuples(tuples):
    # the "gap" rule above writes (q, 1, q + 1) for a gap followed by a one state, and nothing else
    return sorted(set(tuples))


def check_automaton(line, tuples, start, finals):
    trans = {(a, v): b for a, v, b in tuples}
    q = start
    for v in line:
        if (q, v) not in trans:
            return False
        q = trans[(q, v)]
    return q in finals


n, pic, tuples, start, final, states = nonogram()
tuples = fix_nonogram_tuples(tuples)
lines = [pic[i] for i in range(n)] + [[pic[i][j] for i in range(n)] for j in range(n)]
for line, s0, f in zip(lines, start, final):
    assert check_automaton(line, tuples, s0, f)
# Two final states per line at most: the second is the first when the line is empty.
final2 = [(f[0], f[1] if len(f) > 1 else f[0]) for f in final]
write("nonogram",
      f"n = {n};\nnbStates = {states - 1};\n"
      f"T = {{{', '.join(f'<{a}, {v}, {b}>' for a, v, b in tuples)}}};\n"
      f"start = {qel_array(start)};\nfinalA = {qel_array([f[0] for f in final2])};\n"
      f"finalB = {qel_array([f[1] for f in final2])};\n",
      f"n = {n};\nnbStates = {states - 1};\nnt = {len(tuples)};\n"
      f"T = {mzn_matrix(tuples)};\nstart = {qel_array(start)};\n"
      f"finalA = {qel_array([f[0] for f in final2])};\nfinalB = {qel_array([f[1] for f in final2])};\n")
print("nonogram tuples", len(tuples), "filled", sum(map(sum, pic)))

# ---- open stacks: customers x products, each customer orders a few products ----
def openstacks(customers, products, seed):
    rnd = random.Random(seed)
    rows = []
    for c in range(customers):
        k = rnd.randrange(2, max(3, products // 3))
        chosen = set(rnd.sample(range(products), k))
        rows.append([1 if p in chosen else 0 for p in range(products)])
    for p in range(products):  # every product is ordered
        if not any(r[p] for r in rows):
            rows[rnd.randrange(customers)][p] = 1
    return rows


C, P = int(sys.argv[2]) if len(sys.argv) > 2 else 12, int(sys.argv[3]) if len(sys.argv) > 3 else 12
orders = openstacks(C, P, 11)
write("openstacks", f"nc = {C};\nnp = {P};\norders = {qel_matrix(orders)};\n",
      f"nc = {C};\nnp = {P};\norders = {mzn_matrix(orders)};\n")

# ---- TSP of 14 cities on a grid of 100, rounded Euclidean distances ----
rnd = random.Random(1)
pts = [(rnd.randrange(100), rnd.randrange(100)) for _ in range(14)]
dist = [[int(round(math.dist(a, b))) for b in pts] for a in pts]
write("tsp", f"n = {len(pts)};\ndist = {qel_matrix(dist)};\n", f"n = {len(pts)};\ndist = {mzn_matrix(dist)};\n")

# ---- photo alignment: persons in a row, preferences to stand next to someone ----
rnd = random.Random(9)
persons = int(sys.argv[4]) if len(sys.argv) > 4 else 9
prefs = set()
while len(prefs) < 2 * persons:
    a, b = rnd.randrange(persons), rnd.randrange(persons)
    if a != b:
        prefs.add((a + 1, b + 1))
prefs = sorted(prefs)
write("photo", f"np = {persons};\nnpref = {len(prefs)};\npref = {qel_matrix(prefs)};\n",
      f"np = {persons};\nnpref = {len(prefs)};\npref = {mzn_matrix(prefs)};\n")
