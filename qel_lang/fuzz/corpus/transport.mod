{string} Cities = ...;
float Supply[Cities] = ...;
float Cost[Cities][Cities] = ...;
dvar float+ ship[Cities][Cities];
dexpr float total = sum(o in Cities, d in Cities) Cost[o][d] * ship[o][d];
minimize total;
subject to {
  forall(o in Cities) ctSupply: sum(d in Cities) ship[o][d] <= Supply[o];
}
