using CP;
int n = ...;
range R = 1..n;
dvar int c[R][R] in R;
subject to {
  forall(i in R) allDifferent(all(j in R) c[i][j]);
  forall(j in R) allDifferent(all(i in R) c[i][j]);
  forall(k in 2 - n..n - 2) allDifferent(all(i in R : 1 <= i + k && i + k <= n) c[i][i + k]);
  forall(k in 3..2 * n - 1) allDifferent(all(i in R : 1 <= k - i && k - i <= n) c[i][k - i]);
}
