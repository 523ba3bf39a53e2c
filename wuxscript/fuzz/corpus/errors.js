var = ;
function (a, { return }
if (x { y = [1, 2,; }
"unterminated
/* open comment
