// The extractor manager of a solver object: it hands every extractable to the LP extractor chain
// and every expression that needs a column to the column chain, and records per extractable id
// how it was extracted (extractor, generated record, use count). Objects generated during an
// extraction are collected in the pending list and become generated objects of the extractable
// being extracted; extractables that no extractor accepts go to the failure list.
#pragma once

#include "kiv/expr.h"
#include "kiv/extraction_table.h"
#include "kiv/lp_extractor.h"
#include "kiv/plugin.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivChange;
class KivConstraintI;
class KivExtractable;
class KivExtractableArray;
class KivExtractableI;
class KivLabelCallbackI;
class KivNumExprI;
class KivSorvoI;

// The language runtime's profiler, stored in the algorithm property "__Alg_Profiler_CB".
class KivSorvoProfilerCallbackI {
public:
  virtual ~KivSorvoProfilerCallbackI();
  virtual void beginExtract(KivExtractableI* extractable) = 0;
  virtual void endExtract(KivExtractableI* extractable) = 0;
};

class KivLPExtractorManager : public KivPlugIn {
  KIV_RTTI_DECLARE(KivLPExtractorManager)
public:
  // Row or column entry of an extractable id.
  using Entry = KivExtractionEntry;

  static constexpr KivInt InitialListCapacity = 16;

  explicit KivLPExtractorManager(KivSorvoI* solver);
  // Destroys the extractors of both chains.
  ~KivLPExtractorManager() override;

  // ---- chains ------------------------------------------------------------------------------------
  // Attach the extractor and append it at the end of its chain.
  void addRowExtractor(KivLPExtractor* extractor);
  void addColumnExtractor(KivExprExtractor* extractor);
  // Detach and unlink (nothing when it is not in the chain).
  void removeRowExtractor(KivLPExtractor* extractor);
  void removeColumnExtractor(KivExprExtractor* extractor);
  KivLPExtractor* getRowChain() const { return rowChain_; }
  KivExprExtractor* getColumnChain() const { return columnChain_; }

  // ---- extraction ----------------------------------------------------------------------------------
  // One more row use; the first use extracts.
  KivBool acquire(KivExtractableI* extractable);
  // Offers the extractable to the LP chain (see the class comment); 1 on success.
  KivBool extract(KivExtractableI* extractable);
  // The slot of the expression's column, extracted through the column chain on first use (a
  // placeholder column when no extractor gives one).
  int* extractColumn(KivNumExprI* expression);
  // One more column use (the column extracted on first use); returns its slot. A column of an id
  // of the column table's runs is counted here (the terms of rows over a model's variables).
  int* acquireColumn(KivNumExprI* expression) {
    Entry* column = columns_.findInRuns(expression->getId());
    if (column == nullptr) return acquireAnyColumn(expression);
    KivGeneratedRecord* record = column->record();
    if (record != nullptr && ++column->count() != 0) return record->slot;
    return extractColumn(expression);
  }
  // Asks the processor for the column entry of an id ahead of its acquireColumn (ids of the column
  // table's runs only).
  void prefetchColumn(KivInt id) { columns_.prefetchInRuns(id); }
  // One column use less; the column is removed when none is left. Returns the removal's answer.
  KivBool releaseColumn(KivNumExprI* expression);
  // An object created while extracting another (a constraint or a variable): acquired under a
  // fresh expression parser and, when that succeeds, made a generated object of the extractable
  // being extracted.
  template <class T>
  T* extractGenerated(T* object) {
    extractGeneratedObject(object);
    return object;
  }
  void extractGeneratedObject(KivExtractableI* object);
  // The same under the current expression parser (for many small objects in a row, such as the
  // instances of a forall).
  void extractGeneratedHere(KivExtractableI* object);
  const KivExtractableArray& extractGeneratedArray(const KivExtractableArray& array);
  // Called when the row use count dropped to 0 or below.
  KivBool remove(KivExtractableI* extractable);
  // Called when the column use count dropped to 0 or below.
  KivBool removeColumn(KivNumExprI* expression);
  // Grows the algorithm base's tables so that ids below idCount fit (the row and column tables
  // hold entries only for what is extracted).
  void ensureCapacity(KivInt idCount);

  // ---- changes -------------------------------------------------------------------------------------
  void applyChange(KivChange* change);
  void applyChangeTo(KivChange* change, KivExtractableI* target);

