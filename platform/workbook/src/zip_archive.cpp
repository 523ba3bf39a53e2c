#include "zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <system_error>

#include "kivwb/workbook.h"

namespace kivwb {

namespace {

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Closes a part opened for reading however the read ends.
struct PartFile {
  zip_file_t* file;
  ~PartFile() {
    if (file != nullptr) zip_fclose(file);
  }
};

// The file that a symbolic link names (through every link of a chain); the path itself otherwise.
// The archive is read there and a commit replaces that file, never the link.
std::string fileOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path) : path_(path), file_(fileOf(path)) { open(); }

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

void ZipArchive::open() {
  int code = 0;
  archive_ = zip_open(file_.c_str(), 0, &code);
  if (archive_ == nullptr) throw WorkbookError(ErrorCode::Open, path_ + ": " + zipErrorText(code));
}

bool ZipArchive::has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), 0) >= 0; }

bool ZipArchive::read(const std::string& name, std::string& bytes, std::uint64_t limit, std::uint64_t& remaining,
                      bool optional) const {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index < 0) {
    if (optional) return false;
    throw WorkbookError(ErrorCode::Damaged, "the workbook has no part " + name);
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
    throw WorkbookError(ErrorCode::Damaged, "the part " + name + " cannot be read");
  if (stat.size > limit)
    throw WorkbookError(ErrorCode::Damaged, "the part " + name + " is too large (" + std::to_string(stat.size) +
                                                " bytes unpacked, at most " + std::to_string(limit) + ")");
  if (stat.size > remaining)
    throw WorkbookError(ErrorCode::Damaged, "the part " + name + " is too large (" + std::to_string(stat.size) +
                                                " bytes unpacked, where the parts of the workbook read so far leave " +
                                                std::to_string(remaining) + ")");
  remaining -= stat.size;
  PartFile part{zip_fopen_index(archive_, zip_uint64_t(index), 0)};
  if (part.file == nullptr) throw WorkbookError(ErrorCode::Damaged, "the part " + name + " cannot be unpacked");
  bytes.resize(stat.size);
  // The recorded size is not trusted: the read stops at it, and a shorter part is an error.
  zip_uint64_t got = 0;
  while (got < stat.size) {
    const zip_int64_t n = zip_fread(part.file, bytes.data() + got, stat.size - got);
    if (n <= 0) throw WorkbookError(ErrorCode::Damaged, "the part " + name + " cannot be unpacked");
    got += zip_uint64_t(n);
  }
  return true;
}

void ZipArchive::replace(const std::string& name, std::string bytes) {
  pending_.push_back(std::move(bytes));
  const std::string& data = pending_.back();
  zip_source_t* source = zip_source_buffer(archive_, data.data(), data.size(), 0);
  if (source == nullptr) throw WorkbookError(ErrorCode::Write, path_ + ": " + zip_strerror(archive_));
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw WorkbookError(ErrorCode::Write, path_ + ": " + zip_strerror(archive_));
  }
  // The fastest level: parts rewritten here are large and compress well at any level.
  zip_set_file_compression(archive_, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
}

void ZipArchive::remove(const std::string& name) {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index >= 0) zip_delete(archive_, zip_uint64_t(index));
}

void ZipArchive::commit() {
  // The new archive replaces the file: it gets the file's owner and mode back (the owner only where
  // the process may give it).
  struct stat before {};
  const bool known = ::stat(file_.c_str(), &before) == 0;
  if (zip_close(archive_) != 0) {
    const std::string text = zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    pending_.clear();
    open();
    throw WorkbookError(ErrorCode::Write, path_ + ": " + text);
  }
  archive_ = nullptr;
  pending_.clear();
  if (known) {
    if (::chown(file_.c_str(), before.st_uid, before.st_gid) != 0 &&
        ::chown(file_.c_str(), static_cast<uid_t>(-1), before.st_gid) != 0) {
      // A process that may not give the owner or the group back leaves the file its own.
    }
    if (::chmod(file_.c_str(), before.st_mode & 07777) != 0) {
      // The file keeps the mode that libzip gave it.
    }
  }
  open();
}

}  // namespace kivwb
