using CP;
{string} Letters = {"S", "E", "N", "D", "M", "O", "R", "Y"};
dvar int x[Letters] in 0..9;
subject to {
  allDifferent(x);
  x["S"] >= 1;
  x["M"] >= 1;
  1000 * x["S"] + 100 * x["E"] + 10 * x["N"] + x["D"] + 1000 * x["M"] + 100 * x["O"] + 10 * x["R"] + x["E"]
    == 10000 * x["M"] + 1000 * x["O"] + 100 * x["N"] + 10 * x["E"] + x["Y"];
}
