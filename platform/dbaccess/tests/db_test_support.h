// Databases of the tests: a SQLite file of the test's own, and the PostgreSQL server that the test
// script starts (its connection attributes in KIV_TEST_POSTGRESQL; the tests skip without it).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct XodTestDatabase {
  const char* kind;
  std::string connection;
};

// A fresh SQLite file name in the temporary folder; removed by the caller.
inline std::filesystem::path xodTestSqliteFile(const std::string& stem) {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(file);
  return file;
}

// The PostgreSQL connection attributes, empty when no server was started.
inline std::string xodTestPostgresql() {
  const char* attributes = std::getenv("KIV_TEST_POSTGRESQL");
  return attributes != nullptr ? attributes : "";
}
