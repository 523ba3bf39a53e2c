// Files about a problem besides the problem itself: the basis (MPS basis format), MIP starts and
// branching orders (MPS order format). Columns and rows are named as in the problem files the
// library writes, so that a file written for a problem reads back into it.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "problem.h"

using sorvo::onProblem;

namespace {

// Name -> position of the columns (and rows) as the problem files name them.
std::map<std::string, int> positions(const std::vector<std::string>& names) {
  std::map<std::string, int> at;
  for (size_t k = 0; k < names.size(); ++k) at.emplace(names[k], static_cast<int>(k));
  return at;
}

int find(const std::map<std::string, int>& at, const std::string& name, int& position) {
  auto it = at.find(name);
  if (it == at.end()) return SVOERR_NAME_NOT_FOUND;
  position = it->second;
  return 0;
}

// The words of the file's lines, blank lines and comment lines ('*') left out; "ENDATA" ends it.
int readLines(const char* filename, std::vector<std::vector<std::string>>& lines) {
  if (!filename) return SVOERR_NULL_POINTER;
  std::ifstream in(filename);
  if (!in) return SVOERR_FILE_OPEN;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.empty() || fields[0][0] == '*') continue;
    if (fields[0] == "ENDATA") return 0;
    lines.push_back(std::move(fields));
  }
  return in.bad() ? SVOERR_FILE_READ : 0;
}

int writeText(const char* filename, const std::string& text) {
  if (!filename) return SVOERR_NULL_POINTER;
  std::FILE* f = std::fopen(filename, "w");
  if (!f) return SVOERR_FILE_OPEN;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : SVOERR_FILE_WRITE;
}

bool toNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}

}  // namespace

extern "C" {

// The basis of the last solve, else the starting basis given: basic columns paired in order with
// the rows that are not basic (XU / XL by the row's side), columns at their upper bound as UL.
int SVOLmbasewrite(SVOENV env, SVOPROB lp, const char* filename) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const std::vector<int>* cstat = &p.sol.cstat;
    const std::vector<int>* rstat = &p.sol.rstat;
    if (!p.sol.hasbase) {
      cstat = &p.startCstat;
      rstat = &p.startRstat;
    }
    if (static_cast<int>(cstat->size()) != p.ncols() || static_cast<int>(rstat->size()) != p.nrows())
      return SVOERR_NO_SOLUTION;
    std::vector<std::string> cols = sorvo::fileColumnNames(p);
    std::vector<std::string> rows = sorvo::fileRowNames(p);
    std::vector<int> nonbasicRows;
    for (int i = 0; i < p.nrows(); ++i)
      if ((*rstat)[static_cast<size_t>(i)] != 1) nonbasicRows.push_back(i);
    std::string text = "NAME          " + sorvo::fileProblemName(p) + "\n";
    size_t paired = 0;
    for (int j = 0; j < p.ncols(); ++j) {
      int s = (*cstat)[static_cast<size_t>(j)];
      const std::string& col = cols[static_cast<size_t>(j)];
      if (s == 1 && paired < nonbasicRows.size()) {
        int i = nonbasicRows[paired++];
        text +=
            ((*rstat)[static_cast<size_t>(i)] == 2 ? " XU " : " XL ") + col + " " + rows[static_cast<size_t>(i)] + "\n";
      } else if (s == 2) {
        text += " UL " + col + "\n";
      }
    }
    text += "ENDATA\n";
    return writeText(filename, text);
  });
}

// Columns not named are at their lower bound and rows not named basic; the result becomes the
// starting basis.
int SVOLreadcopybase(SVOENV env, SVOPROB lp, const char* filename) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    std::vector<std::vector<std::string>> lines;
    if (int rc = readLines(filename, lines)) return rc;
    auto cols = positions(sorvo::fileColumnNames(p));
    auto rows = positions(sorvo::fileRowNames(p));
    std::vector<int> cstat(static_cast<size_t>(p.ncols()), 0);
    std::vector<int> rstat(static_cast<size_t>(p.nrows()), 1);
    for (const auto& f : lines) {
      if (f[0] == "NAME") continue;
      int j = 0;
      if (f.size() < 2) return SVOERR_FILE_READ;
      if (int rc = find(cols, f[1], j)) return rc;
      if (f[0] == "XU" || f[0] == "XL") {
        int i = 0;
        if (f.size() < 3) return SVOERR_FILE_READ;
        if (int rc = find(rows, f[2], i)) return rc;
        cstat[static_cast<size_t>(j)] = 1;
        rstat[static_cast<size_t>(i)] = f[0] == "XU" ? 2 : 0;
      } else if (f[0] == "UL" || f[0] == "LL") {
        cstat[static_cast<size_t>(j)] = f[0] == "UL" ? 2 : 0;
      } else {
        return SVOERR_FILE_READ;
      }
    }
    p.startCstat = std::move(cstat);
    p.startRstat = std::move(rstat);
    return 0;
  });
}

