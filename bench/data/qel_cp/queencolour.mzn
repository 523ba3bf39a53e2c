include "alldifferent.mzn";
int: n;
set of int: R = 1..n;
array[R, R] of var R: c;
constraint forall(i in R) (alldifferent([c[i, j] | j in R]));
constraint forall(j in R) (alldifferent([c[i, j] | i in R]));
constraint forall(k in 2 - n..n - 2) (alldifferent([c[i, i + k] | i in R where 1 <= i + k /\ i + k <= n]));
constraint forall(k in 3..2 * n - 1) (alldifferent([c[i, k - i] | i in R where 1 <= k - i /\ k - i <= n]));
solve satisfy;
