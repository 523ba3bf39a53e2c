NAME round
 XU a eq
 LL c
 UL d_long_name
ENDATA
