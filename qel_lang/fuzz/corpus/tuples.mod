tuple Arc { key string from; key string to; float cap; }
{Arc} Arcs with from in Nodes = ...;
float flow[a in Arcs] = a.cap / 2;
struct Old { int x; }
constraints { forall(<f, t, c> in Arcs : c > 0) 0 <= flow[<f, t, c>] <= c; }
