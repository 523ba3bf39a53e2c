// Runs the built qelsolve program in a temporary folder: its output, exit code and files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qelsolve_test {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};

// A number as the result files write it: the stream's default format, six significant digits.
inline std::string general(double v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream os(path, std::ios::binary | std::ios::trunc);
  os << text;
}

class QelSolveCliTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qelsolve_cli_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    dir_ = buffer.data();
    // Output of the program goes outside the folder, so that the folder shows only its files.
    outDir_ = dir_.string() + ".out";
    fs::create_directory(outDir_);
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::remove_all(outDir_, ec);
  }

  // Runs qelsolve in the temporary folder with the given arguments (plain file names).
  RunResult run(const std::vector<std::string>& args) {
    std::string command = "cd '" + dir_.string() + "' && '" + QELSOLVE_PATH + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " > '" + (outDir_ / "stdout").string() + "' 2> '" + (outDir_ / "stderr").string() + "'";
    int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outDir_ / "stdout");
    result.err = readFile(outDir_ / "stderr");
    return result;
  }

  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  fs::path outDir_;
};

}  // namespace qelsolve_test
