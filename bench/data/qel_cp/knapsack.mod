using CP;
int n = ...;
int C = ...;
int w[1..n] = ...;
int v[1..n] = ...;
dvar int t[1..n] in 0..1;
maximize sum(i in 1..n) v[i] * t[i];
subject to {
  sum(i in 1..n) w[i] * t[i] <= C;
}
