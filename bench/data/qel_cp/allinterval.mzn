include "alldifferent.mzn";
int: n;
array[1..n] of var 0..n - 1: x;
array[1..n - 1] of var 1..n - 1: d;
constraint alldifferent(x);
constraint alldifferent(d);
constraint forall(i in 1..n - 1) (d[i] = abs(x[i + 1] - x[i]));
solve satisfy;
