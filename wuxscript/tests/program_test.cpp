// A program of a few hundred lines: loops, functions, arrays, objects and string building, with its output;
// and the cycles it leaves behind are collected.
#include <gtest/gtest.h>

#include "script_support.h"

namespace {

// Runs whole scripts on a WuxVM and checks what comes back: printed text, live object counts, and
// the status that compilation reports to its caller. The script tests go through RunScript with a
// capturing IDE, then run the collector and compare getLiveCount with an earlier reading. They
// keep the machine in an inner block, so it is destroyed before the WuxConfig parameters are
// deleted and rebuilt. The compile test builds the stream, context, tokenizer and parser by hand,
// because it looks at the output flags of WuxCompileProgram itself.
const char* const kProgram = R"(
// ---- helpers
function repeat(s, n) {
  var out = ''
  for (var i = 0; i < n; i++) out += s
  return out
}

function padLeft(s, width) {
  s = '' + s
  return repeat(' ', width - s.length) + s
}

function padRight(s, width) {
  s = '' + s
  return s + repeat(' ', width - s.length)
}

function range(from, to) {
  var a = Array()
  for (var i = from; i < to; i++) a[a.length] = i
  return a
}

function map(a, f) {
  var out = Array()
  for (var i = 0; i < a.length; i++) out[i] = f(a[i], i)
  return out
}

function filter(a, keep) {
  var out = Array()
  for (var i = 0; i < a.length; i++) if (keep(a[i])) out[out.length] = a[i]
  return out
}

function reduce(a, f, start) {
  var acc = start
  for (var i = 0; i < a.length; i++) acc = f(acc, a[i])
  return acc
}

function square(x) { return x * x }
function isEven(x) { return x % 2 == 0 }
function plus(a, b) { return a + b }
function byNumber(a, b) { return a - b }
function byLengthThenText(a, b) {
  if (a.length != b.length) return a.length - b.length
  if (a < b) return -1
  if (a > b) return 1
  return 0
}

// ---- numbers
writeln('== numbers')
var r = range(1, 11)
writeln('range:   ', r.join(' '))
writeln('squares: ', map(r, square).join(' '))
writeln('even:    ', filter(r, isEven).join(' '))
writeln('sum:     ', reduce(r, plus, 0), ', sum of squares: ', reduce(map(r, square), plus, 0))

function gcd(a, b) {
  while (b != 0) {
    var t = a % b
    a = b
    b = t
  }
  return a
}
writeln('gcd(1071, 462) = ', gcd(1071, 462), ', gcd(17, 5) = ', gcd(17, 5))

function fib(n) {
  if (n < 2) return n
  return fib(n - 1) + fib(n - 2)
}
var fibs = Array()
for (var i = 0; i < 15; i++) fibs[i] = fib(i)
writeln('fib: ', fibs.join(','))

function collatz(n) {
  var steps = 0
  while (n != 1) {
    if (n % 2 == 0) n = n / 2
    else n = 3 * n + 1
    steps++
  }
  return steps
}
var best = 0
var bestN = 0
for (var n = 1; n < 1000; n++) {
  var s = collatz(n)
  if (s > best) {
    best = s
    bestN = n
  }
}
writeln('longest collatz below 1000: ', bestN, ' (', best, ' steps)')

function toBase(n, base) {
  var digits = '0123456789abcdef'
  if (n == 0) return '0'
  var out = ''
  while (n > 0) {
    out = digits.charAt(n % base) + out
    n = Math.floor(n / base)
  }
  return out
}
writeln('255 in bases 2, 8, 16: ', toBase(255, 2), ' ', toBase(255, 8), ' ', toBase(255, 16))
writeln('back: ', parseInt(toBase(255, 16), 16), ' ', parseInt('0' + toBase(255, 8)))

// ---- strings
writeln('== strings')
var text = 'the rain in spain stays mainly in the plain'
var words = text.split(' ')
writeln('words: ', words.length)
var counts = new Object()
for (var i = 0; i < words.length; i++) {
  var w = words[i]
  if (typeof counts[w] == 'undefined') counts[w] = 0
  counts[w] = counts[w] + 1
}
writeln('the: ', counts['the'], ', in: ', counts['in'], ', spain: ', counts.spain)
var sorted = words
sorted.sort(byLengthThenText)
writeln('by length: ', sorted.join(' '))

function capitalize(w) { return w.charAt(0).toUpperCase() + w.substring(1) }
writeln(map('hello big world'.split(' '), capitalize).join(' '))

function reverseText(s) {
  var out = ''
  for (var i = s.length - 1; i >= 0; i--) out += s.charAt(i)
  return out
}
function isPalindrome(s) { return s == reverseText(s) }
var candidates = 'level,rotor,kayak,tree,noon,abc'.split(',')
writeln('palindromes: ', filter(candidates, isPalindrome).join(' '))

var vowels = 0
for (var i = 0; i < text.length; i++) if ('aeiou'.indexOf(text.charAt(i)) >= 0) vowels++
writeln('vowels: ', vowels, ', last "ain" at ', text.lastIndexOf('ain'), ', first at ', text.indexOf('ain'))

var codes = Array()
for (var i = 0; i < 5; i++) codes[i] = 'WUX'.charCodeAt(i % 3) + i
writeln('codes: ', codes.join(' '), ' -> ', String.fromCharCode(codes[0], codes[1], codes[2]))

// ---- objects
writeln('== objects')
function Account(owner, balance) {
  this.owner = owner
  this.balance = balance
  this.history = Array()
}
function deposit(amount) {
  this.balance += amount
  this.history[this.history.length] = '+' + amount
  return this
}
function withdraw(amount) {
  if (amount > this.balance) {
    this.history[this.history.length] = 'refused ' + amount
    return this
  }
  this.balance -= amount
  this.history[this.history.length] = '-' + amount
  return this
}
function describe() { return this.owner + ': ' + this.balance + ' [' + this.history.join(' ') + ']' }
Account.prototype.deposit = deposit
Account.prototype.withdraw = withdraw
Account.prototype.describe = describe

var accounts = Array(new Account('ann', 100), new Account('bob', 20))
accounts[0].deposit(50).withdraw(30)
accounts[1].withdraw(50).deposit(5)
for (var i = 0; i < accounts.length; i++) writeln(accounts[i].describe())

var total = 0
for (var i = 0; i < accounts.length; i++) total += accounts[i].balance
writeln('total: ', total)

// Linked list with a cycle back to its head: the collector frees it later.
function Node(value, next) {
  this.value = value
  this.next = next
}
var head = null
for (var i = 5; i >= 1; i--) head = new Node(i, head)
var last = head
while (last.next != null) last = last.next
last.next = head
var walk = ''
var node = head
for (var i = 0; i < 7; i++) {
  walk += node.value
  node = node.next
}
writeln('ring: ', walk)
head = null
last = null
node = null

// ---- table
writeln('== table')
var header = padRight('n', 4) + padLeft('n^2', 6) + padLeft('n^3', 8) + padLeft('sqrt', 12)
writeln(header)
writeln(repeat('-', header.length))
for (var n = 1; n <= 5; n++) {
  writeln(padRight(n, 4) + padLeft(n * n, 6) + padLeft(n * n * n, 8) + padLeft(Math.round(Math.sqrt(n) * 1000) / 1000, 12))
}

// ---- matrices
writeln('== matrices')
function matrix(rows, cols, f) {
  var m = Array()
  for (var i = 0; i < rows; i++) {
    m[i] = Array()
    for (var j = 0; j < cols; j++) m[i][j] = f(i, j)
  }
  return m
}
function multiply(a, b) {
  function_cells = 0
  return matrix(a.length, b[0].length, cell)
  function_cells = 1
}
function cell(i, j) {
  var s = 0
  for (var k = 0; k < ma[0].length; k++) s += ma[i][k] * mb[k][j]
  return s
}
function ident(i, j) { return i == j ? 1 : 0 }
function sample(i, j) { return i * 3 + j + 1 }
var ma = matrix(2, 3, sample)
var mb = matrix(3, 2, sample)
var mc = multiply(ma, mb)
for (var i = 0; i < mc.length; i++) writeln(mc[i].join(' '))
var id = matrix(3, 3, ident)
writeln('identity rows: ', id[0].join(''), ' ', id[1].join(''), ' ', id[2].join(''))

// ---- sorting
writeln('== sorting')
var nums = Array(5, 3, 9, 1, 7, 10, 2)
var copy = Array()
for (var i = 0; i < nums.length; i++) copy[i] = nums[i]
copy.sort()
writeln('as text: ', copy.join(' '))
nums.sort(byNumber)
writeln('as numbers: ', nums.join(' '))
nums.reverse()
writeln('reversed: ', nums.join(' '), ', length ', nums.length)
var sparse = Array(6)
sparse[4] = 'd'
sparse[1] = 'a'
sparse.sort()
writeln('sparse sorted: ', sparse.join('|'), ' length ', sparse.length)
writeln('done')
)";

