// Small extractable classes and a recording algorithm for the tests of the extractable base, the
// destruction, copies, models and expression bases.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kiv/attached_algorithm.h"
#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/extractable_visitor.h"

namespace xbase_test {

// A leaf object (optionally a decision variable); counts its deletions and its clones.
class Leaf : public KivExtractableI {
public:
  // The caller owns the counter behind deleted, which must outlive the leaf because the destructor
  // writes to it; null turns counting off.
  Leaf(KivEnvI* env, const char* name = nullptr, bool decisionVar = false, int* deleted = nullptr)
      : KivExtractableI(env, name), decisionVar_(decisionVar), deleted_(deleted) {}
  ~Leaf() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  void* extractHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook2(KivAlgorithmI*, void*) override { return nullptr; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  bool isDecisionVar() const override { return decisionVar_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    // The counter is static, so it adds up over all leaves and is not reset here: a test compares
    // it with an earlier value or sets it to 0 first.
    ++clones;
    // The clone gets no deletion counter, so deleting it leaves the original's count alone.
    return new (env) Leaf(env, getName(), decisionVar_);
  }
  void display(std::ostream& os) const override { os << (getName() != nullptr ? getName() : "leaf"); }

  static inline int clones = 0;

private:
  bool decisionVar_;
  int* deleted_;
};

// A user of up to three sub-extractables (not reference counted); optionally non-ground.
class Node : public KivExtractableI {
public:
  Node(KivEnvI* env, std::initializer_list<KivExtractableI*> children, int* deleted = nullptr)
      : KivExtractableI(env), deleted_(deleted) {
    // Children keep the order of the list and no reference is taken on them. The list may hold
    // three at most, the length of children_.
    for (KivExtractableI* child : children) children_[count_++] = child;
  }
  ~Node() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  void* extractHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook2(KivAlgorithmI*, void*) override { return nullptr; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    for (int i = 0; i < count_; ++i) visitor->visitChild(this, children_[i]);
    visitor->endVisit(this);
  }
  bool isNonground() const override { return nonground; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    // Starts empty and is filled through getCopy, so the copy refers to the children's copies in
    // env and not to the originals. It has no deletion counter, and its nonground is false
    // whatever the original's is.
    auto* copy = new (env) Node(env, {});
    for (int i = 0; i < count_; ++i) copy->children_[copy->count_++] = env->getCopy(children_[i]);
    return copy;
  }
  // Takes i from 0 to 2; a slot that was not filled gives null.
  KivExtractableI* child(int i) const { return children_[i]; }
  void display(std::ostream& os) const override { os << "node"; }

