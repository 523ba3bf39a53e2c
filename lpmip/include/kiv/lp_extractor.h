// Extractor bases of the LP/MIP binding. An extractor is a table of callback functions indexed by
// the run-time type index of the modelling classes it handles: LP extractors (row side) carry an
// extract, a remove and a change callback per class, column extractors an extract and a change
// callback. Type indexes beyond a table answer from the extractor's default entry (extract
// declines, remove fails, a broadcast change is ignored and a targeted change fails).
#pragma once

#include "kiv/extraction_table.h"
#include "kiv/rtti.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

class KivChange;
class KivEnvI;
class KivExtractableI;
class KivLPExtractorManager;
class KivNumExprI;
class KivSorvoI;
class KivSvoExtractor;

// Callbacks. The first argument is the entry's extractor (an extractor, or an extension object
// registered in its owner's table). Extract answers nonzero when it extracted the object and may
// store the slot of the solver entity it made; change answers 0 to refuse (record: null for a
// broadcast change, the object's generated record for a change of one extracted object).
using KivLPExtractFunction = KivBool (*)(void* extractor, KivExtractableI* extractable, int** slot);
using KivLPRemoveFunction = KivBool (*)(void* extractor, KivExtractableI* extractable, int* slot);
using KivChangeFunction = KivBool (*)(void* extractor, KivChange* change, KivGeneratedRecord* record);

struct KivLPEntry {
  void* extractor;
  KivLPExtractFunction extract;
  KivLPRemoveFunction remove;
  KivChangeFunction change;
};

struct KivColumnEntry;
// Answers the slot of the expression's column, or null when it declines.
using KivColumnExtractFunction = int* (*)(void* extractor, KivNumExprI* expression, KivColumnEntry* entry);

struct KivColumnEntry {
  void* extractor;
  KivColumnExtractFunction extract;
  KivChangeFunction change;
};

// A callback table: count entries, each a registration or a copy of the default entry.
template <class Entry>
class KivExtractorTable {
public:
  explicit KivExtractorTable(const Entry* defaultEntry) : default_(defaultEntry) {}
  ~KivExtractorTable() { std::free(entries_); }
  KivExtractorTable(const KivExtractorTable&) = delete;
  KivExtractorTable& operator=(const KivExtractorTable&) = delete;

  KivInt getCount() const { return count_; }
  const Entry& lookup(KivInt typeIndex) const {
    return typeIndex >= 0 && typeIndex < count_ ? entries_[typeIndex] : *default_;
  }
  // Writes the whole entry; the table grows to count + 8 and then by doubling until it fits.
  void set(KivInt typeIndex, const Entry& entry) {
    if (typeIndex < 0) return;
    if (typeIndex >= count_) {
      KivInt n = count_ + 8;
      while (n <= typeIndex) n *= 2;
      auto* block = static_cast<Entry*>(std::malloc(static_cast<std::size_t>(n) * sizeof(Entry)));
      if (!block) throw KivMemoryException();
      for (KivInt i = 0; i < count_; ++i) block[i] = entries_[i];
      for (KivInt i = count_; i < n; ++i) block[i] = *default_;
      std::free(entries_);
      entries_ = block;
      count_ = n;
    }
    entries_[typeIndex] = entry;
  }

private:
  Entry* entries_ = nullptr;
  const Entry* default_;
  KivInt count_ = 0;
};

// Extensions: objects that a factory makes for an extractor; they register their own callbacks in
// their owner's table (the last registration for a type index wins).
using KivExtensionFactory = void* (*)(KivEnvI* env, KivSvoExtractor* owner);
using KivExtensionDestroyer = void (*)(void* extension);

// The factories and destroyers of one kind of standard extractor, owned by the solver object and
// shared by every extractor of that kind (fresh expression parsers included).
struct KivExtensionArrays {
  KivSorvoBuffer<KivExtensionFactory> factories;
  KivSorvoBuffer<KivExtensionDestroyer> destroyers;
};

// The extension objects of one extractor.
class KivExtractorExtensions {
public:
  explicit KivExtractorExtensions(KivExtensionArrays* arrays) : arrays_(arrays) {}
  ~KivExtractorExtensions() = default;
  KivExtractorExtensions(const KivExtractorExtensions&) = delete;
  KivExtractorExtensions& operator=(const KivExtractorExtensions&) = delete;

