// The environment's table of built-in functions: every overload under its language name, lookup of
// a call, the five function contexts and the transition-set type of "noOverlap".
#pragma once

#include <iosfwd>

#include "kiv/env_hash_table.h"
#include "kiv/rtti.h"
#include "kivqel/private/simple_array.h"

class KivQelFunction;
class KivQelFunctionContext;
class KivQelFunctionId;
class KivQelTransitionSetType;
class KivQelTransitionTupleType;

using KivQelOverloads = SimpleArrayPtrI<const KivQelFunction>;

// The line a listing of function ids or names starts or ends with: "------- " title " " mark " ".
void KivQelDumpHeading(std::ostream& out, const char* title, const char* mark);

// Overloads by language name, in the order they were added; owns the functions.
class KivQelFunctionMap : public KivStringHashTable<KivQelOverloads*> {
public:
  explicit KivQelFunctionMap(KivEnvI* env);
  ~KivQelFunctionMap() override;
  void add(const KivQelFunction* function);
  // The first overload of the id's name whose signature accepts the id's signature, or null.
  const KivQelFunction* find(const KivQelFunctionId& id) const;
  // The overloads of a name, or null.
  const KivQelOverloads* getOverloads(const char* name) const;

private:
  KivEnvI* env_;
};

// Function ids by name; owns the ids.
class KivQelFunctionIdSet : public KivStringHashTable<SimpleArrayPtrI<KivQelFunctionId>*> {
public:
  explicit KivQelFunctionIdSet(KivEnvI* env);
  ~KivQelFunctionIdSet() override;
  // Takes the id.
  void add(KivQelFunctionId* id);
  bool containsMatch(const KivQelFunctionId& id) const;
  // "------- " title " Start ", the ids by name in byte order, "------- " title " Done ".
  void dump(std::ostream& out, const char* title) const;

private:
  KivEnvI* env_;
};

// Whole names.
class KivQelFunctionNameSet : public KivStringHashTable<KivInt> {
public:
  explicit KivQelFunctionNameSet(KivEnvI* env);
  ~KivQelFunctionNameSet() override;
  void add(const char* name) { addUnique(name, 1); }
  bool contains(const char* name) const;
};

class KivQelFunctionTable : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelFunctionTable)
public:
  // Makes the transition-set type; the built-ins of a name are made when the name is first looked
  // up, the contexts on first demand.
  explicit KivQelFunctionTable(KivEnvI* env);
  ~KivQelFunctionTable() override;

  void add(const KivQelFunction* function);
  const KivQelFunction* find(const KivQelFunctionId& id) const;
  bool contains(const char* name) const;
  // Every overload, all built-ins made.
  const KivQelFunctionMap& getMap() const;

  // The contexts, each made on first demand: a model meets one or two of them.
  KivQelFunctionContext* getDefaultContext() const;
  KivQelFunctionContext* getEvalContext() const;
  KivQelFunctionContext* getPostEvalContext() const;
  KivQelFunctionContext* getSorvoContext() const;
  KivQelFunctionContext* getCpContext() const;
  const KivQelTransitionSetType* getTransitionSetType() const { return transitionSetType_; }

private:
  const KivQelFunctionTable* root() const;
  // The overloads of a name, its built-ins made on first demand; null for a name without any.
  const KivQelOverloads* overloads(const char* name) const;
  template <class Context>
  KivQelFunctionContext* context(KivQelFunctionContext*& slot) const;

  KivQelFunctionMap* map_ = nullptr;
  KivQelFunctionTable* parent_ = nullptr;
  mutable KivQelFunctionContext* defaultContext_ = nullptr;
  mutable KivQelFunctionContext* evalContext_ = nullptr;
  mutable KivQelFunctionContext* postEvalContext_ = nullptr;
  mutable KivQelFunctionContext* sorvoContext_ = nullptr;
  mutable KivQelFunctionContext* cpContext_ = nullptr;
  KivQelTransitionSetType* transitionSetType_ = nullptr;
  // The tuple type of the transition set (the set type does not own its item type).
  KivQelTransitionTupleType* transitionTuple_ = nullptr;
};

// The environment's table, made on first demand under the property "KivQelFunctionTable".
KivQelFunctionTable* KivQelGetFunctionTable(KivEnvI* env);
