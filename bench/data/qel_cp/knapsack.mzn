int: n;
int: C;
array[1..n] of int: w;
array[1..n] of int: v;
array[1..n] of var 0..1: t;
constraint sum(i in 1..n) (w[i] * t[i]) <= C;
solve maximize sum(i in 1..n) (v[i] * t[i]);