  bool nonground = false;

private:
  KivExtractableI* children_[3] = {nullptr, nullptr, nullptr};
  int count_ = 0;
  int* deleted_;
};

// A reference-counted expression holding up to two parts (one reference on each), released when
// it is deleted.
class Expr : public KivNumExprI {
public:
  Expr(KivEnvI* env, std::initializer_list<KivNumExprI*> parts, int* deleted = nullptr)
      : KivNumExprI(env), deleted_(deleted) {
    for (KivNumExprI* part : parts) {
      parts_[count_++] = part;
      // One reference per place held: a part listed twice is counted twice, which the destructor
      // matches with two releases.
      part->incrementReferenceCount();
    }
  }
  ~Expr() override {
    // Counted before the parts are released, so a parent's count goes up ahead of that of a part
    // deleted along with it.
    if (deleted_ != nullptr) ++*deleted_;
    for (int i = 0; i < count_; ++i) env_->releaseExpr(parts_[i]);
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    for (int i = 0; i < count_; ++i) visitor->visitChild(this, parts_[i]);
    visitor->endVisit(this);
  }
  // The value is a constant and does not depend on the parts.
  KivNum eval(KivAlgorithmI*) override { return 0.0; }
  KivNumExprI* part(int i) const { return parts_[i]; }

private:
  KivNumExprI* parts_[2] = {nullptr, nullptr};
  int count_ = 0;
  int* deleted_;
};

// The type name of a change record, as recorded by the listeners below.
inline std::string changeName(const KivChange* change) { return change->getClassName(); }

// An attached algorithm that records the changes it hears and may refuse them.
class RecordingAttachedAlgorithm : public KivAttachedAlgorithmI {
public:
  // A refusal that carries the objects refused, merged as the broadcast asks.
  class Refusal : public KivException, public KivChangeRefusal {
  public:
    Refusal(RecordingAttachedAlgorithm* algorithm, KivExtractableI* extractable)
        : KivException("refused"), algorithm_(algorithm) {
      // Null stands for a refused broadcast, which concerns no single object, and leaves the list
      // empty.
      if (extractable != nullptr) refused.push_back(extractable);
    }
    void appendRefused(KivChangeRefusal& other) override {
      // The cast is unchecked, so other must be a Refusal too. Merging {b, c} into {a} gives {a,
      // b, c}; duplicates stay.
      auto& more = static_cast<Refusal&>(other).refused;
      refused.insert(refused.end(), more.begin(), more.end());
    }
    void endRefusal() override { refused.clear(); }
    RecordingAttachedAlgorithm* algorithm() const { return algorithm_; }
    std::vector<KivExtractableI*> refused;

  private:
    RecordingAttachedAlgorithm* algorithm_;
  };

  explicit RecordingAttachedAlgorithm(KivEnvI* env, std::vector<std::string>* journal = nullptr, const char* tag = "")
      : env_(env), journal_(journal), tag_(tag) {
    // Attached for its whole lifetime and detached by the destructor, so the environment must
    // outlive this object.
    env_->attachAlgorithm(this);
  }
  ~RecordingAttachedAlgorithm() override { env_->detachAlgorithm(this); }

  bool isExtracted(const KivExtractableI* extractable) const override {
    // Compares addresses only. The test fills extracted itself; hearing a change does not alter
    // it.
    for (const KivExtractableI* e : extracted)
      if (e == extractable) return true;
    return false;
  }
  void applyChange(KivChange* change) override {
    broadcasts.push_back(changeName(change));
    // Algorithms given the same journal show the order in which they heard a change: tags "a" and
    // "b" leave an "a:" entry and a "b:" entry in that order if a was told first.
    if (journal_ != nullptr) journal_->push_back(std::string(tag_) + ":" + changeName(change));
    // Thrown after recording, so a refused change still appears in the lists.
    if (refuse) throw Refusal(this, nullptr);
  }
  void applyChangeTo(KivChange* change, KivExtractableI* extractable) override {
    // Changes aimed at one object go to a list apart from broadcasts, but their journal entries
    // look the same.
    changes.push_back(changeName(change));
    if (journal_ != nullptr) journal_->push_back(std::string(tag_) + ":" + changeName(change));
    if (refuse) throw Refusal(this, extractable);
  }

  std::vector<const KivExtractableI*> extracted;
  std::vector<std::string> changes;
  std::vector<std::string> broadcasts;
  bool refuse = false;

private:
  KivEnvI* env_;
  std::vector<std::string>* journal_;
  // Only the pointer is kept, so the text must live as long as the algorithm; a string literal
  // does.
  const char* tag_;
};

// Environment fixture: a fresh environment per test.
class EnvHolder {
public:
  EnvHolder() : env_() {}
  // Ends the environment exactly once per holder, which is why holders cannot be copied. Declare
  // the holder before the algorithms attached to it, so that they are destroyed, and detach,
  // first.
  ~EnvHolder() { env_.end(); }
  EnvHolder(const EnvHolder&) = delete;
  EnvHolder& operator=(const EnvHolder&) = delete;
  KivEnvI* impl() const { return env_.getImpl(); }
  KivEnv handle() const { return env_; }

private:
  KivEnv env_;
};

}  // namespace xbase_test
