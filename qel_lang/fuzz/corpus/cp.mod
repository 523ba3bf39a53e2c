using CP;
dvar interval task[i in 1..3] optional in 0..100 size 10;
dvar sequence seq in task types tt;
cumulFunction usage = sum(i in 1..3) pulse(task[i], 1);
stateFunction state with transitions;
minimize max(i in 1..3) endOf(task[i]);
subject to { usage <= 2; if (a) b == 1; else { c == 2; d != 3; } }
