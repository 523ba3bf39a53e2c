using CP;
int n = ...;
range B = 0..n + 1;
range Inner = 1..n;
dvar int x[B][B] in 0..1;
maximize sum(i in Inner, j in Inner) x[i][j];
subject to {
  forall(i in B) x[i][0] == 0 && x[i][n + 1] == 0 && x[0][i] == 0 && x[n + 1][i] == 0;
  forall(i in B, j in B) {
    (x[i][j] == 1) => (sum(a in maxl(0, i - 1)..minl(n + 1, i + 1), b in maxl(0, j - 1)..minl(n + 1, j + 1) :
                             a != i || b != j) x[a][b] >= 2 &&
                       sum(a in maxl(0, i - 1)..minl(n + 1, i + 1), b in maxl(0, j - 1)..minl(n + 1, j + 1) :
                             a != i || b != j) x[a][b] <= 3);
    (x[i][j] == 0) => (sum(a in maxl(0, i - 1)..minl(n + 1, i + 1), b in maxl(0, j - 1)..minl(n + 1, j + 1) :
                             a != i || b != j) x[a][b] != 3);
  }
  forall(i in 0..n - 1, j in B) x[i][j] + x[i + 1][j] + x[i + 2][j] <= 2;
  forall(i in B, j in 0..n - 1) x[i][j] + x[i][j + 1] + x[i][j + 2] <= 2;
}
