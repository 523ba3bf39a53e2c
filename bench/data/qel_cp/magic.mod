using CP;
int n = ...;
range R = 1..n;
int s = n * (n * n + 1) div 2;
dvar int x[R][R] in 1..n*n;
subject to {
  allDifferent(all(i in R, j in R) x[i][j]);
  forall(i in R) sum(j in R) x[i][j] == s;
  forall(j in R) sum(i in R) x[i][j] == s;
  sum(i in R) x[i][i] == s;
  sum(i in R) x[i][n + 1 - i] == s;
}
