using CP;
int nbW = ...;
int nbS = ...;
range W = 1..nbW;
range S = 1..nbS;
int capacity[W] = ...;
int fixed[W] = ...;
int cost[S][W] = ...;
dvar int open[W] in 0..1;
dvar int supplier[S] in W;
minimize sum(w in W) fixed[w] * open[w] + sum(s in S) cost[s][supplier[s]];
subject to {
  forall(s in S) open[supplier[s]] == 1;
  forall(w in W) count(supplier, w) <= capacity[w];
}
