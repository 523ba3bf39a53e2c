int: nbCars;
int: nbClasses;
int: nbOptions;
set of int: Cars = 1..nbCars;
set of int: Classes = 1..nbClasses;
set of int: Options = 1..nbOptions;
array[Classes] of int: demand;
array[Options] of int: capacity;
array[Options] of int: block;
array[Classes, Options] of int: require;
array[Cars] of var Classes: slot;
constraint forall(c in Classes) (sum(j in Cars) (bool2int(slot[j] = c)) = demand[c]);
constraint forall(o in Options, s in 1..nbCars - block[o] + 1)
  (sum(j in s..s + block[o] - 1) (require[slot[j], o]) <= capacity[o]);
solve satisfy;
