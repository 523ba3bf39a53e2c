int: n;
set of int: R = 1..n;
array[R] of var R: q;
constraint forall(i in R, j in R where i < j) (q[i] != q[j] /\ q[i] + i != q[j] + j /\ q[i] - i != q[j] - j);
solve satisfy;
