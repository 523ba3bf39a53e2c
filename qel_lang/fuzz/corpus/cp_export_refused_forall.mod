using CP;
dvar int x[1..2] in 0..3;
dvar int y[1..2] in 0..3;
subject to {
  x[1] >= 0;
  forall(i in 1..2) (x[i] == 1) ? (y[i] == 2) : (y[i] == 3);
}
