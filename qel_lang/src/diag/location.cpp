#include "kivqel/location.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>

#include "kiv/env.h"
#include "kivqel/exception.h"
#include "kivqel/stream_locale.h"

KIV_RTTI_DEFINE(KivQelLocationI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelLocationFactory, KivDestroyableI)

namespace {

constexpr const char* locationUnit = "kivqelerrorhandler";

// Built before main and kept for the whole run.
const KivQelLocationI unknownLocation(nullptr, -1, -1, -1, -1, nullptr);

std::int32_t nonNegative(std::int32_t n) { return n < 0 ? 0 : n; }

}  // namespace

const KivQelLocationI& KivQelUnknownLocation = unknownLocation;

KivQelLocationI::KivQelLocationI(KivEnvI* env, std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine,
                                 std::int32_t endColumn, const char* file)
    : KivRttiEnvObjectI(env),
      startLine_(startLine),
      startColumn_(startColumn),
      endLine_(endLine),
      endColumn_(endColumn),
      file_(file) {}

KivQelLocationI::~KivQelLocationI() = default;

KivBool KivQelLocationI::isUnknown() const {
  if (this == &KivQelUnknownLocation) return 1;
  return startLine_ == -1 && startColumn_ == -1 && endLine_ == -1 && endColumn_ == -1 && file_ == nullptr;
}

const KivQelLocationI* KivQelLocationI::orIfUnknown(const KivQelLocationI* other) const {
  return isUnknown() ? other : this;
}

std::ostream& KivQelLocationI::print(std::ostream& os) const {
  if (startLine_ == -1 && startColumn_ == -1 && file_ == nullptr) return os << "UNKNOWN";
  {
    KivQelStreamLocale guard(os, "C");
    if (startLine_ != endLine_) {
      os << nonNegative(startLine_) << ':' << nonNegative(startColumn_) << '-' << nonNegative(endLine_) << ':'
         << nonNegative(endColumn_);
    } else if (startColumn_ == endColumn_) {
      os << nonNegative(endLine_) << ':' << nonNegative(endColumn_);
    } else {
      os << nonNegative(endLine_) << ':' << nonNegative(startColumn_) << '-' << nonNegative(endColumn_);
    }
  }
  if (file_ != nullptr) os << ' ' << file_;
  return os;
}

std::ostream& KivQelPrintLocation(std::ostream& os, const KivQelLocationI& location) { return location.print(os); }

// ---- factory -----------------------------------------------------------------------------------

KivQelLocationFactory::KivQelLocationFactory(KivEnvI* env) : KivDestroyableI(env) {
  fileTables_ = new (env->getAllocator()) KivStringHashTable<FileTable*>(env, 31);
  fileReferences_ = new (env->getAllocator()) KivStringHashTable<KivInt>(env, 31);
}

KivQelLocationFactory::~KivQelLocationFactory() {
  if (env_->getSlot(KivEnvSlotQelLocationFactory) == this) env_->setSlot(KivEnvSlotQelLocationFactory, nullptr);
  // The per-file tables and their locations go with the environment's memory when it ends; a
  // factory destroyed earlier gives them back.
  if (!env_->isEnding()) {
    for (auto it = fileTables_->iterator(); it.ok(); ++it) {
      FileTable* table = it.getValue();
      for (auto loc = table->iterator(); loc.ok(); ++loc) delete loc.getValue();
      delete table;
    }
  }
  delete fileTables_;
  delete fileReferences_;
}

