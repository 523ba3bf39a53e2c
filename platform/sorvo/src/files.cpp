// Problem files: free MPS and LP files written by the library, read through CoinUtils.
#include "general.h"
#include "params.h"
#include "problem.h"

#include <CoinFileIO.hpp>
#include <CoinFinite.hpp>
#include <CoinLpIO.hpp>
#include <CoinMessageHandler.hpp>
#include <CoinMpsIO.hpp>
#include <CoinPackedMatrix.hpp>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using sorvo::Entry;
using sorvo::exactText;
using sorvo::onProblem;
using sorvo::rowsOf;

namespace {

enum class FileKind { kNone, kMps, kLp };

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

FileKind kindOf(const char* filename, const char* filetype) {
  if (filetype) {
    std::string t = lower(filetype);
    if (t == "mps") return FileKind::kMps;
    if (t == "lp") return FileKind::kLp;
    return FileKind::kNone;
  }
  std::string f = lower(filename);
  if (endsWith(f, ".gz"))
    f.resize(f.size() - 3);
  else if (endsWith(f, ".bz2"))
    f.resize(f.size() - 4);
  if (endsWith(f, ".mps")) return FileKind::kMps;
  if (endsWith(f, ".lp")) return FileKind::kLp;
  return FileKind::kNone;
}

// The longest name written into a file (the MPS reader holds a name in 160 bytes).
constexpr std::size_t kFileNameLength = 100;

// Names usable in MPS and LP files: no blanks, no characters the LP format reserves, unique.
std::vector<std::string> fileNames(const std::vector<std::string>& given, int count, char prefix,
                                   std::set<std::string>& taken) {
  static const char* kAllowed = "!#$%&(),.;?@_{}~";
  std::vector<std::string> out(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    std::string s = static_cast<size_t>(k) < given.size() ? given[static_cast<size_t>(k)] : "";
    for (char& c : s)
      if (!std::isalnum(static_cast<unsigned char>(c)) && (c == '\0' || !std::strchr(kAllowed, c))) c = '_';
    if (s.size() > kFileNameLength) s.resize(kFileNameLength);
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.') {
      std::string named(1, prefix);
      named += std::to_string(k + 1);
      if (!s.empty()) {
        named += '_';
        named += s;
      }
      s = named;
    }
    std::string base = s;
    for (int n = 1; taken.count(s); ++n) s = base + "_" + std::to_string(n);
    taken.insert(s);
    out[static_cast<size_t>(k)] = s;
  }
  return out;
}

struct Names {
  std::string obj;
  std::vector<std::string> cols, rows, lazy, userCuts;
};

std::vector<std::string> poolRowNames(const std::vector<sorvo::CutRow>& pool, char prefix,
                                      std::set<std::string>& taken) {
  std::vector<std::string> given;
  given.reserve(pool.size());
  for (const sorvo::CutRow& row : pool) given.push_back(row.name);
  return fileNames(given, static_cast<int>(pool.size()), prefix, taken);
}

Names namesFor(const SvoProblem& p) {
  std::set<std::string> taken;
  Names n;
  n.cols = fileNames(p.colname, p.ncols(), 'x', taken);
  n.rows = fileNames(p.rowname, p.nrows(), 'c', taken);
  std::vector<std::string> obj{p.objname.empty() ? std::string("obj") : p.objname};
  n.obj = fileNames(obj, 1, 'o', taken)[0];
  n.lazy = poolRowNames(p.lazy, 'l', taken);
  n.userCuts = poolRowNames(p.userCuts, 'u', taken);
  return n;
}

std::string problemName(const SvoProblem& p) {
  std::string s = p.name.substr(0, kFileNameLength);
  for (char& c : s)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  return s.empty() ? std::string("problem") : s;
}

// The name of special ordered set k in a file: its own when it has one that files can hold.
std::string sosName(const sorvo::SosSet& set, size_t k) {
  bool usable = !set.name.empty();
  for (char c : set.name)
    if (std::isspace(static_cast<unsigned char>(c)) || c == ':') usable = false;
  return usable ? set.name : "s" + std::to_string(k + 1);
}

bool isIntegral(char t) { return t == 'I' || t == 'B' || t == 'N'; }

// The comment line by which a written MPS file says that it maximises.
constexpr const char* kMaxComment = "* OBJSENSE MAX";

int writeMps(const SvoProblem& p, const char* filename) {
  std::ofstream out(filename);
  if (!out) return SVOERR_FILE_OPEN;
  Names names = namesFor(p);
  // Free MPS as other solvers read it: "FREE" on the NAME line, and the sense of a maximisation
  // in a comment, since they do not honour an OBJSENSE section (see the README).
  out << "NAME " << problemName(p) << " FREE\n";
  if (p.objsen == SVO_MAX) out << kMaxComment << "\n";
  out << "ROWS\n N " << names.obj << "\n";
  for (int i = 0; i < p.nrows(); ++i) {
    char s = p.sense[static_cast<size_t>(i)];
    out << ' ' << (s == 'R' ? 'E' : s) << ' ' << names.rows[static_cast<size_t>(i)] << "\n";
  }
  out << "COLUMNS\n";
  bool inInt = false;
  int marker = 0;
  for (int j = 0; j < p.ncols(); ++j) {
    size_t jj = static_cast<size_t>(j);
    bool integral = isIntegral(p.ctype[jj]);
    if (integral != inInt) {
      out << " MARKER" << marker++ << " 'MARKER' " << (integral ? "'INTORG'" : "'INTEND'") << "\n";
      inInt = integral;
    }
    const std::string& c = names.cols[jj];
    bool any = false;
    if (p.obj[jj] != 0.0) {
      out << ' ' << c << ' ' << names.obj << ' ' << exactText(p.obj[jj]) << "\n";
      any = true;
    }
    for (const Entry& e : p.cols[jj]) {
      out << ' ' << c << ' ' << names.rows[static_cast<size_t>(e.ind)] << ' ' << exactText(e.val) << "\n";
      any = true;
    }
    // A column without coefficients still has to appear.
    if (!any) out << ' ' << c << ' ' << names.obj << " 0\n";
  }
  if (inInt) out << " MARKER" << marker++ << " 'MARKER' 'INTEND'\n";
  out << "RHS\n";
  if (p.objoffset != 0.0) out << " RHS " << names.obj << ' ' << exactText(-p.objoffset) << "\n";
  for (int i = 0; i < p.nrows(); ++i)
    if (p.rhs[static_cast<size_t>(i)] != 0.0)
      out << " RHS " << names.rows[static_cast<size_t>(i)] << ' ' << exactText(p.rhs[static_cast<size_t>(i)]) << "\n";
  bool rangesHeader = false;
  for (int i = 0; i < p.nrows(); ++i) {
    // 'R' rows are written as E rows with a range: [rhs, rhs + r] for r >= 0, [rhs + r, rhs]
    // for r < 0, which is exactly the library's meaning.
    if (p.sense[static_cast<size_t>(i)] != 'R' || p.rng[static_cast<size_t>(i)] == 0.0) continue;
    if (!rangesHeader) out << "RANGES\n";
    rangesHeader = true;
    out << " RNG " << names.rows[static_cast<size_t>(i)] << ' ' << exactText(p.rng[static_cast<size_t>(i)]) << "\n";
  }
  out << "BOUNDS\n";
  for (int j = 0; j < p.ncols(); ++j) {
    size_t jj = static_cast<size_t>(j);
    const std::string& c = names.cols[jj];
    double lo = p.lb[jj], hi = p.ub[jj];
    char t = p.ctype[jj];
    bool loInf = lo <= -SVO_INFBOUND, hiInf = hi >= SVO_INFBOUND;
    if (t == 'B' && lo == 0.0 && hi == 1.0) {
      out << " BV BND " << c << "\n";
    } else if (t == 'S' || t == 'N') {
      if (!loInf && lo != 0.0) out << " LO BND " << c << ' ' << exactText(lo) << "\n";
      out << " SC BND " << c << ' ' << (hiInf ? std::string("1e30") : exactText(hi)) << "\n";
    } else if (!loInf && !hiInf && lo == hi) {
      out << " FX BND " << c << ' ' << exactText(lo) << "\n";
    } else if (loInf && hiInf) {
      out << " FR BND " << c << "\n";
    } else {
      if (loInf)
        out << " MI BND " << c << "\n";
      else if (lo != 0.0 || (!hiInf && hi < 0.0))
        out << " LO BND " << c << ' ' << exactText(lo) << "\n";
      if (!hiInf)
        out << " UP BND " << c << ' ' << exactText(hi) << "\n";
      else if (isIntegral(t))
        out << " PL BND " << c << "\n";
    }
  }
  if (!p.sos.empty()) {
    out << "SOS\n";
    for (size_t k = 0; k < p.sos.size(); ++k) {
      const sorvo::SosSet& set = p.sos[k];
      out << " S" << set.type << " SOS " << sosName(set, k) << " 1\n";
      for (size_t m = 0; m < set.ind.size(); ++m)
        out << "    " << names.cols[static_cast<size_t>(set.ind[m])] << ' ' << exactText(set.wt[m]) << "\n";
    }
  }
  if (!p.q.empty()) {
    out << "QUADOBJ\n";
    for (int j = 0; j < p.ncols(); ++j)
      for (const Entry& e : p.q[static_cast<size_t>(j)])
        if (e.ind >= j)
          out << ' ' << names.cols[static_cast<size_t>(j)] << ' ' << names.cols[static_cast<size_t>(e.ind)] << ' '
              << exactText(e.val) << "\n";
  }
  out << "ENDATA\n";
  out.close();
  return out ? 0 : SVOERR_FILE_WRITE;
}

