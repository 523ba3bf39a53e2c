using CP;
int nc = ...;
int np = ...;
range C = 1..nc;
range P = 1..np;
int orders[C][P] = ...;
dvar int pos[P] in P;
dvar int stacks in 0..nc;
dexpr int first[c in C] = min(p in P : orders[c][p] == 1) pos[p];
dexpr int last[c in C] = max(p in P : orders[c][p] == 1) pos[p];
minimize stacks;
subject to {
  allDifferent(pos);
  forall(t in P) sum(c in C) (first[c] <= t && last[c] >= t) <= stacks;
}