// Every field of the span enters the hash and the bucket is taken modulo the bucket count (which
// need not be a power of two): the spans of one long line, which share their lines and their start
// column, still spread over the whole table.
KivInt KivQelLocationFactory::Hash(KivQelLocationTuple t, KivInt bucketCount) {
  std::uint64_t h = static_cast<std::uint32_t>(t.startLine);
  for (std::int32_t field : {t.startColumn, t.endLine, t.endColumn})
    h = (h ^ static_cast<std::uint32_t>(field)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<KivInt>(h % static_cast<std::uint64_t>(bucketCount));
}

KivBool KivQelLocationFactory::Equal(KivQelLocationTuple a, KivQelLocationTuple b) {
  return a.startLine == b.startLine && a.startColumn == b.startColumn && a.endLine == b.endLine &&
         a.endColumn == b.endColumn;
}

KivQelLocationFactory::FileTable* KivQelLocationFactory::getFileTable(const char* file, bool releasing) {
  if (!releasing && file == lastFile_ && file != nullptr) return lastTable_;
  FileTable* table = nullptr;
  if (fileTables_->lookup(file, table) != 0) {
    if (releasing) return nullptr;
    table = new (env_->getAllocator()) FileTable(env_, FileTableBuckets, &Hash, &Equal);
    if (fileTables_->addUnique(file, table) != 0) throw KivQelAssertFailed(locationUnit, 554);
  } else if (releasing) {
    if (fileTables_->remove(file) != 0) throw KivQelAssertFailed(locationUnit, 543);
    if (file == lastFile_) {
      lastFile_ = nullptr;
      lastTable_ = nullptr;
    }
    return table;
  }
  lastFile_ = file;
  lastTable_ = table;
  return table;
}

KivQelLocationI* KivQelLocationFactory::makeLocation(std::int32_t startLine, std::int32_t startColumn,
                                                     std::int32_t endLine, std::int32_t endColumn, const char* file) {
  FileTable* table = getFileTable(file, false);
  const KivQelLocationTuple tuple{startLine, startColumn, endLine, endColumn};
  KivQelLocationI* location = nullptr;
  if (table->lookup(tuple, location) == 0) return location;
  location = new (env_) KivQelLocationI(env_, startLine, startColumn, endLine, endColumn, file);
  if (table->add(tuple, location) != 0) throw KivQelAssertFailed(locationUnit, 467);
  return location;
}

KivInt KivQelLocationFactory::addFileReference(const char* file, KivInt delta) {
  KivInt stored = 0;
  if (fileReferences_->lookup(file, stored) != 0) {
    if (delta <= 0) return 0;
    if (fileReferences_->addUnique(file, delta) != 0) throw KivQelAssertFailed(locationUnit, 523);
    return delta;
  }
  const KivInt count = stored + delta;
  const KivInt failed = count == 0 ? fileReferences_->remove(file) : fileReferences_->set(file, count);
  if (failed != 0) throw KivQelAssertFailed(locationUnit, 519);
  return count;
}

const char* KivQelLocationFactory::internFile(const char* fileName) const {
  if (fileName == nullptr || fileName == lastFile_) return fileName;
  return env_->intern(fileName);
}

void KivQelLocationFactory::releaseFile(const char* file) {
  if (addFileReference(file, -1) > 0) return;
  FileTable* table = getFileTable(file, true);
  if (table == nullptr) return;
  for (auto it = table->iterator(); it.ok(); ++it) delete it.getValue();
  delete table;
}

KivQelLocationFactory* KivQelGetLocationFactory(KivEnvI* env) {
  auto* factory = static_cast<KivQelLocationFactory*>(env->getSlot(KivEnvSlotQelLocationFactory));
  if (factory == nullptr) {
    factory = new (env) KivQelLocationFactory(env);
    env->setSlot(KivEnvSlotQelLocationFactory, factory);
  }
  return factory;
}

KivQelLocationI* KivQelMakeLocation(KivEnvI* env, std::int32_t startLine, std::int32_t startColumn,
                                    std::int32_t endLine, std::int32_t endColumn, const char* fileName) {
  KivQelLocationFactory* factory = KivQelGetLocationFactory(env);
  return factory->makeLocation(startLine, startColumn, endLine, endColumn, factory->internFile(fileName));
}

void KivQelRetainLocations(KivEnvI* env, const char* fileName) {
  if (fileName == nullptr || env->isEnding()) return;
  KivQelGetLocationFactory(env)->addFileReference(env->intern(fileName), 1);
}

void KivQelReleaseLocations(KivEnvI* env, const char* fileName) {
  if (fileName == nullptr || env->isEnding()) return;
  KivQelGetLocationFactory(env)->releaseFile(env->intern(fileName));
}