void writeLinear(std::ostream& out, const std::vector<Entry>& terms, const std::vector<std::string>& colNames) {
  int onLine = 0;
  for (const Entry& e : terms) {
    out << (e.val < 0 ? " - " : " + ") << exactText(std::fabs(e.val)) << ' ' << colNames[static_cast<size_t>(e.ind)];
    if (++onLine % 8 == 0) out << "\n  ";
  }
  if (terms.empty()) out << " 0 " << (colNames.empty() ? std::string("x") : colNames[0]);
}

int writeLp(const SvoProblem& p, const char* filename) {
  std::ofstream out(filename);
  if (!out) return SVOERR_FILE_OPEN;
  Names names = namesFor(p);
  out << "\\ Problem name: " << problemName(p) << "\n";
  out << (p.objsen == SVO_MAX ? "Maximize\n" : "Minimize\n");
  out << ' ' << names.obj << ':';
  std::vector<Entry> objTerms;
  for (int j = 0; j < p.ncols(); ++j)
    if (p.obj[static_cast<size_t>(j)] != 0.0) objTerms.push_back(Entry{j, p.obj[static_cast<size_t>(j)]});
  if (objTerms.empty() && p.ncols() > 0) objTerms.push_back(Entry{0, 0.0});
  for (const Entry& e : objTerms)
    out << (e.val < 0 ? " - " : " + ") << exactText(std::fabs(e.val)) << ' ' << names.cols[static_cast<size_t>(e.ind)];
  if (!p.q.empty()) {
    out << " + [";
    for (int j = 0; j < p.ncols(); ++j)
      for (const Entry& e : p.q[static_cast<size_t>(j)]) {
        if (e.ind < j) continue;
        double v = e.ind == j ? e.val : 2 * e.val;
        out << (v < 0 ? " - " : " + ") << exactText(std::fabs(v)) << ' ' << names.cols[static_cast<size_t>(j)];
        if (e.ind == j)
          out << " ^2";
        else
          out << " * " << names.cols[static_cast<size_t>(e.ind)];
      }
    out << " ] / 2";
  }
  if (p.objoffset != 0.0) out << (p.objoffset < 0 ? " - " : " + ") << exactText(std::fabs(p.objoffset));
  out << "\nSubject To\n";
  std::vector<std::vector<Entry>> rows = rowsOf(p);
  for (int i = 0; i < p.nrows(); ++i) {
    size_t ii = static_cast<size_t>(i);
    double lo, hi;
    p.rowBounds(i, lo, hi);
    char s = p.sense[ii];
    if (s == 'R' && lo < hi) {
      // A range becomes two rows: the name for the upper bound, name_low for the lower bound.
      out << ' ' << names.rows[ii] << "_low:";
      writeLinear(out, rows[ii], names.cols);
      out << " >= " << exactText(lo) << "\n";
      out << ' ' << names.rows[ii] << ':';
      writeLinear(out, rows[ii], names.cols);
      out << " <= " << exactText(hi) << "\n";
      continue;
    }
    out << ' ' << names.rows[ii] << ':';
    writeLinear(out, rows[ii], names.cols);
    if (s == 'L')
      out << " <= " << exactText(hi >= SVO_INFBOUND ? 1e30 : hi);
    else if (s == 'G')
      out << " >= " << exactText(lo <= -SVO_INFBOUND ? -1e30 : lo);
    else
      out << " = " << exactText(lo);
    out << "\n";
  }
  // The lazy constraints and user cuts in sections of their own, after the rows.
  auto poolSection = [&](const char* title, const std::vector<sorvo::CutRow>& pool,
                         const std::vector<std::string>& rowNames) {
    if (pool.empty()) return;
    out << title << "\n";
    for (size_t k = 0; k < pool.size(); ++k) {
      const sorvo::CutRow& row = pool[k];
      std::vector<Entry> terms;
      terms.reserve(row.ind.size());
      for (size_t m = 0; m < row.ind.size(); ++m) terms.push_back(Entry{row.ind[m], row.val[m]});
      out << ' ' << rowNames[k] << ':';
      writeLinear(out, terms, names.cols);
      out << (row.sense == 'L' ? " <= " : row.sense == 'G' ? " >= " : " = ") << exactText(row.rhs) << "\n";
    }
  };
  poolSection("Lazy Constraints", p.lazy, names.lazy);
  poolSection("User Cuts", p.userCuts, names.userCuts);
  out << "Bounds\n";
  std::vector<int> generals, binaries, semis;
  for (int j = 0; j < p.ncols(); ++j) {
    size_t jj = static_cast<size_t>(j);
    const std::string& c = names.cols[jj];
    double lo = p.lb[jj], hi = p.ub[jj];
    char t = p.ctype[jj];
    if (t == 'B' && lo == 0.0 && hi == 1.0) {
      binaries.push_back(j);
      continue;
    }
    if (t == 'I' || t == 'B') generals.push_back(j);
    if (t == 'S' || t == 'N') semis.push_back(j);
    if (t == 'N') generals.push_back(j);
    bool loInf = lo <= -SVO_INFBOUND, hiInf = hi >= SVO_INFBOUND;
    if (loInf && hiInf)
      out << ' ' << c << " free\n";
    else if (!loInf && !hiInf && lo == hi)
      out << ' ' << c << " = " << exactText(lo) << "\n";
    else if (loInf)
      out << " -inf <= " << c << " <= " << exactText(hi) << "\n";
    else if (hiInf) {
      if (lo != 0.0) out << ' ' << c << " >= " << exactText(lo) << "\n";
    } else
      out << ' ' << exactText(lo) << " <= " << c << " <= " << exactText(hi) << "\n";
  }
  auto section = [&](const char* title, const std::vector<int>& list) {
    if (list.empty()) return;
    out << title << "\n";
    for (int j : list) out << ' ' << names.cols[static_cast<size_t>(j)] << "\n";
  };
  section("Generals", generals);
  section("Binaries", binaries);
  section("Semi-continuous", semis);
  if (!p.sos.empty()) {
    out << "SOS\n";
    for (size_t k = 0; k < p.sos.size(); ++k) {
      const sorvo::SosSet& set = p.sos[k];
      out << ' ' << sosName(set, k) << ": S" << set.type << "::";
      for (size_t m = 0; m < set.ind.size(); ++m)
        out << ' ' << names.cols[static_cast<size_t>(set.ind[m])] << ':' << exactText(set.wt[m]);
      out << "\n";
    }
  }
  out << "End\n";
  out.close();
  return out ? 0 : SVOERR_FILE_WRITE;
}

// Drops every message of the CoinUtils readers: failures are reported through result codes.
class SilentHandler : public CoinMessageHandler {
public:
  int print() override { return 0; }
  CoinMessageHandler* clone() const override { return new SilentHandler(*this); }
};

