using CP;
int np = ...;
int npref = ...;
range Persons = 1..np;
int pref[1..npref][1..2] = ...;
dvar int pos[Persons] in Persons;
maximize sum(k in 1..npref) (abs(pos[pref[k][1]] - pos[pref[k][2]]) == 1);
subject to {
  allDifferent(pos);
  pos[1] < pos[2];
}