// Must match the script's output byte for byte, blanks included. The table header is 4 + 6 + 8 +
// 12 = 30 characters, hence 30 dashes. The codes are 87+0, 85+1, 88+2, 87+3 and 85+4, and the
// first three spell WVZ. The first matrix cell is 1*1 + 2*4 + 3*7 = 30. Sorting the sparse array
// packs a and d to the front and keeps length 6, so five separators are printed.
const char* const kExpected =
    "== numbers\n"
    "range:   1 2 3 4 5 6 7 8 9 10\n"
    "squares: 1 4 9 16 25 36 49 64 81 100\n"
    "even:    2 4 6 8 10\n"
    "sum:     55, sum of squares: 385\n"
    "gcd(1071, 462) = 21, gcd(17, 5) = 1\n"
    "fib: 0,1,1,2,3,5,8,13,21,34,55,89,144,233,377\n"
    "longest collatz below 1000: 871 (178 steps)\n"
    "255 in bases 2, 8, 16: 11111111 377 ff\n"
    "back: 255 255\n"
    "== strings\n"
    "words: 9\n"
    "the: 2, in: 2, spain: 1\n"
    "by length: in in the the rain plain spain stays mainly\n"
    "Hello Big World\n"
    "palindromes: level rotor kayak noon\n"
    "vowels: 13, last \"ain\" at 40, first at 5\n"
    "codes: 87 86 90 90 89 -> WVZ\n"
    "== objects\n"
    "ann: 120 [+50 -30]\n"
    "bob: 25 [refused 50 +5]\n"
    "total: 145\n"
    "ring: 1234512\n"
    "== table\n"
    "n      n^2     n^3        sqrt\n"
    "------------------------------\n"
    "1        1       1           1\n"
    "2        4       8       1.414\n"
    "3        9      27       1.732\n"
    "4       16      64           2\n"
    "5       25     125       2.236\n"
    "== matrices\n"
    "30 36\n"
    "66 81\n"
    "identity rows: 100 010 001\n"
    "== sorting\n"
    "as text: 1 10 2 3 5 7 9\n"
    "as numbers: 1 2 3 5 7 9 10\n"
    "reversed: 10 9 7 5 3 2 1, length 7\n"
    "sparse sorted: a|d|||| length 6\n"
    "done\n";

