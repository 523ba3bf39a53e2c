using CP;
int n = ...;
int nbStates = ...;
range R = 1..n;
range Lines = 1..2 * n;
tuple transition { int state; int value; int next; }
{transition} T = ...;
int start[Lines] = ...;
int finalA[Lines] = ...;
int finalB[Lines] = ...;
dvar int x[R][R] in 0..1;
dvar int q[Lines][0..n] in 1..nbStates;
subject to {
  forall(l in Lines) {
    q[l][0] == start[l];
    q[l][n] == finalA[l] || q[l][n] == finalB[l];
  }
  forall(i in R, k in R) allowedAssignments(T, q[i][k - 1], x[i][k], q[i][k]);
  forall(j in R, k in R) allowedAssignments(T, q[n + j][k - 1], x[k][j], q[n + j][k]);
}
