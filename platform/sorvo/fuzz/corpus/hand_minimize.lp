\ comment
Minimize
 obj: x + 2 y - 3 z
Subject To
 c1: x + y + z <= 10
 c2: x - y >= -2
 r1: -5 <= x + z <= 5
Bounds
 0 <= x <= 4
 -inf <= y <= +inf
 z >= 1
General
 z
Semi-Continuous
 x
End