// Reads a text file (plain or compressed) line by line through CoinUtils: 0, SVOERR_FILE_OPEN, or
// SVOERR_FILE_READ for a file holding a NUL byte (no problem file does; the readers would take
// the text around it apart).
int readLines(const char* filename, std::vector<std::string>& lines) {
  try {
    std::unique_ptr<CoinFileInput> in(CoinFileInput::create(filename));
    char buf[65536];
    std::string pending;
    for (int got; (got = in->read(buf, static_cast<int>(sizeof(buf)))) > 0;) {
      std::string_view block(buf, static_cast<std::size_t>(got));
      if (block.find('\0') != std::string_view::npos) return SVOERR_FILE_READ;
      for (std::size_t newline; (newline = block.find('\n')) != std::string_view::npos;) {
        pending.append(block.substr(0, newline + 1));
        lines.push_back(std::move(pending));
        pending.clear();
        block.remove_prefix(newline + 1);
      }
      pending.append(block);
    }
    if (!pending.empty()) lines.push_back(pending);
    return 0;
  } catch (...) {
    return SVOERR_FILE_OPEN;
  }
}

std::string firstToken(const std::string& line, size_t from = 0) {
  size_t b = line.find_first_not_of(" \t\r\n", from);
  if (b == std::string::npos) return "";
  size_t e = line.find_first_of(" \t\r\n", b);
  return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// The blank-separated fields of a line.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::istringstream fields(line);
  std::vector<std::string> tokens;
  for (std::string t; fields >> t;) tokens.push_back(t);
  return tokens;
}

// A temporary file removed when the object ends.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  // The readers want the file's extension: `suffix` is ".mps" or ".lp".
  bool create(const std::vector<std::string>& lines, const std::string& suffix) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("sorvoXXXXXX" + suffix)).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return false;
    close(fd);
    path = name.data();
    std::ofstream out(path);
    for (const std::string& l : lines) out << l;
    out.close();
    return static_cast<bool>(out);
  }
};

// Takes the OBJSENSE section out of an MPS text (the reader does not know it) and returns the
// sense it gave; without one, the sense of the comment the writer leaves for a maximisation.
int stripObjSense(std::vector<std::string>& lines) {
  int sense = SVO_MIN;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    if (l.rfind(kMaxComment, 0) == 0 && firstToken(l, std::strlen(kMaxComment)).empty()) sense = SVO_MAX;
    if (l.empty() || std::isspace(static_cast<unsigned char>(l[0]))) continue;
    if (firstToken(l) != "OBJSENSE") continue;
    std::string value = lower(firstToken(l, 8));
    size_t erase = 1;
    if (value.empty() && k + 1 < lines.size() && !lines[k + 1].empty() &&
        std::isspace(static_cast<unsigned char>(lines[k + 1][0]))) {
      value = lower(firstToken(lines[k + 1]));
      erase = 2;
    }
    sense = value == "max" || value == "maximize" ? SVO_MAX : SVO_MIN;
    lines.erase(lines.begin() + static_cast<long>(k), lines.begin() + static_cast<long>(k + erase));
    break;
  }
  return sense;
}

// Problem content read from a file, in the library's form.
struct Loaded {
  std::string name;
  int objsen = SVO_MIN;
  double offset = 0;
  std::vector<double> obj, lb, ub, rhs, rng;
  std::vector<char> ctype, sense;
  std::vector<std::string> colname, rowname;
  std::vector<std::vector<Entry>> cols, q;
  std::vector<sorvo::CutRow> lazy, userCuts;
  std::vector<sorvo::GeneralConstraint> indicators;
  std::vector<sorvo::SosSet> sos;
};

// The special ordered sets CoinUtils read, as the library holds them (unnamed: the readers keep
// no names of sets); a set without weights weighs its members 1, 2, ...
void takeSets(int count, const CoinSet* const* sets, Loaded& d) {
  for (int k = 0; k < count; ++k) {
    const CoinSet* set = sets[k];
    if (set == nullptr) continue;
    sorvo::SosSet taken;
    taken.type = set->setType() == 2 ? '2' : '1';
    const int n = set->numberEntries();
    taken.ind.assign(set->which(), set->which() + n);
    for (int m = 0; m < n; ++m) taken.wt.push_back(set->weights() != nullptr ? set->weights()[m] : m + 1.0);
    d.sos.push_back(std::move(taken));
  }
}

double fromCoin(double v) {
  if (v >= 1e20) return SVO_INFBOUND;
  if (v <= -1e20) return -SVO_INFBOUND;
  return v;
}

void rowFromBounds(double lo, double hi, char& s, double& r, double& g) {
  lo = fromCoin(lo);
  hi = fromCoin(hi);
  g = 0;
  if (lo <= -SVO_INFBOUND) {
    s = 'L';
    r = hi;
  } else if (hi >= SVO_INFBOUND) {
    s = 'G';
    r = lo;
  } else if (lo == hi) {
    s = 'E';
    r = lo;
  } else {
    s = 'R';
    r = lo;
    g = hi - lo;
  }
}

void fillColumns(Loaded& d, const CoinPackedMatrix& byCol, int n) {
  d.cols.assign(static_cast<size_t>(n), {});
  const CoinBigIndex* start = byCol.getVectorStarts();
  const int* length = byCol.getVectorLengths();
  const int* index = byCol.getIndices();
  const double* value = byCol.getElements();
  for (int j = 0; j < n && j < byCol.getNumCols(); ++j)
    for (CoinBigIndex t = start[j]; t < start[j] + length[j]; ++t)
      if (value[t] != 0.0) d.cols[static_cast<size_t>(j)].push_back(Entry{index[t], value[t]});
}

// Marks the text as free MPS (names without blanks, fields separated by blanks) on its NAME
// line; returns false when it already is or has no NAME line.
bool markFree(std::vector<std::string>& lines) {
  for (std::string& l : lines) {
    if (l.empty() || std::isspace(static_cast<unsigned char>(l[0])) || l[0] == '*') continue;
    if (firstToken(l) != "NAME") return false;
    std::vector<std::string> tokens = fieldsOf(l);
    if (tokens.size() >= 3 && tokens.back() == "FREE") return false;
    l = "NAME " + (tokens.size() >= 2 ? tokens[1] : std::string("BLANK")) + " FREE\n";
    return true;
  }
  return false;
}

// The columns (objective coefficients times `objectiveFactor`, bounds, types, names), the rows and
// the matrix of a problem read by a CoinUtils reader (the MPS and LP readers answer alike).
template <class Reader>
void takeColumnsAndRows(const Reader& m, Loaded& d, double objectiveFactor) {
  const int n = m.getNumCols();
  const int rows = m.getNumRows();
  for (int j = 0; j < n; ++j) {
    d.obj.push_back(objectiveFactor * m.getObjCoefficients()[j]);
    d.lb.push_back(fromCoin(m.getColLower()[j]));
    d.ub.push_back(fromCoin(m.getColUpper()[j]));
    bool integral = m.isInteger(j);
    d.ctype.push_back(!integral ? 'C' : (d.lb.back() == 0.0 && d.ub.back() == 1.0 ? 'B' : 'I'));
    d.colname.emplace_back(m.columnName(j));
  }
  for (int i = 0; i < rows; ++i) {
    char s;
    double r, g;
    rowFromBounds(m.getRowLower()[i], m.getRowUpper()[i], s, r, g);
    d.sense.push_back(s);
    d.rhs.push_back(r);
    d.rng.push_back(g);
    d.rowname.emplace_back(m.rowName(i));
  }
  fillColumns(d, *m.getMatrixByCol(), n);
}

