// The ZIP archive of a workbook through libzip: parts read by name, parts replaced or deleted, and
// the changes committed by libzip, which writes a new archive beside the file and renames it over
// the file (a symbolic link is followed to that file, which keeps its owner and mode). Part names are archive names
// only and never become file-system paths.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct zip;

namespace kivwb {

class ZipArchive {
public:
  // WorkbookError Open when the file is not a readable ZIP archive.
  explicit ZipArchive(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool has(const std::string& name) const;
  // The unpacked part; WorkbookError Damaged when it is missing (unless `optional`, then false),
  // larger than `limit`, larger than what `remaining` still allows for the archive (which it then
  // takes from `remaining`) or cannot be unpacked.
  bool read(const std::string& name, std::string& bytes, std::uint64_t limit, std::uint64_t& remaining,
            bool optional = false) const;
  // The part's new content (kept until commit); a missing part is added.
  void replace(const std::string& name, std::string bytes);
  void remove(const std::string& name);
  // Writes the changes (WorkbookError Write, the file unchanged) and opens the new archive again.
  void commit();

private:
  void open();
  std::string path_;  // as the caller named it, for messages
  std::string file_;  // the file itself, a symbolic link followed
  struct zip* archive_ = nullptr;
  std::deque<std::string> pending_;  // contents handed to libzip, alive until commit
};

}  // namespace kivwb
