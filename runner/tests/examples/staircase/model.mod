// Production over periods whose cumulative output is capped: the first t periods together make at
// most Cap[t] (LP). Each cap sums over the periods up to its own.
int Id = ...;
int n = ...;

int NbPeriods = ...;
range Periods = 1..NbPeriods;

float Cap[Periods] = ...;
float Price[Periods] = ...;

int c = card(Periods);

dvar float+ z[Periods] in 0..10;

maximize sum(t in Periods) Price[t] * z[t];

subject to {
  forall(t in Periods)
    ctCumul: sum(s in 1..t) z[s] <= Cap[t];
  forall(t in Periods, s in t..NbPeriods : s > t)
    ctLater: z[s] <= z[t] + 4;
}