// The checks are EXPECT and not ASSERT, so a mismatch still lets the test detach the IDE and
// rebuild the parameters.
TEST(ProgramTest, ALongProgramPrintsWhatTheLanguageSays) {
  collectAtMachineEnd();
  {
    WuxVM vm;
    // Declared after the machine, so it is destroyed first; the machine holds a pointer to it
    // until setIde(nullptr) at the end of the block.
    CapturingIde ide;
    vm.setIde(&ide);
    // Taken before any script runs, as the baseline for the check after collection.
    const int before = vm.getLiveCount();
    ScriptRun r = RunScript(vm, ide, kProgram, "program.js");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, kExpected);
    // Lets go of the script's result, so that this handle does not keep objects alive through the
    // collections below.
    r.result.clear();
    // The ring of nodes, the accounts and the program's own cycles go with one collection.
    ScriptRun again = RunScript(vm, ide, "Norvane.GC()");
    EXPECT_EQ(again.error, "");
    again.result.clear();
    // Collects once more from the host, after the second script has finished and its result has
    // been released.
    vm.collectGarbage();
    // Allows fewer than 400 extra live objects instead of an exact return to the baseline, since
    // the program's global functions and variables were created after that count.
    EXPECT_LT(vm.getLiveCount(), before + 400);
    vm.setIde(nullptr);
  }
  // Comes after the block that owns the machine; the rebuilt parameters are what the next test in
  // this process starts from.
  WuxConfig::deleteParams();
  WuxConfig::buildParams();
}