int loadMps(CoinMpsIO& m, Loaded& d) {
  const int n = m.getNumCols();
  d.name = m.getProblemName();
  d.offset = -m.objectiveOffset();
  takeColumnsAndRows(m, d, 1.0);
  // Quadratic objective section, when there is one.
  const char* section = m.reader() ? m.reader()->card() : nullptr;
  if (section && (std::strncmp(section, "QUADOBJ", 7) == 0 || std::strncmp(section, "QMATRIX", 7) == 0 ||
                  std::strncmp(section, "QSECTION", 8) == 0)) {
    CoinBigIndex* qs = nullptr;
    int* qi = nullptr;
    double* qv = nullptr;
    int qrc = m.readQuadraticMps(nullptr, qs, qi, qv, 0);
    if (qrc == 0 && qs) {
      d.q.assign(static_cast<size_t>(n), {});
      for (int j = 0; j < n; ++j)
        for (CoinBigIndex t = qs[j]; t < qs[j + 1]; ++t) {
          int i = qi[t];
          if (qv[t] == 0.0) continue;
          d.q[static_cast<size_t>(j)].push_back(Entry{i, qv[t]});
          if (i != j) d.q[static_cast<size_t>(i)].push_back(Entry{j, qv[t]});
        }
      for (auto& column : d.q)
        std::sort(column.begin(), column.end(), [](const Entry& a, const Entry& b) { return a.ind < b.ind; });
    }
    delete[] qs;
    delete[] qi;
    delete[] qv;
    if (qrc != 0) return SVOERR_FILE_READ;
  }
  return 0;
}

// Whether a line of an MPS text starts a section for CoinMpsIO: its first character is neither a
// blank nor a control character (the reader ends a card at a control character, so that a line
// starting with one is an empty card).
bool startsSection(const std::string& l) {
  const auto first = static_cast<unsigned char>(l[0]);
  return first > 0x20 && first != 0x7f;
}

// The lines of an MPS text without its SOS section, and the number of sets that section begins
// (its lines whose first field starts with S1 or S2).
std::vector<std::string> withoutSets(const std::vector<std::string>& lines, int& sets) {
  std::vector<std::string> kept;
  bool inSets = false;
  sets = 0;
  for (const std::string& l : lines) {
    const std::string first = firstToken(l);
    if (startsSection(l)) inSets = l.rfind("SOS", 0) == 0;
    if (!inSets) {
      kept.push_back(l);
    } else if (first.rfind("S1", 0) == 0 || first.rfind("S2", 0) == 0) {
      ++sets;
    }
  }
  return kept;
}

int readMpsAttempt(const std::vector<std::string>& lines, Loaded& d) {
  int setCount = 0;
  const std::vector<std::string> setless = withoutSets(lines, setCount);
  if (setCount > 0) {
    // CoinMpsIO writes past the arrays it makes for the sets when they outnumber the columns: the
    // text is read without its sets first, for the number of columns.
    Loaded columnsOnly;
    if (readMpsAttempt(setless, columnsOnly) != 0 || setCount > static_cast<int>(columnsOnly.colname.size()))
      return SVOERR_FILE_READ;
  }
  TempFile temp;
  if (!temp.create(lines, ".mps")) return SVOERR_FILE_READ;
  SilentHandler silent;
  CoinMpsIO m;
  m.passInMessageHandler(&silent);
  int numberSets = 0;
  CoinSet** sets = nullptr;
  const int read = m.readMps(temp.path.c_str(), "", numberSets, sets);
  // The sets are the caller's.
  if (read == 0) takeSets(numberSets, sets, d);
  for (int k = 0; k < numberSets; ++k) delete sets[k];
  delete[] sets;
  if (read != 0) return SVOERR_FILE_READ;
  return loadMps(m, d);
}

// Takes the semi-continuous bounds (SC) out of the BOUNDS section (the reader does not know them)
// and returns them by column name; a missing or zero value means no upper bound.
std::map<std::string, double> stripSemiContinuous(std::vector<std::string>& lines) {
  std::map<std::string, double> found;
  bool inBounds = false;
  std::vector<std::string> kept;
  for (std::string& l : lines) {
    if (!l.empty() && !std::isspace(static_cast<unsigned char>(l[0])) && l[0] != '*')
      inBounds = firstToken(l) == "BOUNDS";
    if (inBounds && firstToken(l) == "SC") {
      std::vector<std::string> tokens = fieldsOf(l);
      if (tokens.size() >= 3) {
        double v = tokens.size() >= 4 ? std::strtod(tokens[3].c_str(), nullptr) : 0.0;
        found[tokens[2]] = v == 0.0 ? SVO_INFBOUND : v;
        continue;
      }
    }
    kept.push_back(std::move(l));
  }
  lines.swap(kept);
  return found;
}

// Whether the SOS section of an MPS text holds a set that names a column twice, or members before
// its first set, or whether the text has a second SOS section (CoinMpsIO writes past the arrays it
// makes for a set whose members outnumber the columns, makes the members before the first set a
// set of no type, and reads a second SOS card as a member of the set before it). A line whose first
// field is S1 or S2 begins a set; CoinMpsIO takes the first field of a member line as the column's
// name, in fixed MPS too.
bool setsTheReaderCannotTake(const std::vector<std::string>& lines) {
  bool inSets = false, inSet = false, setsSeen = false;
  std::set<std::string> members;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == '*') continue;
    const std::string first = firstToken(l);
    if (startsSection(l)) {
      inSets = l.rfind("SOS", 0) == 0;  // the reader takes a section by the start of its card
      if (inSets && setsSeen) return true;
      setsSeen = setsSeen || inSets;
      inSet = false;
      members.clear();
    } else if (inSets && (first == "S1" || first == "S2")) {
      inSet = true;
      members.clear();
    } else if (inSets && !first.empty() && (!inSet || !members.insert(first).second)) {
      return true;
    }
  }
  return false;
}

// Takes the comment lines out of an MPS text: CoinMpsIO cuts a line longer than its card buffer
// into several cards, and would read the rest of a long comment as data.
void dropComments(std::vector<std::string>& lines) {
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == '*'; }),
              lines.end());
}

// Whether a line of an MPS or LP text holds a word (a run of characters other than blanks and
// line ends) of COIN_MAX_FIELD_LENGTH characters or more. CoinMpsIO copies the names of a card into
// fields of that many bytes, their end included, writing past them for a longer word (a number
// that long it refuses anyway). CoinLpIO reads words into buffers of its own, and formats its
// message about a name longer than it takes (100 characters) into one: it writes past them for
// words of a few hundred characters, and stops the process on one of about 2000.
bool holdsOverlongWord(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    std::size_t run = 0;
    for (char c : l) {
      run = c == ' ' || c == '\t' || c == '\r' || c == '\n' ? 0 : run + 1;
      if (run >= static_cast<std::size_t>(COIN_MAX_FIELD_LENGTH)) return true;
    }
  }
  return false;
}

// Whether a line of an MPS text is longer than CoinMpsIO's cards: it cuts a line of
// MAX_CARD_LENGTH characters or more into several cards (the rest of a member line of a set read
// as a further member, say).
bool holdsOverlongCard(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    const std::size_t length = l.size() - (!l.empty() && l.back() == '\n' ? 1 : 0);
    return length >= static_cast<std::size_t>(MAX_CARD_LENGTH);
  });
}

// CoinMpsIO takes the first card of a text for its NAME card, whatever it says: a text starting
// with another section (ROWS, COLUMNS, RHS, ...) reads as an empty problem named after that card,
// or is read from memory the reader never set. A text whose first card (past comments and blank
// lines) is not a NAME card is read as the text with an empty NAME card in front.
void supplyNameCard(std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    if (l[0] == '*' || firstToken(l).empty()) continue;
    if (l.rfind("NAME", 0) != 0) lines.insert(lines.begin(), "NAME\n");
    return;
  }
}

// Whether a fixed-format reading of the text could send CoinMpsIO's card reader past the end of
// a card (it dereferences NULL there). While the names of a text fit in fields of 8 characters,
// the reader takes the fields of a data card by their columns, in every section but SOS (whose
// members it reads as words); a card whose last field starts where a name field starts (column 15
// or 40) and runs past that field's end (column 22 or 47) makes it look for the end of the name
// beyond the card. Such a card lacks the value that follows the name, or names a row or column
// longer than the fields of the format; a text read as fixed MPS (the free reading failed) is
// refused with it. A card ends at its first control character other than a tab (the reader drops
// the rest).
bool fixedCardRunsPastItsName(const std::vector<std::string>& lines) {
  bool byColumns = true;  // the cards of the section are read by their columns
  for (const std::string& line : lines) {
    if (startsSection(line)) {
      byColumns = line.rfind("SOS", 0) != 0;
      continue;
    }
    const std::string l(line.begin(), std::find_if(line.begin(), line.end(), [](char c) {
                          return static_cast<unsigned char>(c) < 0x20 && c != '\t';
                        }));
    const size_t end = l.find_last_not_of(" \t");
    if (!byColumns || end == std::string::npos) continue;
    const size_t start = l.find_last_of(" \t", end) + 1;  // a data card starts with a blank
    if ((start == 14 && end >= 22) || (start == 39 && end >= 47)) return true;
  }
  return false;
}

