// Source locations: a stretch of a model or data file, shared per environment so that one place
// in a file is one object.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/env_hash_table.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

// An immutable stretch of a file: start line and column, end line and column, and the file name
// interned in the environment's symbol table (or null).
class KivQelLocationI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelLocationI)
public:
  // `file` is a name interned in the environment's symbol table, or null (the factory, which makes
  // the locations, interns the names it is given once for all the locations of a file).
  KivQelLocationI(KivEnvI* env, std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine,
                  std::int32_t endColumn, const char* file);
  ~KivQelLocationI() override;

  std::int32_t getStartLine() const { return startLine_; }
  std::int32_t getStartColumn() const { return startColumn_; }
  std::int32_t getEndLine() const { return endLine_; }
  std::int32_t getEndColumn() const { return endColumn_; }
  const char* getFile() const { return file_; }

  // True for the unknown location and any location equal to it (numbers -1, no file).
  KivBool isUnknown() const;
  // `other` when this location is unknown, else this one.
  const KivQelLocationI* orIfUnknown(const KivQelLocationI* other) const;
  // "UNKNOWN" for an unknown start and no file; otherwise "3:7-5:2 file", "12:5-9 file" or "12:5",
  // negative numbers written as 0, digits in the "C" locale.
  std::ostream& print(std::ostream& os) const;

private:
  std::int32_t startLine_;
  std::int32_t startColumn_;
  std::int32_t endLine_;
  std::int32_t endColumn_;
  const char* file_;
};

std::ostream& KivQelPrintLocation(std::ostream& os, const KivQelLocationI& location);
inline std::ostream& operator<<(std::ostream& os, const KivQelLocationI& location) {
  return KivQelPrintLocation(os, location);
}

// The location that stands for none: no environment, all numbers -1, no file; lives for the run.
extern const KivQelLocationI& KivQelUnknownLocation;

// The four numbers of a location: the key of the per-file tables.
struct KivQelLocationTuple {
  std::int32_t startLine;
  std::int32_t startColumn;
  std::int32_t endLine;
  std::int32_t endColumn;
};

// One per environment, made on first use: the per-file location tables and the number of holders
// that keep each file's locations alive.
class KivQelLocationFactory : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelLocationFactory)
public:
  using FileTable = KivEnvHashTable<KivQelLocationTuple, KivQelLocationI*>;

  // A file's table starts small and doubles as it fills: a model of a few lines, or a data file whose
  // locations are only made for its messages, touches little memory.
  static constexpr KivInt FileTableBuckets = 64;

  explicit KivQelLocationFactory(KivEnvI* env);
  // Empties both tables; the locations go with the environment's memory.
  ~KivQelLocationFactory() override;

  // The shared location of the four numbers in the (interned) file.
  KivQelLocationI* makeLocation(std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine,
                                std::int32_t endColumn, const char* internedFile);
  // The file's table: made when absent unless releasing; when releasing it is taken out of the
  // factory (null when absent).
  FileTable* getFileTable(const char* internedFile, bool releasing);
  // Adds delta holders; the new count (0 when absent and delta is not positive).
  KivInt addFileReference(const char* internedFile, KivInt delta);
  // Drops one holder; at none left the file's locations are destroyed.
  void releaseFile(const char* internedFile);
  // The interned name of a file: the name itself when it is the file looked up last (the parser of a
  // model makes all its locations in one file).
  const char* internFile(const char* fileName) const;

  // Bucket of a tuple among bucketCount buckets; every field of the span enters it.
  static KivInt Hash(KivQelLocationTuple tuple, KivInt bucketCount);
  static KivBool Equal(KivQelLocationTuple a, KivQelLocationTuple b);

private:
  KivStringHashTable<FileTable*>* fileTables_;
  KivStringHashTable<KivInt>* fileReferences_;
  // The (interned) file whose table was looked up last, and that table.
  const char* lastFile_ = nullptr;
  FileTable* lastTable_ = nullptr;
};

// The environment's location factory (made on first use).
KivQelLocationFactory* KivQelGetLocationFactory(KivEnvI* env);
// The shared location of the numbers in the file (the name is interned first).
KivQelLocationI* KivQelMakeLocation(KivEnvI* env, std::int32_t startLine, std::int32_t startColumn,
                                    std::int32_t endLine, std::int32_t endColumn, const char* fileName);
// One more / one less holder of the file's locations; nothing for a null name or while the
// environment ends.
void KivQelRetainLocations(KivEnvI* env, const char* fileName);
void KivQelReleaseLocations(KivEnvI* env, const char* fileName);