// MIP starts [begin, end]: "MIPSTART name effort", one "column value" line per entry, "END".
int SVOLwritemipstarts(SVOENV env, SVOPROB lp, const char* filename, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int count = static_cast<int>(p.mipstarts.size());
    if (begin < 0 || end >= count || begin > end) return SVOERR_INDEX_RANGE;
    std::vector<std::string> cols = sorvo::fileColumnNames(p);
    std::string text = "NAME          " + sorvo::fileProblemName(p) + "\n";
    for (int k = begin; k <= end; ++k) {
      const sorvo::MipStart& start = p.mipstarts[static_cast<size_t>(k)];
      text += "MIPSTART " + start.name + " " + std::to_string(start.effort) + "\n";
      for (const sorvo::Entry& e : start.entries)
        text += " " + cols[static_cast<size_t>(e.ind)] + " " + sorvo::exactText(e.val) + "\n";
      text += "END\n";
    }
    text += "ENDATA\n";
    return writeText(filename, text);
  });
}

// Appends the starts of a file written by SVOLwritemipstarts.
int SVOLreadcopymipstarts(SVOENV env, SVOPROB lp, const char* filename) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    std::vector<std::vector<std::string>> lines;
    if (int rc = readLines(filename, lines)) return rc;
    auto cols = positions(sorvo::fileColumnNames(p));
    std::vector<sorvo::MipStart> read;
    bool open = false;
    for (const auto& f : lines) {
      if (f[0] == "NAME") continue;
      if (f[0] == "MIPSTART") {
        if (open || f.size() < 2) return SVOERR_FILE_READ;
        sorvo::MipStart start;
        start.name = f[1];
        double effort = 0;
        if (f.size() > 2 && !toNumber(f[2], effort)) return SVOERR_FILE_READ;
        start.effort = static_cast<int>(effort);
        read.push_back(std::move(start));
        open = true;
      } else if (f[0] == "END") {
        if (!open) return SVOERR_FILE_READ;
        open = false;
      } else {
        int j = 0;
        double value = 0;
        if (!open || f.size() < 2 || !toNumber(f[1], value)) return SVOERR_FILE_READ;
        if (int rc = find(cols, f[0], j)) return rc;
        read.back().entries.push_back(sorvo::Entry{j, value});
      }
    }
    if (open) return SVOERR_FILE_READ;
    for (auto& start : read) p.mipstarts.push_back(std::move(start));
    return 0;
  });
}

// "[UP|DN] column priority" lines: the priorities and directions of the named columns; the others
// get priority 0 and direction 0.
int SVOLreadcopyorder(SVOENV env, SVOPROB lp, const char* filename) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    std::vector<std::vector<std::string>> lines;
    if (int rc = readLines(filename, lines)) return rc;
    auto cols = positions(sorvo::fileColumnNames(p));
    std::vector<int> priority(static_cast<size_t>(p.ncols()), 0);
    std::vector<int> direction(static_cast<size_t>(p.ncols()), 0);
    for (const auto& f : lines) {
      if (f[0] == "NAME") continue;
      size_t k = 0;
      int dir = 0;
      if (f[0] == "UP" || f[0] == "DN") {
        dir = f[0] == "UP" ? 1 : -1;
        k = 1;
      }
      int j = 0;
      double value = 0;
      if (f.size() < k + 2 || !toNumber(f[k + 1], value)) return SVOERR_FILE_READ;
      if (int rc = find(cols, f[k], j)) return rc;
      priority[static_cast<size_t>(j)] = static_cast<int>(value);
      direction[static_cast<size_t>(j)] = dir;
    }
    p.priority = std::move(priority);
    p.direction = std::move(direction);
    return 0;
  });
}

}  // extern "C"
