using CP;
int m = ...;
int nn = m * m;
tuple pair { int i; int j; }
{pair} P = {<i, j> | i in 1..m, j in 1..m : i < j};
dvar int mark[1..m] in 0..nn;
dvar int d[P] in 1..nn;
minimize mark[m];
subject to {
  mark[1] == 0;
  forall(i in 1..m-1) mark[i] < mark[i + 1];
  forall(<i, j> in P) d[<i, j>] == mark[j] - mark[i];
  allDifferent(d);
  d[<1, 2>] < d[<m - 1, m>];
}
