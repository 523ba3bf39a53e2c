// Functions, closures, objects, arrays and control flow.
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
var total = 0;
for (var i = 0; i < 10; i++) { total += fib(i); }
var o = { a: 1, "b": [1, 2, 3], c: function (x) { return this.a + x; } };
while (total > 0) { total = total - 7; if (total % 3 == 0) break; else continue; }
do { i--; } while (i > 0);
for (var k in o) { o[k] = typeof o[k]; }
switch (i) { case 0: total = 1; break; default: total = 2; }
try { throw new Error("x"); } catch (e) { total = e.message; } finally { i = null; }
var s = 'single \'quoted\' \u0041 \x41 \n' + "double" + 1.5e3 + 0x1F + .5;
var re = /a+b*/g;
label: for (;;) { break label; }
with (o) { a = 2; }
delete o.a; void 0; !true; ~3 >>> 1 << 2 >> 1; a instanceof Object; "a" in o;