// Whether a line of the text holds a tab. A fixed-format card has its fields in set columns, and
// CoinMpsIO's fixed-format reading of tabs (it widens some to stops of 8 columns) ends in a bad
// pointer or a failed assertion on some cards; a text read as fixed MPS is refused with one.
bool holdsTab(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find('\t') != std::string::npos; });
}

// Whether a COLUMNS card of the text is a marker CoinMpsIO stops the process on (it calls abort()
// on markers of special ordered sets, which it does not read): a card holding the word 'MARKER'
// with 'SOSORG' or 'SOSEND', or whose first field is S1 or S2. The reader knows these words by
// their start ('MARKER'x 'SOSORG'y is a set marker to it). It takes a section line starting with
// COLUMN for the COLUMNS section ("COLUMN", "COLUMNXS").
bool holdsSetMarker(const std::vector<std::string>& lines) {
  bool inColumns = false;
  for (const std::string& l : lines) {
    if (startsSection(l)) {
      inColumns = l.rfind("COLUMN", 0) == 0;
      continue;
    }
    if (!inColumns) continue;
    const std::vector<std::string> fields = fieldsOf(l);
    const auto holds = [&fields](const char* word) {
      return std::any_of(fields.begin(), fields.end(), [word](const std::string& f) { return f.rfind(word, 0) == 0; });
    };
    if (!holds("'MARKER'")) continue;
    if (holds("'SOSORG'") || holds("'SOSEND'") || fields[0] == "S1" || fields[0] == "S2") return true;
  }
  return false;
}

// Whether the NAME line of the lines says FREE.
bool markFreeSaid(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    if (l.empty() || std::isspace(static_cast<unsigned char>(l[0])) || l[0] == '*') continue;
    const std::vector<std::string> tokens = fieldsOf(l);
    return firstToken(l) == "NAME" && tokens.size() >= 3 && tokens.back() == "FREE";
  }
  return false;
}

// CoinMpsIO reads numbers with a parser of its own that may lose their last bits: the numbers of
// the COLUMNS, RHS and BOUNDS sections of a free MPS file are read again with strtod, each taking
// the place of the value read when the two differ in the last places only (a value whose meaning
// the reader changed, such as a bound it moved, is left alone).
void exactMpsNumbers(const std::vector<std::string>& lines, Loaded& d) {
  std::map<std::string, size_t> columns, rows;
  for (size_t j = 0; j < d.colname.size(); ++j) columns.emplace(d.colname[j], j);
  for (size_t i = 0; i < d.rowname.size(); ++i) rows.emplace(d.rowname[i], i);
  auto number = [](const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
  };
  auto take = [](double& held, double exact) {
    if (held != exact && std::fabs(held - exact) <= 1e-14 * std::max(std::fabs(held), std::fabs(exact))) held = exact;
  };
  // The places of each column's entries in the order of their rows, made when the column is first
  // met: a column of many entries is searched, not walked, for each of its values.
  std::vector<std::vector<size_t>> orders(d.cols.size());
  auto byRow = [&](size_t j) -> const std::vector<size_t>& {
    std::vector<size_t>& order = orders[j];
    if (order.size() != d.cols[j].size()) {
      order.resize(d.cols[j].size());
      for (size_t at = 0; at < order.size(); ++at) order[at] = at;
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return d.cols[j][a].ind < d.cols[j][b].ind; });
    }
    return order;
  };
  std::string section, objective;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '*') continue;
    const std::vector<std::string> f = fieldsOf(line);
    if (f.empty()) continue;
    if (!std::isspace(static_cast<unsigned char>(line[0]))) {
      section = f[0];
      continue;
    }
    double value = 0;
    if (section == "ROWS") {
      if (objective.empty() && f.size() >= 2 && (f[0] == "N" || f[0] == "n")) objective = f[1];
    } else if (section == "COLUMNS") {
      const auto column = columns.find(f[0]);
      if (column == columns.end() || (f.size() >= 3 && f[2] == "'MARKER'")) continue;
      for (size_t k = 1; k + 1 < f.size(); k += 2) {
        if (!number(f[k + 1], value)) continue;
        if (f[k] == objective) {
          take(d.obj[column->second], value);
          continue;
        }
        const auto row = rows.find(f[k]);
        if (row == rows.end()) continue;
        std::vector<Entry>& entries = d.cols[column->second];
        const std::vector<size_t>& order = byRow(column->second);
        auto at = std::lower_bound(order.begin(), order.end(), row->second,
                                   [&](size_t place, size_t i) { return static_cast<size_t>(entries[place].ind) < i; });
        for (; at != order.end() && static_cast<size_t>(entries[*at].ind) == row->second; ++at)
          take(entries[*at].val, value);
      }
    } else if (section == "RHS") {
      // Pairs of a row and its value, after the set's name when there is one.
      for (size_t k = f.size() % 2 == 0 ? 0 : 1; k + 1 < f.size(); k += 2) {
        if (!number(f[k + 1], value)) continue;
        if (f[k] == objective) {
          take(d.offset, -value);
          continue;
        }
        const auto row = rows.find(f[k]);
        if (row != rows.end() && d.sense[row->second] != 'R') take(d.rhs[row->second], value);
      }
    } else if (section == "BOUNDS" && f.size() >= 3) {
      // The type, the set's name when there is one, the column and the value.
      const size_t at = f.size() >= 4 ? 2 : 1;
      const auto column = columns.find(f[at]);
      if (column == columns.end() || at + 1 >= f.size() || !number(f[at + 1], value)) continue;
      if (f[0] == "UP" || f[0] == "FX") take(d.ub[column->second], value);
      if (f[0] == "LO" || f[0] == "FX") take(d.lb[column->second], value);
    }
  }
}

int readMps(const char* filename, Loaded& d) {
  std::vector<std::string> lines;
  if (int rc = readLines(filename, lines)) return rc;
  if (setsTheReaderCannotTake(lines)) return SVOERR_FILE_READ;
  int sense = stripObjSense(lines);
  dropComments(lines);
  if (holdsOverlongCard(lines) || holdsOverlongWord(lines) || holdsSetMarker(lines)) return SVOERR_FILE_READ;
  std::map<std::string, double> semi = stripSemiContinuous(lines);
  supplyNameCard(lines);
  // Free MPS first; a file that only parses as fixed MPS (names with blanks) is read as such. The
  // numbers of a free file are read again to the last bit.
  std::vector<std::string> freeLines = lines;
  const bool saidFree = markFreeSaid(lines);
  int rc = SVOERR_FILE_READ;
  if (saidFree || markFree(freeLines)) {
    Loaded attempt;
    rc = readMpsAttempt(freeLines, attempt);
    if (!rc) {
      exactMpsNumbers(freeLines, attempt);
      d = std::move(attempt);
    }
  }
  if (rc && !saidFree)
    rc = holdsTab(lines) || fixedCardRunsPastItsName(lines) ? SVOERR_FILE_READ : readMpsAttempt(lines, d);
  d.objsen = sense;
  for (size_t j = 0; !rc && j < d.colname.size(); ++j) {
    auto it = semi.find(d.colname[j]);
    if (it == semi.end()) continue;
    d.ctype[j] = d.ctype[j] == 'C' ? 'S' : 'N';
    d.ub[j] = fromCoin(it->second);
  }
  return rc;
}

// Whether the LP text asks for a maximisation (its first keyword).
bool lpMaximizes(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    std::string t = lower(firstToken(l));
    if (t.empty() || t[0] == '\\' || t[0] == '/') continue;
    return t.rfind("max", 0) == 0;
  }
  return false;
}

// The text of an LP line without its comment and surrounding blanks, in lower case.
std::string lpKeyword(const std::string& line) {
  std::string t = lower(line.substr(0, line.find('\\')));
  size_t first = t.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  size_t last = t.find_last_not_of(" \t\r\n");
  return t.substr(first, last - first + 1);
}

