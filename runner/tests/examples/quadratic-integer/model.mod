// A convex quadratic objective over integer variables (MIQP): a count kept closest to its target
// and two integer levels closest to theirs under a shared limit. By enumeration: k = 3 (0.16) and
// z = (2, 2) (0.16 + 0.49), 0.81 in all, where the continuous relaxation reaches 0.605.
int Id = ...;
int n = 0;

float KTarget = ...;
float Target[1..2] = ...;
int Limit = ...;

dvar int k in 0..10;
dvar int z[1..2] in 0..10;

int c = Limit;

minimize (k - KTarget) ^ 2 + sum(i in 1..2) (z[i] - Target[i]) ^ 2;

subject to {
  ctLimit:
    z[1] + z[2] <= Limit;
}
