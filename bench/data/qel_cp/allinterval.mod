using CP;
int n = ...;
range R = 1..n;
dvar int x[R] in 0..n - 1;
dvar int d[1..n - 1] in 1..n - 1;
subject to {
  allDifferent(x);
  allDifferent(d);
  forall(i in 1..n - 1) d[i] == abs(x[i + 1] - x[i]);
}
