int: n;
set of int: B = 0..n + 1;
set of int: Inner = 1..n;
array[B, B] of var 0..1: x;
constraint forall(i in B) (x[i, 0] = 0 /\ x[i, n + 1] = 0 /\ x[0, i] = 0 /\ x[n + 1, i] = 0);
constraint forall(i in B, j in B) (
  let { var int: s = sum(a in max(0, i - 1)..min(n + 1, i + 1), b in max(0, j - 1)..min(n + 1, j + 1)
                         where a != i \/ b != j) (x[a, b]) } in
  (x[i, j] = 1 -> (s >= 2 /\ s <= 3)) /\ (x[i, j] = 0 -> s != 3));
constraint forall(i in 0..n - 1, j in B) (x[i, j] + x[i + 1, j] + x[i + 2, j] <= 2);
constraint forall(i in B, j in 0..n - 1) (x[i, j] + x[i, j + 1] + x[i, j + 2] <= 2);
var int: live = sum(i in Inner, j in Inner) (x[i, j]);
solve maximize live;
output ["objective = \(live)\n"];
