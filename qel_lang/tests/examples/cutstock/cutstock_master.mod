// The master problem of the cutting-stock column generation: how many rolls to cut with each
// pattern so that every width's demand is met, as a linear relaxation.
int nbItems = ...;
range Items = 1..nbItems;
int amount[Items] = ...;
int maxPatterns = ...;
int nbPatterns = ...;
range Patterns = 1..nbPatterns;
int fill[1..maxPatterns][Items] = ...;

dvar float+ cut[Patterns];

minimize sum(p in Patterns) cut[p];
subject to {
  forall(i in Items)
    ctDemand: sum(p in Patterns) fill[p][i] * cut[p] >= amount[i];
}
