include "other.mod";
int n = 10;
range R = 1..n;
pwlFunction f = piecewise{1 -> 2; 3 -> 4; 5}(0, 0);
float g[i in R] = stepwise{0 -> 1; 2} i;
execute init { writeln("n = " + n); /* } */ var s = '}'; }
main { thisQelModel.generate(); }
