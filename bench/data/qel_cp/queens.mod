using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
dvar int up[R] in 2..2*n;
dvar int down[R] in 1-n..n-1;
subject to {
  allDifferent(q); allDifferent(up); allDifferent(down);
  forall(i in R) { up[i] == q[i] + i; down[i] == q[i] - i; }
}
