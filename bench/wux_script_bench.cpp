// Runs scripts that compute over loops and arrays in the script interpreter and reports their times: a
// sieve of primes to 10^6, a join of 10^5 strings, string building and calls of a script function.
#include <chrono>
#include <cstdio>
#include <string>

#include "wux_quiet_ide.h"
#include "wuxscript/wux.h"

namespace {

double run(const char* title, const char* script) {
  WuxVM vm;
  QuietIde ide;
  vm.setIde(&ide);
  WuxLineMap lines;
  WuxStrInputStream stream(script, &lines);
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(&vm, title))};
  WuxHValuePtr result;
  auto start = std::chrono::steady_clock::now();
  WuxStatus s = WuxCompileAndRun(&vm, source, result, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  vm.disposePendingException();
  std::string out = ide.output;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  std::printf("%-34s %8.3f s   status %d   prints: %s\n", title, seconds, s, out.c_str());
  vm.setIde(nullptr);
  return seconds;
}

}  // namespace

int main() {
  // The flags are made first (appends), so the marking assigns existing elements.
  run("sieve of primes to 10^6",
      "var n = 1000000; var composite = Array(); for (var i = 0; i <= n; i++) composite[i] = false;\n"
      "var count = 0;\n"
      "for (var i = 2; i <= n; i++) {\n"
      "  if (composite[i]) continue;\n"
      "  count++;\n"
      "  for (var j = i * i; j <= n; j += i) composite[j] = true;\n"
      "}\n"
      "writeln(count)\n");
  // Marking an empty array inserts elements between present ones.
  run("sieve to 10^6 on a sparse array",
      "var n = 1000000; var composite = Array(); var count = 0;\n"
      "for (var i = 2; i <= n; i++) {\n"
      "  if (composite[i]) continue;\n"
      "  count++;\n"
      "  for (var j = i * i; j <= n; j += i) composite[j] = true;\n"
      "}\n"
      "writeln(count)\n");
  run("join of 10^5 strings",
      "var a = Array(); for (var i = 0; i < 100000; i++) a[i] = 'item' + i;\n"
      "var s = a.join(','); writeln(s.length)\n");
  run("string building, 2*10^4 appends", "var s = ''; for (var i = 0; i < 20000; i++) s += 'x'; writeln(s.length)\n");
  run("10^6 calls of a script function",
      "function add(a, b) { return a + b }\n"
      "var t = 0; for (var i = 0; i < 1000000; i++) t = add(t, i); writeln(t)\n");
  run("sort of 10^5 numbers (string order)",
      "var a = Array(); var x = 1; for (var i = 0; i < 100000; i++) { x = (x * 1103515245 + 12345) % 2147483648; a[i] "
      "= x }\n"
      "a.sort(); writeln(a.length)\n");
  return 0;
}
