// Parses a generated 50 MB XML document and reports MB/s: many small settings-like elements, a
// 10 MB text node, a 10 MB attribute value and elements nested to the parser's limit. Then the same
// document is written back. Parsing is linear, so every part should run at a similar rate; the
// three-size check at the end says so of attribute values (exit code 1 when it does not hold).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

#include "kivxml/xml_document.h"

namespace {

std::string settingsPart(std::size_t bytes) {
  std::string text = "<category name=\"language\">\n";
  for (int i = 0; text.size() < bytes; ++i)
    text += "  <setting name=\"s" + std::to_string(i) + "\" type=\"int\" value=\"" + std::to_string(i * 7) +
            "\"/><!-- note --><v>text &amp; &#233; more</v>\n";
  return text + "</category>\n";
}

std::string longText(std::size_t bytes) { return "<long>" + std::string(bytes, 'x') + "</long>\n"; }

std::string longAttribute(std::size_t bytes, bool entities = true) {
  std::string value;
  value.reserve(bytes);
  while (value.size() < bytes) value += entities ? "abc &amp; def " : "abc and def ";
  return "<attr value=\"" + value + "\"/>\n";
}

std::string deepNesting(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<d>";
  for (int i = 0; i < depth; ++i) text += "</d>";
  return text + "\n";
}

double parseRate(const char* label, const std::string& document) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  KivXmlDocument parsed;
  KivXmlClearParseError();
  std::istringstream in(document);
  parsed.read(in);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  int level = 0, code = 0, line = 0;
  const char* error = KivXmlGetParseError(level, code, line);
  const double mb = static_cast<double>(document.size()) / (1024.0 * 1024.0);
  // The processor time too: on a shared machine the elapsed time says more about the others.
  std::printf("%-28s %8.1f MB  %7.3f s  %8.1f MB/s  (cpu %7.3f s, %8.1f MB/s)  %s\n", label, mb, seconds, mb / seconds,
              cpuSeconds, mb / cpuSeconds, KivXmlHasParseError() ? (error != nullptr ? error : "error") : "ok");
  if (parsed.getRootElement() != nullptr) {
    const auto writeStart = std::chrono::steady_clock::now();
    std::ostringstream out;
    parsed.write(out);
    const double writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();
    std::printf("%-28s %8.1f MB  %7.3f s  %8.1f MB/s\n", "  written back",
                static_cast<double>(out.str().size()) / (1024.0 * 1024.0), writeSeconds,
                static_cast<double>(out.str().size()) / (1024.0 * 1024.0) / writeSeconds);
  }
  return mb / seconds;
}

// Processor seconds of the best of three parses: the least disturbed by the machine's other work.
double bestParseSeconds(const std::string& document) {
  double best = -1;
  for (int round = 0; round < 3; ++round) {
    KivXmlDocument parsed;
    KivXmlClearParseError();
    std::istringstream in(document);
    const std::clock_t start = std::clock();
    parsed.read(in);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

// One attribute value at 1, 4 and 16 MB: the time of each size over the one before. Linear parsing
// gives about 4 at each step; the check allows 6, since the larger documents no longer fit in the
// processor's caches.
bool threeSizeCheck(const char* label, bool entities) {
  constexpr std::size_t MB = 1024 * 1024;
  double previous = 0;
  bool linear = true;
  std::printf("%-28s", label);
  for (const std::size_t mb : {1, 4, 16}) {
    const double seconds = bestParseSeconds("<config>" + longAttribute(mb * MB, entities) + "</config>");
    std::printf("  %2zu MB %7.3f s", mb, seconds);
    if (previous > 0) {
      const double factor = seconds / previous;
      std::printf(" (x%.1f)", factor);
      if (factor > 6.0) linear = false;
    }
    previous = seconds;
  }
  std::printf("  %s\n", linear ? "linear" : "NOT LINEAR");
  return linear;
}

}  // namespace

int main() {
  constexpr std::size_t MB = 1024 * 1024;
  const std::string settings = settingsPart(28 * MB);
  const std::string text = longText(10 * MB);
  const std::string attribute = longAttribute(10 * MB);
  // Inside the root element: as deep as the parser admits.
  const std::string deep = deepNesting(KivXmlMaxNesting - 1);
  const std::string all = "<?xml version=\"1.0\"?>\n<config>\n" + settings + text + attribute + deep + "</config>\n";
  parseRate("whole document", all);
  parseRate("settings-like elements", "<config>" + settings + "</config>");
  parseRate("one long text node", "<config>" + text + "</config>");
  parseRate("one long attribute value", "<config>" + attribute + "</config>");
  parseRate("20 MB text node", "<config>" + longText(20 * MB) + "</config>");
  // One attribute value of four sizes a factor 4 apart, with entity references and without: the
  // time should grow by about 4 from one size to the next.
  for (const bool entities : {true, false}) {
    for (const std::size_t kb : {256, 1024, 4096, 16384}) {
      const std::string label = std::to_string(kb) + " KB attribute" + (entities ? " (&amp;)" : "");
      parseRate(label.c_str(), "<config>" + longAttribute(kb * 1024, entities) + "</config>");
    }
  }
  // The three-size check: the exit code is 1 when a step grows by more than the check allows.
  bool linear = threeSizeCheck("attribute, three sizes (&amp;)", true);
  linear = threeSizeCheck("attribute, three sizes", false) && linear;
  return linear ? 0 : 1;
}
