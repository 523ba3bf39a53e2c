NAME          round
 UL b
 XL c negrange
ENDATA