  // One extension per factory (last step of the owner's constructor).
  void construct(KivEnvI* env, KivSvoExtractor* owner);
  // Each extension destroyed by its destroyer (first step of the owner's destructor).
  void destroy();
  // Nothing when the factory is known; else the pair is appended and its extension made.
  void add(KivEnvI* env, KivSvoExtractor* owner, KivExtensionFactory factory, KivExtensionDestroyer destroyer);
  KivInt getCount() const { return extensions_.getCount(); }
  void* getExtension(KivInt i) const { return extensions_[i]; }

private:
  KivSorvoBuffer<void*> extensions_;
  KivExtensionArrays* arrays_;
};

// Common root of the extractors.
class KivSvoExtractor : public KivRtti {
  KIV_RTTI_DECLARE(KivSvoExtractor)
public:
  ~KivSvoExtractor() override;
  // Constant answers of every extractor class.
  virtual KivBool isTableDriven() const = 0;
  virtual KivBool isChainable() const = 0;

protected:
  KivSvoExtractor() = default;
};

// Extractors of the LP chain (rows and other solver entities).
class KivLPExtractor : public KivSvoExtractor {
  KIV_RTTI_DECLARE(KivLPExtractor)
public:
  KivLPExtractor();
  // An attached extractor is unlinked from its manager first.
  ~KivLPExtractor() override;
  KivBool isTableDriven() const override { return 1; }
  KivBool isChainable() const override { return 1; }

  // Entry t = {extractor, extract, remove, default change}.
  void setExtractCallbacks(KivInt typeIndex, void* extractor, KivLPExtractFunction extract, KivLPRemoveFunction remove);
  // Entry t = {extractor, declining extract, failing remove, change}.
  void setChangeCallback(KivInt typeIndex, void* extractor, KivChangeFunction change);
  // The entry for an object or a change (by its type index).
  const KivLPEntry& lookup(const KivRtti* object) const { return table_.lookup(object->getTypeIndex()); }
  const KivLPEntry& lookupIndex(KivInt typeIndex) const { return table_.lookup(typeIndex); }
  KivInt getTableCount() const { return table_.getCount(); }

  // With a manager: its manager and solver; with null: detached.
  void attach(KivLPExtractorManager* manager);
  KivLPExtractorManager* getManager() const { return manager_; }
  KivSorvoI* getSolver() const { return solver_; }
  KivLPExtractor* getNext() const { return next_; }
  void setNext(KivLPExtractor* next) { next_ = next; }

  static KivBool DeclineExtract(void* extractor, KivExtractableI* extractable, int** slot);
  static KivBool FailRemove(void* extractor, KivExtractableI* extractable, int* slot);
  // 1 for a broadcast change (null record), 0 for a targeted one.
  static KivBool DefaultChange(void* extractor, KivChange* change, KivGeneratedRecord* record);

protected:
  KivLPExtractorManager* manager_ = nullptr;
  KivSorvoI* solver_ = nullptr;
  KivLPExtractor* next_ = nullptr;
  KivLPEntry defaultEntry_;
  KivExtractorTable<KivLPEntry> table_;
};

// Extractors of the column chain.
class KivExprExtractor : public KivSvoExtractor {
  KIV_RTTI_DECLARE(KivExprExtractor)
public:
  KivExprExtractor();
  ~KivExprExtractor() override;
  KivBool isTableDriven() const override { return 1; }
  KivBool isChainable() const override { return 1; }

  // Entry t = {extractor, extract, default change}.
  void setExtractCallback(KivInt typeIndex, void* extractor, KivColumnExtractFunction extract);
  // Entry t = {extractor, declining extract, change}.
  void setChangeCallback(KivInt typeIndex, void* extractor, KivChangeFunction change);
  const KivColumnEntry& lookup(const KivRtti* object) const { return table_.lookup(object->getTypeIndex()); }
  const KivColumnEntry& lookupIndex(KivInt typeIndex) const { return table_.lookup(typeIndex); }
  KivInt getTableCount() const { return table_.getCount(); }

  void attach(KivLPExtractorManager* manager);
  KivLPExtractorManager* getManager() const { return manager_; }
  KivSorvoI* getSolver() const { return solver_; }
  KivExprExtractor* getNext() const { return next_; }
  void setNext(KivExprExtractor* next) { next_ = next; }

  static int* DeclineColumn(void* extractor, KivNumExprI* expression, KivColumnEntry* entry);

protected:
  KivLPExtractorManager* manager_ = nullptr;
  KivSorvoI* solver_ = nullptr;
  KivExprExtractor* next_ = nullptr;
  KivColumnEntry defaultEntry_;
  KivExtractorTable<KivColumnEntry> table_;
};
