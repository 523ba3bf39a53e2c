\ Problem name: quad
Minimize
 obj: + 1 x - 1 y
Subject To
 c1: + 1 x + 1 y >= 3
Bounds
 0 <= x <= 4
End