TEST(ProgramTest, ScriptCyclesAreFreedByTheCollector) {
  collectAtMachineEnd();
  {
    WuxVM vm;
    CapturingIde ide;
    vm.setIde(&ide);
    // Each call of mk links two objects to each other and the first one also to itself. Once mk
    // returns, no script variable reaches the pair, yet every object in it is still referenced
    // from inside the cycle.
    const char* makeCycles =
        "function mk() { var a = new Object(); var b = new Object(); a.b = b; b.a = a; a.self = a }\n"
        "for (var i = 0; i < 50; i++) mk()";
    RunScript(vm, ide, makeCycles);
    vm.collectGarbage();
    // The first run is a warm-up: it creates the globals mk and i, which outlive the collection.
    // The second run assigns the same names again, so an exact comparison with this count is
    // possible.
    const int settled = vm.getLiveCount();
    RunScript(vm, ide, makeCycles);
    // Shows that the cycles really outlive the script. Without this check the equality below would
    // also hold if the second run had left nothing to collect.
    EXPECT_GT(vm.getLiveCount(), settled + 200);  // 50 pairs of objects with their member maps
    vm.collectGarbage();
    EXPECT_EQ(vm.getLiveCount(), settled);
    vm.setIde(nullptr);
  }
  WuxConfig::deleteParams();
  WuxConfig::buildParams();
}

}  // namespace

namespace {

// The outputs of a compilation for interactive callers.
TEST(CompileProgramTest, EmptyAndIncompleteInputs) {
  collectAtMachineEnd();
  WuxVM vm;
  // One input with the results expected for it. Each text is compiled on the same machine, with
  // its own stream, error list and variable set.
  struct Case {
    const char* text;
    bool compiled;
    int empty;
    // 1 when the input stops where more text could follow. That includes the complete statement x
    // = 1, so this flag does not imply a failed compilation; text with a real error gives 0.
    int incomplete;
  } cases[] = {
      {"", true, 1, 1},
      {"  // only a comment\n", true, 1, 1},
      {"x = 1", true, 0, 1},
      {"if (x) {", false, 0, 1},        // the input ends inside a statement
      {"x = \"open", false, 0, 1},      // inside a string
      {"x = ) ;\ny = 2", false, 0, 0},  // a real syntax error
      {"break\nbreak", false, 0, 0},    // compile errors, two records
  };
  for (const Case& c : cases) {
    // Declared ahead of the stream, which is given its address; locals are destroyed in reverse
    // order, so the map outlives the stream.
    WuxLineMap lines;
    WuxStrInputStream stream(c.text, &lines);
    WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(&vm, "i.js"))};
    WuxCompileErrorList errors;
    WuxHValuePtr names(new WuxHSymbolMap(&vm, 0, 1.3));
    WuxHValuePtr vars(new WuxHExtensibleVarSet(&vm, names, 1));
    WuxCommandCompContext context(&vm, source, errors, 0, vm.getGlobalEnvironment(), vars);
    WuxTokenizer tokenizer(&vm, &stream);
    WuxStdParser parser(&vm, &tokenizer, &vm.getTempHeap());
    // No case expects -1, so an empty or incomplete flag that the compiler leaves unset fails its
    // check.
    int empty = -1, paused = -1, incomplete = -1;
    std::unique_ptr<WuxCommandThunk> thunk = WuxCompileProgram(parser, context, empty, paused, incomplete);
    EXPECT_EQ(thunk != nullptr, c.compiled) << c.text;
    EXPECT_EQ(empty, c.empty) << c.text;
    EXPECT_EQ(incomplete, c.incomplete) << c.text;
    // The std::string makes this a comparison of contents; two char pointers would be compared by
    // address.
    if (std::string(c.text) == "break\nbreak") {
      // Two records show that compilation goes on after the first misplaced break.
      EXPECT_EQ(errors.size(), 2);
    }
    // Runs just the programs without statements. Running x = 1 would also store a global in the
    // machine that later cases share.
    if (thunk && c.empty) {
      WuxHValuePtr result;
      EXPECT_EQ(thunk->run(&vm, result), WUX_STAT_OK);
      // A program with no statements still succeeds, and its result is undefined.
      EXPECT_EQ(result, vm.undefinedValue());
    }
  }
}

}  // namespace
