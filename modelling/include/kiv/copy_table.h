// The copy table of an environment: memoises the copies made during one copy operation, so that a
// shared sub-object is copied once per outermost copy request.
#pragma once

#include <vector>

#include "kiv/array_handles.h"
#include "kiv/types.h"

class KivEnvI;
class KivExtractableI;
class KivRttiEnvObjectI;

// What the copy table asks a copy manager (the expander's substitution) before copying.
class KivCopyManagerI {
public:
  virtual ~KivCopyManagerI();
  // A substitute for the extractable, or null to let its own makeClone copy it.
  virtual KivExtractableI* substitute(KivExtractableI* extractable) = 0;
};

class KivEnvCopyTable {
public:
  explicit KivEnvCopyTable(KivEnvI* env);
  // Gives both arrays back.
  ~KivEnvCopyTable();
  KivEnvCopyTable(const KivEnvCopyTable&) = delete;
  KivEnvCopyTable& operator=(const KivEnvCopyTable&) = delete;

  static void* operator new(std::size_t size, KivEnvI* env);
  static void operator delete(void* p, KivEnvI* env) noexcept;
  static void operator delete(KivEnvCopyTable* p, std::destroying_delete_t, std::size_t size);

  // The copy of the extractable for the running copy operation (null for null).
  KivExtractableI* getCopy(KivExtractableI* extractable);
  // Records a copy given by the caller.
  void setCopy(KivExtractableI* extractable, KivExtractableI* copy);
  KivInt getCopyCount() const;
  // Forgets every copy recorded after the first `count`.
  void truncateCopies(KivInt count);

  // Operands of a link of a chain (a sum of sums, say), in the order its makeClone asks for them;
  // false for an object that is not such a link.
  using ChainOperands = bool (*)(KivExtractableI* object, std::vector<KivExtractableI*>& operands);
  // Whether a link's makeClone, having the copies of its first `copied` operands, asks for no
  // further operand (a quotient whose dividend copies to 0, say).
  using ChainCut = bool (*)(KivEnvI* env, KivExtractableI* link, std::size_t copied);
  // Copies the operands of a link ahead of its makeClone, which then finds them made: operands that
  // are links themselves are walked into rather than copied in a nested request, so that a chain
  // as long as the model costs no call depth. Every copy is made in the order the nested requests
  // would have made it (the copy manager asked once per object, as they would). False, with
  // nothing done, when no copy operation is running. A cut, when given, ends a link's operands
  // where its makeClone would stop asking.
  bool copyChainAhead(KivExtractableI* link, ChainOperands operands, ChainCut cut = nullptr);

  KivCopyManagerI* getCopyManager() const { return copyManager_; }
  void setCopyManager(KivCopyManagerI* manager) { copyManager_ = manager; }
  bool isBusy() const { return busy_ != 0; }

private:
  // Extends copyOf with nulls so that the identity fits.
  void reach(KivInt id);
  // Resets every recorded entry from position `count` on and cuts `recorded` to `count`.
  void forgetFrom(KivInt count);
  // The copy recorded for the extractable, else the copy manager's substitute (recorded), else
  // null.
  KivExtractableI* findOrSubstitute(KivExtractableI* extractable);
  // The extractable's own makeClone, recorded.
  KivExtractableI* cloneAndRecord(KivExtractableI* extractable);

  KivEnvI* env_;
  KivInt busy_ = 0;
  KivArray copyOf_;
  KivIntArray recorded_;
  KivCopyManagerI* copyManager_ = nullptr;
};

// The copy table's copyChainAhead in the environment's running copy operation; false, with nothing
// done, when none is running.
bool KivCopyChainAhead(KivEnvI* env, KivExtractableI* link, KivEnvCopyTable::ChainOperands operands,
                       KivEnvCopyTable::ChainCut cut = nullptr);

// The object's copy for the language runtime (its makeQelClone with the environment); null for a
// null object. A data collection whose lock count is below 1 is locked first.
KivRttiEnvObjectI* KivMakeQelClone(KivEnvI* env, KivRttiEnvObjectI* object);