  // ---- queries and bookkeeping ---------------------------------------------------------------------
  KivBool isExtracted(const KivExtractableI* extractable) const;
  KivBool isVariableExtracted(const KivExtractableI* extractable) const;
  // Entries by id (null for an id never extracted since the last clear). An entry stays where it is
  // until the tables are cleared.
  Entry* getRowEntry(KivInt id) { return rows_.find(id); }
  Entry* getColumnEntry(KivInt id) { return columns_.find(id); }
  // The extractor of a row or column entry (null for none).
  void* getRowExtractor(const Entry& entry) const { return rows_.extractorOf(entry); }
  void* getColumnExtractor(const Entry& entry) const { return columns_.extractorOf(entry); }
  // Bytes held by the row and column tables.
  std::size_t getTableBytes() const { return rows_.bytes() + columns_.bytes(); }
  // The slot of the extractable's column / row entity, or null.
  int* getColumnSlot(const KivExtractableI* extractable);
  int* getRowSlot(const KivExtractableI* extractable);
  KivInt getGeneratedCount(KivInt id);
  KivExtractableI* getGeneratedAt(KivInt id, KivInt i);
  KivExtractableI* getColumnGeneratedAt(KivInt id, KivInt i);
  void setColumnGeneratedAt(KivInt id, KivInt i, KivExtractableI* object);
  // Appends the generated objects of the row record, then those of the column record.
  void getGenerated(const KivExtractable& extractable, const KivExtractableArray& out);
  // A new array on the environment holding the failure list.
  void getFailures(KivExtractableArray& out);
  // Moves the row entry of `from` to `to` (count 1), with the solver entity's owner.
  void transferRecord(KivExtractableI* from, KivExtractableI* to);
  void forgetRow(KivInt id);
  void forgetColumn(KivInt id);
  // text + suffix in the name buffer (valid until the next call); null for a null or empty text.
  const char* makeName(const char* text, const char* suffix);
  void refreshForAllCallback();
  KivLabelCallbackI* getForAllCallback() const { return forAll_; }
  // Forgets everything extracted; generated objects are ended.
  void clear();
  // Destroys / ends the pending objects and empties the list.
  void destroyPending();
  void endPending();

  KivSorvoBuffer<KivExtractableI*>& getPendingList() { return pending_; }
  KivSorvoBuffer<KivExtractableI*>& getFailureList() { return failures_; }
  KivSorvoI* getSolver() const { return solver_; }
  KivBool getRecording() const { return recording_; }
  void setRecording(KivBool recording) { recording_ = recording; }

private:
  // acquireColumn of a column outside the runs.
  int* acquireAnyColumn(KivNumExprI* expression);
  // extractColumn once the expression's entry is known.
  int* extractColumnAt(KivNumExprI* expression, Entry& column);
  // The rest of extractColumnAt (the entry counted, the extraction count raised): the expression
  // offered to the chain from `extractor` on; the column kept by the extractor that gave its slot;
  // a placeholder column when none did.
  int* offerColumn(KivNumExprI* expression, Entry& column, KivExprExtractor* extractor, KivInt type, KivInt mark);
  int* keepColumn(KivNumExprI* expression, Entry& column, KivExprExtractor* extractor, int* slot, KivInt type,
                  KivInt mark);
  int* failColumn(KivNumExprI* expression, Entry& column);
  // The record of an entry (the entry's own when there are no objects).
  KivGeneratedRecord* makeRecord(Entry& entry, int* slot, KivInt start, KivInt end);
  void freeRecord(KivGeneratedRecord* record);
  void recordGenerated(KivInt id, KivInt start, KivInt end, int* slot);
  void releaseGenerated(KivGeneratedRecord* record, KivBool flag);
  KivBool dispatchChange(KivChange* change);
  KivBool dispatchChangeTo(KivInt id, KivChange* change);
  [[noreturn]] void raiseCannotChange(KivExtractableI* target, KivInt mark);
  // Placeholder extraction after a failure.
  KivBool extractPlaceholderRange();
  int* extractPlaceholderColumn();

  char name_[256];
  KivSorvoI* solver_;
  KivLabelCallbackI* forAll_ = nullptr;
  KivSorvoBuffer<KivExtractableI*> pending_;
  KivSorvoBuffer<KivExtractableI*> failures_;
  KivLPExtractor* rowChain_ = nullptr;
  KivExtractionTable rows_;
  KivExprExtractor* columnChain_ = nullptr;
  KivExtractionTable columns_;
  KivBool recording_ = 1;
};
