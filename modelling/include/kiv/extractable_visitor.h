// Visitors over an extractable's direct sub-extractables, the three finders of the extractable
// base (decision variables, ended children, non-ground terms) and a finder of given objects.
#pragma once

#include <utility>
#include <vector>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivExtractableArray;
class KivExtractableI;
class KivEnvI;

class KivExtractableVisitor {
public:
  KivExtractableVisitor() = default;
  virtual ~KivExtractableVisitor();

  virtual void beginVisit(KivExtractableI* object);
  // Each element in index order through visitChild, stopping once isDone answers true; nothing
  // for an empty handle.
  virtual void visitArray(KivExtractableI* parent, const KivExtractableArray& array);
  virtual void visitChild(KivExtractableI* parent, KivExtractableI* child);
  virtual void endVisit(KivExtractableI* object);
  virtual bool isDone() const;

  bool isFound() const { return found != 0; }

  // Set to 1 by the finders once their target is found.
  KivInt found = 0;

protected:
  // Visits the sub-extractables of child (its visitSubExtractables) and, through the same call
  // from the visits it makes, every object below it, without recursion: inside a walk the child
  // waits in an explicit queue, so that long chains of operators cannot overflow the call stack.
  // The objects are visited level by level (a finder stops at the shallowest match, one step down a
  // chain rather than at its far end); the walk stops once isDone answers true.
  void descend(KivExtractableI* child);

private:
  std::vector<KivExtractableI*> pending_;
  bool walking_ = false;
};

// Finds a decision variable below an object, using and feeding the environment's cache of
// answers (only a cached true answer shortens the walk). With `items`, an object that stands for
// decisions (an item of a map of decisions, standsForDecisions) is found as one.
class KivFindDecisionVar : public KivExtractableVisitor {
public:
  explicit KivFindDecisionVar(KivEnvI* env, bool items = false) : env_(env), items_(items) {}

  // The type of interval variables, which count as decision variables too.
  static KivTypeToken IntervalVarType;
  void beginVisit(KivExtractableI* object) override;
  void visitArray(KivExtractableI* parent, const KivExtractableArray& array) override;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  bool isDone() const override;

private:
  KivEnvI* env_;
  bool items_;
};

// Finds a direct child that is null or ended.
class KivFindMarkedVisitor : public KivExtractableVisitor {
public:
  void visitArray(KivExtractableI* parent, const KivExtractableArray& array) override;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  bool isDone() const override;
};

// Finds a non-ground term below an object.
class KivFindNongroundTerm : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override;
  void visitArray(KivExtractableI* parent, const KivExtractableArray& array) override;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  bool isDone() const override;
};

// Finds one of the given objects (indexes, say) at or below an object.
class KivFindObjects : public KivExtractableVisitor {
public:
  explicit KivFindObjects(std::vector<KivExtractableI*> targets) : targets_(std::move(targets)) {}
  // Whether one of the targets is the object or below it (false for null).
  bool isBelow(KivExtractableI* object);
  void beginVisit(KivExtractableI* object) override;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  bool isDone() const override;

private:
  bool isTarget(KivExtractableI* object) const;
  std::vector<KivExtractableI*> targets_;
};
