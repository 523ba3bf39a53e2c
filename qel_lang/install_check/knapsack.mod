using CP;
int n = ...;
range Items = 1..n;
int value[Items] = ...;
int weight[Items] = ...;
int capacity = ...;
dvar int take[Items] in 0..1;
maximize sum(i in Items) value[i] * take[i];
subject to {
  ct: sum(i in Items) weight[i] * take[i] <= capacity;
}
execute {
  writeln("take = ", take);
}
