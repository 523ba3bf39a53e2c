Maximize
 obj: x
Subject To
 c1: x <= 1
Generals
 x
