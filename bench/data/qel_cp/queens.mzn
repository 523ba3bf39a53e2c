include "alldifferent.mzn";
int: n;
set of int: R = 1..n;
array[R] of var R: q;
array[R] of var 2..2*n: up;
array[R] of var 1-n..n-1: down;
constraint alldifferent(q) /\ alldifferent(up) /\ alldifferent(down);
constraint forall(i in R) (up[i] = q[i] + i /\ down[i] = q[i] - i);
solve satisfy;
