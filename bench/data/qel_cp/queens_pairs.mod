using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
subject to {
  forall(i in R, j in R : i < j) { q[i] != q[j]; q[i] + i != q[j] + j; q[i] - i != q[j] - j; }
}
