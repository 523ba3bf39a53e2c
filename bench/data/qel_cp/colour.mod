using CP;
int nv = ...;
range V = 1..nv;
tuple edge { int u; int v; }
{edge} E = ...;
dvar int c[V] in V;
minimize max(i in V) c[i];
subject to {
  forall(<u, v> in E) c[u] != c[v];
}
