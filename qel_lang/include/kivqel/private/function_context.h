// Function contexts: which built-in calls a kind of place in a model admits ("DEFAULT", "EVAL",
// "POSTEVAL", "SORVO", "CP"), and what it says about decision variables there.
#pragma once

#include <iosfwd>

#include "kiv/memory.h"

class KivQelFunctionId;
class KivQelFunctionIdSet;
class KivQelFunctionNameSet;
class KivQelFunctionTable;
class KivQelType;

class KivQelFunctionContext : public KivEnvObjectI {
public:
  KivQelFunctionContext(const char* name, KivQelFunctionTable* table);
  ~KivQelFunctionContext() override;
  KivQelFunctionContext(const KivQelFunctionContext&) = delete;
  KivQelFunctionContext& operator=(const KivQelFunctionContext&) = delete;

  virtual bool isAllowed(const KivQelFunctionId& id) const = 0;
  virtual bool supportsDecisionType(const KivQelType* type) const = 0;
  virtual bool allowsArrayIndex(const KivQelType* arrayType, const KivQelType* indexType) const = 0;
  virtual bool allowsDecisionUse() const = 0;
  virtual std::ostream& print(std::ostream& out) const = 0;

  // isAllowed, and the table holds an overload that accepts the id.
  bool accepts(const KivQelFunctionId& id) const;
  const char* getName() const { return name_; }
  KivQelFunctionTable* getTable() const { return table_; }

  // The allowed and denied overloads, all of them.
  KivQelFunctionIdSet& allowed() const {
    readAllEntries();
    return *allowed_;
  }
  KivQelFunctionIdSet& denied() const {
    readAllEntries();
    return *denied_;
  }
  // A registry name refused under every signature by the contexts of this one's masks.
  bool deniesName(const char* name) const;
  // "------- " title " Start ", the denied names in byte order, "------- " title " Done ".
  void dumpDeniedNames(std::ostream& out, const char* title) const;

protected:
  // The registry's entries for the contexts of the mask belong to this context, after those of an
  // earlier call: denied names read from the registry's own list, overloads when first asked for, a
  // name's all together (the sets hold an overload's name with the others of that name, in the
  // registry's order).
  void takeRegistryEntries(int mask);
  // The allowed and denied overloads of that name (read from the registry on the first demand).
  const KivQelFunctionIdSet& allowedOf(const char* name) const {
    readEntriesOf(name);
    return *allowed_;
  }
  const KivQelFunctionIdSet& deniedOf(const char* name) const {
    readEntriesOf(name);
    return *denied_;
  }

private:
  void readEntriesOf(const char* name) const;
  void readAllEntries() const;

  // Registry masks, in their order (0: none); names whose overloads were read; all read.
  int masks_[2] = {0, 0};
  mutable KivQelFunctionNameSet* namesRead_ = nullptr;
  mutable bool allRead_ = true;
  const char* name_;
  KivQelFunctionTable* table_;
  KivQelFunctionIdSet* allowed_;
  KivQelFunctionIdSet* denied_;
};

// "DEFAULT": allows every function, no decision variables.
class DefaultFunctionContext : public KivQelFunctionContext {
public:
  explicit DefaultFunctionContext(KivQelFunctionTable* table) : DefaultFunctionContext("DEFAULT", table) {}
  ~DefaultFunctionContext() override;
  bool isAllowed(const KivQelFunctionId& id) const override;
  bool supportsDecisionType(const KivQelType* type) const override;
  bool allowsArrayIndex(const KivQelType* arrayType, const KivQelType* indexType) const override;
  bool allowsDecisionUse() const override;
  std::ostream& print(std::ostream& out) const override;

protected:
  DefaultFunctionContext(const char* name, KivQelFunctionTable* table) : KivQelFunctionContext(name, table) {}
};

// A context that decides by its allowed overloads, denied names and denied overloads.
class DefinedFunctionContext : public DefaultFunctionContext {
public:
  ~DefinedFunctionContext() override;
  bool isAllowed(const KivQelFunctionId& id) const override;
  std::ostream& print(std::ostream& out) const override;

protected:
  DefinedFunctionContext(const char* name, KivQelFunctionTable* table) : DefaultFunctionContext(name, table) {}
};

class EvalFunctionContext : public DefinedFunctionContext {
public:
  explicit EvalFunctionContext(KivQelFunctionTable* table) : EvalFunctionContext("EVAL", table) {}
  ~EvalFunctionContext() override;
  bool supportsDecisionType(const KivQelType* type) const override;
  bool allowsDecisionUse() const override;

protected:
  EvalFunctionContext(const char* name, KivQelFunctionTable* table);
};

class PostEvalFunctionContext : public EvalFunctionContext {
public:
  explicit PostEvalFunctionContext(KivQelFunctionTable* table);
  ~PostEvalFunctionContext() override;
  bool allowsDecisionUse() const override;
};

class SorvoFunctionContext : public DefinedFunctionContext {
public:
  explicit SorvoFunctionContext(KivQelFunctionTable* table);
  ~SorvoFunctionContext() override;
  bool supportsDecisionType(const KivQelType* type) const override;
  bool allowsArrayIndex(const KivQelType* arrayType, const KivQelType* indexType) const override;
  bool allowsDecisionUse() const override;
};

class CpFunctionContext : public DefinedFunctionContext {
public:
  explicit CpFunctionContext(KivQelFunctionTable* table);
  ~CpFunctionContext() override;
  bool supportsDecisionType(const KivQelType* type) const override;
  bool allowsArrayIndex(const KivQelType* arrayType, const KivQelType* indexType) const override;
  bool allowsDecisionUse() const override;
};
