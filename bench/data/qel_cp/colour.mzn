int: nv;
set of int: V = 1..nv;
int: ne;
array[1..ne, 1..2] of int: E;
array[V] of var V: c;
constraint forall(k in 1..ne) (c[E[k, 1]] != c[E[k, 2]]);
solve minimize max(i in V) (c[i]);
