include "alldifferent.mzn";
set of int: R = 1..9;
array[R, R] of int: g;
array[R, R] of var R: x;
constraint forall(i in R, j in R where g[i, j] > 0) (x[i, j] = g[i, j]);
constraint forall(i in R) (alldifferent([x[i, j] | j in R]));
constraint forall(j in R) (alldifferent([x[i, j] | i in R]));
constraint forall(bi in 0..2, bj in 0..2) (alldifferent([x[3 * bi + i, 3 * bj + j] | i in 1..3, j in 1..3]));
solve satisfy;
