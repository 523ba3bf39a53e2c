using CP;
range R = 1..9;
int g[R][R] = ...;
dvar int x[R][R] in R;
subject to {
  forall(i in R, j in R : g[i][j] > 0) x[i][j] == g[i][j];
  forall(i in R) allDifferent(all(j in R) x[i][j]);
  forall(j in R) allDifferent(all(i in R) x[i][j]);
  forall(bi in 0..2, bj in 0..2) allDifferent(all(i in 1..3, j in 1..3) x[3 * bi + i][3 * bj + j]);
}
