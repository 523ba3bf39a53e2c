END
1 a