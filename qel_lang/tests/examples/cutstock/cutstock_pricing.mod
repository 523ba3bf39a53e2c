// The pricing problem of the cutting-stock column generation: the pattern of least reduced cost,
// a knapsack of the widths valued at the master's duals.
int nbItems = ...;
range Items = 1..nbItems;
int rollWidth = ...;
int size[Items] = ...;
float duals[Items] = ...;

dvar int use[Items] in 0..rollWidth;

minimize 1 - sum(i in Items) duals[i] * use[i];
subject to {
  ctFit: sum(i in Items) size[i] * use[i] <= rollWidth;
}
