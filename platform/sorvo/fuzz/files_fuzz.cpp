// The problem-file readers under libFuzzer. The first byte of the input picks the reader: 0 an MPS
// file, 1 an LP file, 2 a basis, 3 MIP starts, 4 a branching order; the rest is the file. A problem
// file that reads is written back in both formats and each of them read again; a basis, start or
// order file is read into a small fixed problem whose columns and rows have names, and what it
// read is written out again. Every reader must end in an error code or a problem, never in a
// crash, and release everything it took.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "sorvo/sorvo.h"

namespace {

enum Reader { kMps, kLp, kBasis, kStarts, kOrder, kReaders };

std::string tempPath(const char* extension) { return "/tmp/sorvo_fuzz_" + std::to_string(::getpid()) + extension; }

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Columns a (integer), b (binary), c (free), "d long name" (written d_long_name) and rows cap (<=),
// negrange and posrange (ranged), eq (=).
void buildFixed(SVOENV env, SVOPROB lp) {
  const char* cols[] = {"a", "b", "c", "d long name"};
  double obj[] = {2, 3, -1, 0.5}, lb[] = {0, 0, -SVO_INFBOUND, -2}, ub[] = {10, 1, SVO_INFBOUND, 3};
  char types[] = {'I', 'B', 'C', 'C'};
  SVOLnewcols(env, lp, 4, obj, lb, ub, types, cols);
  const char* rows[] = {"cap", "negrange", "posrange", "eq"};
  double rhs[] = {8, 5, -3, 4};
  char sense[] = {'L', 'R', 'R', 'E'};
  SVOSIZE beg[] = {0, 3, 6, 8};
  int ind[] = {0, 1, 2, 0, 2, 3, 1, 2, 0, 3};
  double val[] = {1, 1, 1, 1, -1, 2, 2, 1, 1, 1};
  SVOLaddrows(env, lp, 0, 4, 10, rhs, sense, beg, ind, val, nullptr, rows);
  int ranged[] = {1, 2};
  double range[] = {-9, 6};
  SVOchgrngval(env, lp, 2, ranged, range);
}

void readProblem(SVOENV env, const std::string& path, const char* type) {
  int status = 0;
  SVOPROB lp = SVOLcreateprob(env, &status, "fuzz");
  if (lp == nullptr) return;
  if (SVOLreadcopyprob(env, lp, path.c_str(), type) == 0) {
    for (const auto& [extension, written] : {std::pair{".w.mps", "MPS"}, std::pair{".w.lp", "LP"}}) {
      const std::string again = tempPath(extension);
      if (SVOLwriteprob(env, lp, again.c_str(), written) == 0) {
        SVOPROB back = SVOLcreateprob(env, &status, "back");
        if (back != nullptr) {
          SVOLreadcopyprob(env, back, again.c_str(), written);
          SVOLfreeprob(env, &back);
        }
      }
      std::remove(again.c_str());
    }
  }
  SVOLfreeprob(env, &lp);
}

void readAuxiliary(SVOENV env, const std::string& path, Reader reader) {
  int status = 0;
  SVOPROB lp = SVOLcreateprob(env, &status, "fixed");
  if (lp == nullptr) return;
  buildFixed(env, lp);
  const std::string again = tempPath(".w.aux");
  if (reader == kBasis) {
    if (SVOLreadcopybase(env, lp, path.c_str()) == 0) SVOLmbasewrite(env, lp, again.c_str());
  } else if (reader == kStarts) {
    if (SVOLreadcopymipstarts(env, lp, path.c_str()) == 0 && SVOLgetnummipstarts(env, lp) > 0)
      SVOLwritemipstarts(env, lp, again.c_str(), 0, SVOLgetnummipstarts(env, lp) - 1);
  } else {
    SVOLreadcopyorder(env, lp, path.c_str());
  }
  std::remove(again.c_str());
  SVOLfreeprob(env, &lp);
}

}  // namespace

// CoinUtils' MPS and LP readers keep the arrays they were filling when they meet a line they
// cannot read (the LP reader throws past them, from its objective's terms too); they are not ours
// to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:CoinMpsIO::readMps\nleak:CoinLpIO::readLp\nleak:CoinLpIO::read_monom_obj\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static SVOENV env = [] {
    int status = 0;
    SVOENV opened = SVOLopenSORVO(&status);
    if (opened != nullptr) SVOLsetintparam(opened, SVO_PARAM_SCREEN, 0);
    return opened;
  }();
  if (env == nullptr) return 0;
  const Reader reader = static_cast<Reader>(data[0] % kReaders);
  static const char* const extensions[] = {".mps", ".lp", ".bas", ".mst", ".ord"};
  const std::string path = tempPath(extensions[reader]);
  writeFile(path, data + 1, size - 1);
  if (reader == kMps || reader == kLp)
    readProblem(env, path, reader == kMps ? "MPS" : "LP");
  else
    readAuxiliary(env, path, reader);
  std::remove(path.c_str());
  return 0;
}
