using CP;
int a[1..3] = ...;
dvar int x in 0..2;
subject to { x <= a[4]; }
