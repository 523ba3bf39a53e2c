\ Problem name: round
Maximize
 obj: + 2 a + 3 b - 1 c + 0.5 d_long_name + 4
Subject To
 cap: + 1 a + 1 b + 1 c <= 8
 negrange_low: + 1 a - 1 c + 2 d_long_name >= -4
 negrange: + 1 a - 1 c + 2 d_long_name <= 5
 posrange_low: + 2 b + 1 c >= -3
 posrange: + 2 b + 1 c <= 3
 eq: + 1 a + 1 d_long_name = 4
Bounds
 0 <= a <= 10
 c free
 -2 <= d_long_name <= 3
Generals
 a
Binaries
 b
End