// An LP text ends at its first "End" line: what follows is no part of the problem. A text without
// one is ended by one, since the CoinUtils reader runs past the end of a text that does not stop
// at its "End" (it loops, or reads outside its buffer). The "End" line is written again at the
// start of its line, alone: the reader copies a negative length when an indented "End" follows a
// line that ends with a sense ("c: x =" then "\tEnd").
void endAtEndLine(std::vector<std::string>& lines) {
  const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return lpKeyword(l) == "end"; });
  if (end != lines.end()) {
    *end = "End\n";
    lines.erase(end + 1, lines.end());
    return;
  }
  if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') lines.back() += '\n';
  lines.push_back("End\n");
}

// Takes the comments out of the lines of an LP text, as CoinLpIO skips them: from a backslash or
// a slash at the start of a line or after a blank to the end of the line. Its line buffer would
// take a long comment in, and it stops the process on a long run of characters without a blank.
void dropLpComments(std::vector<std::string>& lines) {
  for (std::string& l : lines) {
    const std::size_t end = !l.empty() && l.back() == '\n' ? l.size() - 1 : l.size();
    for (std::size_t at = 0; at < end; ++at) {
      if ((l[at] == '\\' || l[at] == '/') && (at == 0 || l[at - 1] == ' ' || l[at - 1] == '\t')) {
        l.erase(at, end - at);
        break;
      }
    }
  }
}

// Whether an LP line is a section keyword alone.
bool isLpSection(const std::string& keyword) {
  static const char* const kSections[] = {
      "maximize", "maximise",        "maximum",   "max",  "minimize", "minimise", "minimum",
      "min",      "subject to",      "such that", "st",   "s.t.",     "st.",      "bounds",
      "bound",    "generals",        "general",   "gen",  "integers", "binaries", "binary",
      "bin",      "semi-continuous", "semis",     "semi", "sos",      "end",      "lazy constraints",
      "user cuts"};
  for (const char* section : kSections)
    if (keyword == section) return true;
  return false;
}

// Takes the "Lazy Constraints" and "User Cuts" sections out of the lines (the CoinUtils reader
// knows neither): their text goes to lazy and cuts, the other lines stay for the reader.
void takePoolSections(std::vector<std::string>& lines, std::string& lazy, std::string& cuts) {
  std::vector<std::string> kept;
  kept.reserve(lines.size());
  std::string* into = nullptr;
  for (std::string& line : lines) {
    const std::string keyword = lpKeyword(line);
    if (isLpSection(keyword)) {
      into = keyword == "lazy constraints" ? &lazy : keyword == "user cuts" ? &cuts : nullptr;
      if (into != nullptr) continue;
    }
    if (into != nullptr) {
      into->append(line.substr(0, line.find('\\')));
      into->push_back('\n');
    } else {
      kept.push_back(std::move(line));
    }
  }
  lines.swap(kept);
}

// Linear rows of LP text as the pool sections and the indicators hold them: "[name:] terms sense
// rhs", a term "[sign] [coefficient] column". A column not met in the rest of the file is added,
// continuous over [0, +infinity).
class LpRowReader {
public:
  explicit LpRowReader(Loaded& d) : d_(d) {
    for (size_t j = 0; j < d.colname.size(); ++j) columnOf_.emplace(d.colname[j], static_cast<int>(j));
  }

  int column(const std::string& name) {
    auto found = columnOf_.find(name);
    if (found != columnOf_.end()) return found->second;
    const int j = static_cast<int>(d_.cols.size());
    d_.cols.emplace_back();
    d_.obj.push_back(0.0);
    d_.lb.push_back(0.0);
    d_.ub.push_back(SVO_INFBOUND);
    d_.ctype.push_back('C');
    d_.colname.push_back(name);
    if (!d_.q.empty()) d_.q.emplace_back();
    columnOf_.emplace(name, j);
    return j;
  }

  static void skipBlanks(const char*& at) {
    while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at))) ++at;
  }
  static bool isNameChar(char c) {
    return c != '\0' && !std::isspace(static_cast<unsigned char>(c)) && !std::strchr("+-<>=:[]*^", c);
  }
  // A finite number (an infinite or undefined coefficient or right-hand side refuses the file).
  static bool number(const char*& at, double& value) {
    char* end = nullptr;
    value = std::strtod(at, &end);
    if (end == at || !std::isfinite(value)) return false;
    at = end;
    return true;
  }
  // A name followed by ':' at the position: taken (true), else the position is left as it was.
  static bool rowName(const char*& at, std::string& name) {
    const char* start = at;
    while (isNameChar(*at)) ++at;
    const char* wordEnd = at;
    skipBlanks(at);
    if (*at == ':' && wordEnd > start) {
      name.assign(start, wordEnd);
      ++at;
      return true;
    }
    at = start;
    return false;
  }
  // A column name at the position.
  static bool columnName(const char*& at, std::string& name) {
    const char* start = at;
    while (isNameChar(*at)) ++at;
    if (at == start) return false;
    name.assign(start, at);
    return true;
  }

  // The terms, the relation and the right-hand side of a row (its name read before).
  bool row(const char*& at, sorvo::CutRow& row) {
    std::map<int, double> terms;
    bool any = false;
    for (;;) {
      skipBlanks(at);
      if (*at == '<' || *at == '>' || *at == '=') break;
      double sign = 1;
      if (*at == '+' || *at == '-') {
        if (*at == '-') sign = -1;
        ++at;
        skipBlanks(at);
      } else if (any) {
        return false;  // two terms without a sign between them
      }
      double coefficient = 1;
      if (std::isdigit(static_cast<unsigned char>(*at)) || *at == '.') {
        if (!number(at, coefficient)) return false;
        skipBlanks(at);
      }
      std::string name;
      if (!columnName(at, name)) return false;  // a constant or another symbol: not a linear term
      terms[column(name)] += sign * coefficient;
      any = true;
    }
    if (!any) return false;
    // "<=", "=<" or "<"; ">=", "=>" or ">"; "=" or "==".
    std::string relation;
    while (relation.size() < 2 && (*at == '<' || *at == '>' || *at == '=')) relation.push_back(*at++);
    const bool less = relation.find('<') != std::string::npos;
    const bool greater = relation.find('>') != std::string::npos;
    if (less && greater) return false;
    row.sense = less ? 'L' : greater ? 'G' : 'E';
    skipBlanks(at);
    double sign = 1;
    if (*at == '+' || *at == '-') {
      if (*at == '-') sign = -1;
      ++at;
      skipBlanks(at);
    }
    if (!number(at, row.rhs)) return false;
    row.rhs *= sign;
    for (const auto& [j, value] : terms) {
      if (value == 0.0) continue;
      row.ind.push_back(j);
      row.val.push_back(value);
    }
    return true;
  }

private:
  Loaded& d_;
  std::map<std::string, int> columnOf_;
};

// The rows of a pool section; a row without a name is named after the prefix and its position.
// False when the text is not made of such rows.
bool readPoolRows(const std::string& text, char prefix, Loaded& d, std::vector<sorvo::CutRow>& rows) {
  LpRowReader reader(d);
  const char* at = text.c_str();
  for (;;) {
    LpRowReader::skipBlanks(at);
    if (*at == '\0') return true;
    sorvo::CutRow row;
    LpRowReader::rowName(at, row.name);
    if (!reader.row(at, row)) return false;
    if (row.name.empty()) row.name = prefix + std::to_string(rows.size() + 1);
    rows.push_back(std::move(row));
  }
}

// Whether the text of an indicator row is whole: a relation and a number after its "->".
bool indicatorComplete(const std::string& text) {
  const size_t arrow = text.find("->");
  if (arrow == std::string::npos) return false;
  const size_t relation = text.find_first_of("<>=", arrow + 2);
  if (relation == std::string::npos) return false;
  const size_t value = text.find_first_not_of("<>= \t\r\n+-", relation);
  return value != std::string::npos;
}

