using CP;
int nbCars = ...;
int nbClasses = ...;
int nbOptions = ...;
range Cars = 1..nbCars;
range Classes = 1..nbClasses;
range Options = 1..nbOptions;
int demand[Classes] = ...;
int capacity[Options] = ...;
int block[Options] = ...;
int require[Classes][Options] = ...;
dvar int slot[Cars] in Classes;
subject to {
  forall(c in Classes) count(slot, c) == demand[c];
  forall(o in Options, s in 1..nbCars - block[o] + 1)
    sum(j in s..s + block[o] - 1) require[slot[j]][o] <= capacity[o];
}
