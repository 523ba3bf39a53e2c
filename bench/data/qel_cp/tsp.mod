using CP;
int n = ...;
range Cities = 1..n;
int dist[Cities][Cities] = ...;
dvar int succ[Cities] in Cities;
dvar int order[Cities] in Cities;
minimize sum(i in Cities) dist[i][succ[i]];
subject to {
  allDifferent(succ);
  forall(i in Cities) succ[i] != i;
  order[1] == 1;
  forall(i in 2..n) order[i] >= 2;
  forall(i in Cities) succ[i] == 1 || order[succ[i]] == order[i] + 1;
}