// Takes the indicator rows ("[name:] column = 0|1 -> row") out of the constraint section of the
// lines (the CoinUtils reader knows none), each whole even when it goes over several lines.
void takeIndicatorRows(std::vector<std::string>& lines, std::vector<std::string>& indicators) {
  std::vector<std::string> kept;
  kept.reserve(lines.size());
  bool constraints = false;
  bool open = false;  // the last indicator goes on over the next line
  for (std::string& line : lines) {
    const std::string keyword = lpKeyword(line);
    if (isLpSection(keyword)) {
      open = false;  // a row cut short by the next section stays as it is (and is refused)
      constraints =
          keyword == "subject to" || keyword == "such that" || keyword == "st" || keyword == "s.t." || keyword == "st.";
    }
    const std::string text = line.substr(0, line.find('\\'));
    if (open) {
      indicators.back().append(" ").append(text);
    } else if (constraints && text.find("->") != std::string::npos) {
      indicators.push_back(text);
    } else {
      kept.push_back(std::move(line));
      continue;
    }
    open = !indicatorComplete(indicators.back());
  }
  lines.swap(kept);
}

// The indicators taken out of the text: false when one is not of the indicator form.
bool readIndicatorRows(const std::vector<std::string>& texts, Loaded& d) {
  LpRowReader reader(d);
  for (const std::string& text : texts) {
    const char* at = text.c_str();
    sorvo::GeneralConstraint g;
    g.type = sorvo::GeneralConstraint::Indicator;
    LpRowReader::skipBlanks(at);
    LpRowReader::rowName(at, g.name);
    LpRowReader::skipBlanks(at);
    std::string indicator;
    if (!LpRowReader::columnName(at, indicator)) return false;
    LpRowReader::skipBlanks(at);
    if (*at++ != '=') return false;
    LpRowReader::skipBlanks(at);
    double value = -1;
    if (!LpRowReader::number(at, value) || (value != 0.0 && value != 1.0)) return false;
    LpRowReader::skipBlanks(at);
    if (at[0] != '-' || at[1] != '>') return false;
    at += 2;
    sorvo::CutRow row;
    if (!reader.row(at, row)) return false;
    LpRowReader::skipBlanks(at);
    if (*at != '\0') return false;
    // An indicator column met nowhere else is binary.
    const bool known = std::find(d.colname.begin(), d.colname.end(), indicator) != d.colname.end();
    g.result = reader.column(indicator);
    if (!known) {
      d.ctype[static_cast<size_t>(g.result)] = 'B';
      d.ub[static_cast<size_t>(g.result)] = 1.0;
    }
    g.complemented = value == 0.0 ? 1 : 0;
    g.sense = row.sense;
    g.rhs = row.rhs;
    g.linear.ind = std::move(row.ind);
    g.linear.val = std::move(row.val);
    d.indicators.push_back(std::move(g));
  }
  return true;
}

// A term of the quadratic part of an LP objective: the coefficient and the two column names
// (the same name twice for a square).
struct QuadTerm {
  double coef;
  std::string first, second;
};

// Takes the quadratic part "[ ... ] / 2" of the objective out of the lines (the CoinUtils reader
// knows none), as its terms; false when it is not of that form.
bool takeQuadraticObjective(std::vector<std::string>& lines, std::vector<QuadTerm>& terms) {
  size_t i = 0;
  while (i < lines.size() && !isLpSection(lpKeyword(lines[i]))) ++i;
  std::string body;
  bool inside = false;
  for (++i; i < lines.size() && !isLpSection(lpKeyword(lines[i])); ++i) {
    std::string& line = lines[i];
    size_t from = 0;
    if (!inside) {
      from = line.find('[');
      if (from == std::string::npos) continue;
      inside = true;
      ++from;
    }
    const size_t close = line.find(']', from);
    body += ' ' + line.substr(from, close == std::string::npos ? std::string::npos : close - from);
    const size_t open = line.find('[');
    const bool opened = open != std::string::npos && open < from;
    const size_t keepFrom = opened ? open : 0;
    size_t to = line.size();
    if (close != std::string::npos) {
      // The part ends with "] / 2".
      size_t at = line.find_first_not_of(" \t", close + 1);
      if (at == std::string::npos || line[at] != '/') return false;
      at = line.find_first_not_of(" \t", at + 1);
      if (at == std::string::npos || line.compare(at, 1, "2") != 0) return false;
      to = at + 1;
    }
    line.erase(keepFrom, to - keepFrom);
    // The sign in front of the part ("+ [") goes with it.
    if (opened) {
      const size_t sign = keepFrom == 0 ? std::string::npos : line.find_last_not_of(" \t", keepFrom - 1);
      if (sign != std::string::npos && (line[sign] == '+' || line[sign] == '-')) line.erase(sign, keepFrom - sign);
    }
    if (close == std::string::npos) continue;
    inside = false;
    break;
  }
  if (inside) return false;
  for (char& c : body)
    if (c == '*' || c == '^') c = ' ';
  std::istringstream words(body);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  for (size_t k = 0; k < w.size();) {
    double sign = 1;
    if (w[k] == "+" || w[k] == "-") sign = w[k++] == "-" ? -1 : 1;
    if (k >= w.size()) return false;
    char* end = nullptr;
    double coef = std::strtod(w[k].c_str(), &end);
    if (end != w[k].c_str() && *end == '\0')
      ++k;
    else
      coef = 1;
    if (k >= w.size()) return false;
    QuadTerm t{sign * coef, w[k++], ""};
    if (k < w.size() && w[k] == "2") {
      // "name ^2" (the caret is blanked above; a name never starts with a digit): a square.
      t.second = t.first;
      ++k;
    } else if (k < w.size() && w[k] != "+" && w[k] != "-") {
      t.second = w[k++];
    } else {
      return false;
    }
    terms.push_back(t);
  }
  return true;
}

// The quadratic objective of the terms over the columns the reader found; false for a column it
// does not know.
bool installQuadratic(const std::vector<QuadTerm>& terms, const CoinLpIO& m, Loaded& d) {
  if (terms.empty()) return true;
  std::map<std::string, int> column;
  for (int j = 0; j < m.getNumCols(); ++j) column[m.columnName(j)] = j;
  std::map<std::pair<int, int>, double> q;
  for (const QuadTerm& t : terms) {
    const auto a = column.find(t.first), b = column.find(t.second);
    if (a == column.end() || b == column.end()) return false;
    if (a->second == b->second) {
      q[{a->second, a->second}] += t.coef;
    } else {
      q[{a->second, b->second}] += t.coef / 2;
      q[{b->second, a->second}] += t.coef / 2;
    }
  }
  d.q.assign(static_cast<size_t>(m.getNumCols()), {});
  for (const auto& [at, value] : q)
    if (value != 0.0) d.q[static_cast<size_t>(at.first)].push_back(Entry{at.second, value});
  return true;
}

// CoinLpIO keeps the columns of the "Semi-continuous" section among its integer columns, marked 3
// (4 for one that a "Generals" section makes integral too), and reports them as integral: they are
// semi-continuous and semi-integer columns, their bounds those of their values off zero.
void takeSemiContinuous(const CoinLpIO& m, Loaded& d) {
  constexpr char SemiContinuousMark = 3, SemiIntegerMark = 4;
  const char* marks = m.integerColumns();
  if (marks == nullptr) return;
  for (size_t j = 0; j < d.ctype.size(); ++j) {
    if (marks[j] == SemiContinuousMark) d.ctype[j] = 'S';
    if (marks[j] == SemiIntegerMark) d.ctype[j] = 'N';
  }
}

