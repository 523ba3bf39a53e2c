// A generated model of n constraints written back as QEL into a counting stream (nothing of the
// text is kept): the time, the bytes, the rate and the memory at two sizes. Linear printing shows as
// equal rates; a writer that keeps nothing per constraint shows as a peak during the write that
// does not grow with n (the resident size before the write holds the model and its solver).
//
//   model_writer_bench [n1 n2]     (default 100000 1000000)
//   model_writer_bench --written n (the written model only, for a process of its own)
//   model_writer_bench --api n     (a model of n constraints built through the modelling API)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

#include "kiv/number.h"
#include "kivqel/model_writer.h"
#include "kivqel/printer.h"
#include "qel_model_run.h"

namespace {

// Counts what is written and keeps nothing.
class CountingBuffer : public std::streambuf {
public:
  std::size_t count() const { return count_; }

protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++count_;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count_ += static_cast<std::size_t>(n);
    return n;
  }

private:
  std::size_t count_ = 0;
};

// A line "name: value kB" of /proc/self/status in MB, -1 when there is none.
double statusMegabytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return std::atof(line.c_str() + length + 1) / 1024.0;
  }
  return -1;
}

// Starts the peak resident size afresh from the current one (Linux: "5" to clear_refs); false when
// the system does not offer it.
bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// A chain of n constraints over n + 1 variables with real coefficients and bounds.
std::string modelText(long n) {
  return "int n = " + std::to_string(n) +
         ";\n"
         "range R = 1..n;\n"
         "dvar float x[0..n] in 0..100;\n"
         "dvar int y[0..n] in 0..10;\n"
         "minimize sum(i in R) (1.5 * x[i] + y[i]);\n"
         "subject to {\n"
         "  forall(i in R) 0.25 * x[i - 1] + 2 * x[i] - 3 * y[i] >= i % 7 - 2.5;\n"
         "}\n";
}

void measure(long n) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("model_writer_bench_" + std::to_string(::getpid()) + ".mod");
  std::ofstream(path) << modelText(n);
  QelModelRun run(path.string());
  const auto generateStart = std::chrono::steady_clock::now();
  run.model()->generate();
  const auto generateEnd = std::chrono::steady_clock::now();
  CountingBuffer buffer;
  std::ostream out(&buffer);
  const double residentBefore = statusMegabytes("VmRSS");
  const bool peakReset = resetPeakResident();
  const auto start = std::chrono::steady_clock::now();
  KivQelWriteModel(out, run.model()->getGeneratedModel());
  const auto end = std::chrono::steady_clock::now();
  const double peak = statusMegabytes("VmHWM");
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double megabytes = static_cast<double>(buffer.count()) / 1e6;
  std::printf("%9ld constraints: generated in %7.3f s, written %8.2f MB in %7.3f s: %7.2f MB/s, %6.0f ns/constraint\n",
              n, std::chrono::duration<double>(generateEnd - generateStart).count(), megabytes, seconds,
              megabytes / seconds, seconds * 1e9 / static_cast<double>(n));
  std::printf("%9ld constraints: resident %8.1f MB before the write, peak %8.1f MB%s: %+8.1f MB while writing\n", n,
              residentBefore, peak, peakReset ? " during it" : " of the process", peak - residentBefore);
  std::filesystem::remove(path);
}

// The printer alone: the same constraints built through the modelling API, each printed in turn.
void measurePrinter(long n) {
  KivEnv env;
  KivNumVarArray x(env, n + 1, 0, 100);
  std::vector<KivRangeI*> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (long i = 1; i <= n; ++i) {
    KivNumVar y(env, 0, 10, 1, nullptr);
    KivRange row(env, static_cast<KivNum>(i % 7) - 2.5, 0.25 * x[i - 1] + 2.0 * x[i] - 3.0 * y, KivInfinity);
    rows.push_back(row.getImpl());
  }
  CountingBuffer buffer;
  std::ostream out(&buffer);
  KivQelPrinterI printer(env.getImpl());
  printer.setLabelConstraints(0);
  const auto start = std::chrono::steady_clock::now();
  for (KivRangeI* row : rows) {
    printer.print(out, row);
    out << ";\n";
  }
  const auto end = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double megabytes = static_cast<double>(buffer.count()) / 1e6;
  std::printf("%9ld constraints, printer alone: %8.2f MB in %7.3f s: %7.2f MB/s, %6.0f ns/constraint\n", n, megabytes,
              seconds, megabytes / seconds, seconds * 1e9 / static_cast<double>(n));
  env.end();
}

// The writer over a model built through the modelling API: n constraints, each a member of its own.
void measureApiModel(long n) {
  KivEnv env;
  KivNumVarArray x(env, n + 1, 0, 100);
  KivModel model(env);
  KivExpr objective(KivNumExprArg(env, 0.0));
  for (long i = 1; i <= n; ++i) {
    KivNumVar y(env, 0, 10, 1, nullptr);
    model.add(KivRange(env, static_cast<KivNum>(i % 7) - 2.5, 0.25 * x[i - 1] + 2.0 * x[i] - 3.0 * y, KivInfinity));
    objective += 1.5 * x[i] + y;
  }
  model.add(KivMinimize(env, objective));
  CountingBuffer buffer;
  std::ostream out(&buffer);
  const double residentBefore = statusMegabytes("VmRSS");
  const bool peakReset = resetPeakResident();
  const auto start = std::chrono::steady_clock::now();
  KivQelWriteModel(out, model.getImpl());
  const auto end = std::chrono::steady_clock::now();
  const double peak = statusMegabytes("VmHWM");
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double megabytes = static_cast<double>(buffer.count()) / 1e6;
  std::printf("%9ld constraints of an API model: written %8.2f MB in %7.3f s: %7.2f MB/s, %6.0f ns/constraint\n", n,
              megabytes, seconds, megabytes / seconds, seconds * 1e9 / static_cast<double>(n));
  std::printf(
      "%9ld constraints of an API model: resident %8.1f MB before the write, peak %8.1f MB%s: %+8.1f MB while "
      "writing\n",
      n, residentBefore, peak, peakReset ? " during it" : " of the process", peak - residentBefore);
  env.end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--written") == 0) {
    measure(std::atol(argv[2]));
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--api") == 0) {
    measureApiModel(std::atol(argv[2]));
    return 0;
  }
  const long first = argc > 1 ? std::atol(argv[1]) : 100000;
  const long second = argc > 2 ? std::atol(argv[2]) : 1000000;
  measurePrinter(first);
  measurePrinter(second);
  measure(first);
  measure(second);
  return 0;
}