int readLp(const char* filename, Loaded& d) {
  std::vector<std::string> lines;
  if (int rc = readLines(filename, lines)) return rc;
  endAtEndLine(lines);
  bool maximize = lpMaximizes(lines);
  std::string lazyText, cutText;
  takePoolSections(lines, lazyText, cutText);
  std::vector<std::string> indicatorTexts;
  takeIndicatorRows(lines, indicatorTexts);
  std::vector<QuadTerm> quadratic;
  if (!takeQuadraticObjective(lines, quadratic)) return SVOERR_FILE_READ;
  dropLpComments(lines);
  if (holdsOverlongWord(lines)) return SVOERR_FILE_READ;
  TempFile temp;
  if (!temp.create(lines, ".lp")) return SVOERR_FILE_READ;
  SilentHandler silent;
  CoinLpIO m;
  m.passInMessageHandler(&silent);
  try {
    m.readLp(temp.path.c_str());
  } catch (...) {
    return SVOERR_FILE_READ;
  }
  const int n = m.getNumCols();
  const int rows = m.getNumRows();
  d.name = m.getProblemName() ? m.getProblemName() : "";
  d.objsen = maximize ? SVO_MAX : SVO_MIN;
  double dir = maximize ? -1.0 : 1.0;
  d.offset = m.objectiveOffset();
  takeColumnsAndRows(m, d, dir);
  takeSemiContinuous(m, d);
  if (!installQuadratic(quadratic, m, d)) return SVOERR_FILE_READ;
  takeSets(m.numberSets(), m.setInformation(), d);
  // Rows "name_low" (>=) and "name" (<=) over the same coefficients are one range.
  std::map<std::string, int> byName;
  for (int i = 0; i < rows; ++i) byName[d.rowname[static_cast<size_t>(i)]] = i;
  std::vector<std::vector<Entry>> rowTerms(static_cast<size_t>(rows));
  for (int j = 0; j < n; ++j)
    for (const Entry& e : d.cols[static_cast<size_t>(j)])
      rowTerms[static_cast<size_t>(e.ind)].push_back(Entry{j, e.val});
  std::vector<int> drop(static_cast<size_t>(rows), 0);
  for (int i = 0; i < rows; ++i) {
    const std::string& nm = d.rowname[static_cast<size_t>(i)];
    if (!endsWith(nm, "_low") || d.sense[static_cast<size_t>(i)] != 'G') continue;
    auto it = byName.find(nm.substr(0, nm.size() - 4));
    if (it == byName.end()) continue;
    size_t up = static_cast<size_t>(it->second), low = static_cast<size_t>(i);
    if (d.sense[up] != 'L' || drop[up]) continue;
    const auto& a = rowTerms[low];
    const auto& b = rowTerms[up];
    bool same = a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k) same = a[k].ind == b[k].ind && a[k].val == b[k].val;
    if (!same || d.rhs[up] < d.rhs[low]) continue;
    d.sense[up] = 'R';
    d.rng[up] = d.rhs[up] - d.rhs[low];
    d.rhs[up] = d.rhs[low];
    drop[low] = 1;
  }
  if (std::find(drop.begin(), drop.end(), 1) != drop.end()) {
    std::vector<int> map(static_cast<size_t>(rows));
    int next = 0;
    for (int i = 0; i < rows; ++i) map[static_cast<size_t>(i)] = drop[static_cast<size_t>(i)] ? -1 : next++;
    for (auto& column : d.cols) {
      size_t out = 0;
      for (const Entry& e : column)
        if (map[static_cast<size_t>(e.ind)] >= 0) column[out++] = Entry{map[static_cast<size_t>(e.ind)], e.val};
      column.resize(out);
    }
    size_t out = 0;
    for (int i = 0; i < rows; ++i) {
      if (drop[static_cast<size_t>(i)]) continue;
      d.sense[out] = d.sense[static_cast<size_t>(i)];
      d.rhs[out] = d.rhs[static_cast<size_t>(i)];
      d.rng[out] = d.rng[static_cast<size_t>(i)];
      d.rowname[out] = d.rowname[static_cast<size_t>(i)];
      ++out;
    }
    d.sense.resize(out);
    d.rhs.resize(out);
    d.rng.resize(out);
    d.rowname.resize(out);
  }
  if (!readPoolRows(lazyText, 'l', d, d.lazy) || !readPoolRows(cutText, 'u', d, d.userCuts) ||
      !readIndicatorRows(indicatorTexts, d))
    return SVOERR_FILE_READ;
  return 0;
}

void install(SvoProblem& p, Loaded& d) {
  sorvo::SlotArray<double> obj, lb, ub;
  obj.assign(d.obj.data(), d.obj.size());
  lb.assign(d.lb.data(), d.lb.size());
  ub.assign(d.ub.data(), d.ub.size());
  p.name = d.name.empty() ? p.name : d.name;
  p.objsen = d.objsen;
  p.objoffset = d.offset;
  p.objname.clear();
  p.obj.swap(obj);
  p.lb.swap(lb);
  p.ub.swap(ub);
  p.ctype.swap(d.ctype);
  p.colname.swap(d.colname);
  p.cols.clear();
  p.cols.addColumns(d.cols.size());
  std::vector<int> lengths(d.cols.size());
  for (size_t j = 0; j < d.cols.size(); ++j) lengths[j] = static_cast<int>(d.cols[j].size());
  p.cols.reserveMore(lengths);
  for (size_t j = 0; j < d.cols.size(); ++j) {
    p.cols.assign(j, d.cols[j].data(), d.cols[j].size());
    std::vector<Entry>().swap(d.cols[j]);
  }
  p.rhs.swap(d.rhs);
  p.rng.swap(d.rng);
  p.sense.swap(d.sense);
  p.rowname.swap(d.rowname);
  p.q.swap(d.q);
  p.sos.swap(d.sos);
  p.lazy.swap(d.lazy);
  p.userCuts.swap(d.userCuts);
  // The general constraints of the problem read over are gone with it; a file gives indicators.
  for (auto& list : p.general) list.clear();
  p.general[static_cast<size_t>(sorvo::IndicatorKind)].swap(d.indicators);
  p.priority.clear();
  p.direction.clear();
  p.protectedCols.clear();
  for (int j = 0; j < p.ncols(); ++j) p.normalizeColumn(j);
  bool integral = false;
  for (char t : p.ctype) integral = integral || t != 'C';
  integral = integral || !p.sos.empty();  // special ordered sets are searched like integers
  bool quad = p.hasQuad();
  if (!quad) p.q.clear();
  p.probtype = integral ? (quad ? SVO_PROB_MIQP : SVO_PROB_MILP) : (quad ? SVO_PROB_QP : SVO_PROB_LP);
  p.changed();
}

}  // namespace

std::vector<std::string> sorvo::fileColumnNames(const SvoProblem& p) { return namesFor(p).cols; }
std::vector<std::string> sorvo::fileRowNames(const SvoProblem& p) { return namesFor(p).rows; }
std::string sorvo::fileProblemName(const SvoProblem& p) { return problemName(p); }

extern "C" {

int SVOLwriteprob(SVOENV env, SVOPROB lp, const char* filename, const char* filetype) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!filename) return SVOERR_NULL_POINTER;
    // The general constraints are written as the rows, columns and sets the optimiser sees, from a
    // copy that states them; a problem without them is written as it is.
    SvoProblem stated(p.env);
    if (p.hasGeneral()) {
      sorvo::copyProblem(p, stated);
      sorvo::GeneralStatement statement;
      statement.rayBound = SVO_INFBOUND;  // a file keeps unbounded columns unbounded
      sorvo::stateGeneral(stated, sorvo::bigMLimit(p.env->params->getDouble(SVO_PARAM_FEASIBILITYTOL)), statement);
    }
    // A problem of a continuous type without general constraints is solved with every column
    // continuous, whatever column types it keeps from a mixed-integer type for a change back (a
    // conversion to integer removed): it is written so, not as the mixed-integer problem.
    const bool continuous = !p.isMipType() && !p.hasGeneral() &&
                            std::any_of(p.ctype.begin(), p.ctype.end(), [](char t) { return t != 'C'; });
    if (continuous) {
      sorvo::copyProblem(p, stated);
      std::fill(stated.ctype.begin(), stated.ctype.end(), 'C');
    }
    const SvoProblem& written = p.hasGeneral() || continuous ? stated : p;
    switch (kindOf(filename, filetype)) {
      case FileKind::kMps:
        return writeMps(written, filename);
      case FileKind::kLp:
        return writeLp(written, filename);
      default:
        return SVOERR_BAD_FILE_TYPE;
    }
  });
}

int SVOLreadcopyprob(SVOENV env, SVOPROB lp, const char* filename, const char* filetype) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!filename) return SVOERR_NULL_POINTER;
    FileKind kind = kindOf(filename, filetype);
    if (kind == FileKind::kNone) return SVOERR_BAD_FILE_TYPE;
    if (FILE* f = std::fopen(filename, "rb"))
      std::fclose(f);
    else
      return SVOERR_FILE_OPEN;
    Loaded d;
    int rc = kind == FileKind::kMps ? readMps(filename, d) : readLp(filename, d);
    if (rc) return rc;
    install(p, d);
    return 0;
  });
}

}  // extern "C"
