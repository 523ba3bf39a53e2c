// Which live extractables the recycle bin's sweep must ask whether they use an ended one.
//
// The sweep asks every live extractable, pass after pass, in increasing identity order. Most of
// them can only answer yes when one of their own operands is ended: those are asked only then, so
// that one destruction costs what it ends rather than the size of the environment. Every identity
// has a kind:
//  - unseen: not classified yet (handed out since the last sweep);
//  - asked always: asked at every pass, as the sweep asks every object;
//  - by operands: the object's class ends it in the sweep exactly when one of the operands its
//    sub-extractable walk visits is ended, those operands are set when it is made and never change,
//    and none was missing or ended when it was classified. Each of its operands lists it as a
//    user; it is asked in a pass only from the moment one of them is marked;
//  - by operands, dropping ended ones: the same, for the classes that, asked in the sweep, drop
//    every ended operand and do nothing else, but for their first few operands (the index of an
//    element expression), with which they end. When the sweep (or a removal from all users that
//    completed since) asked such an object about a marked operand it drops, the operand is gone
//    from it once that operand is given back, and so is its link; an operand given back
//    otherwise still makes it asked always;
//  - by members: a model, which drops its ended and null members and never ends; it is linked to
//    every member it takes (the list tells the index), like the dropping ones otherwise.
// An object of a dropping class or a model that is asked always because it held a null or gone
// operand is looked at again at the next sweeps, until it holds none.
// Visiting the others in the same order, and skipping objects that would do nothing, gives the
// same ends in the same order as asking everybody.
//
// The tables are shared (one entry per identity, one link per operand of an object asked by
// operands) and are made at the first sweep: an environment that never destroys pays nothing.
#pragma once

#include <cstdint>

#include "kiv/array.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivEnvI;
class KivEnvIdTable;
class KivExtractableArray;
class KivExtractableI;

// A growable array of plain records in the environment's memory (which the environment takes back
// when it ends, like the bin itself).
template <class T>
class KivEnvRecords {
public:
  explicit KivEnvRecords(KivEnvI* env);
  ~KivEnvRecords() { delete array_; }
  KivEnvRecords(const KivEnvRecords&) = delete;
  KivEnvRecords& operator=(const KivEnvRecords&) = delete;

  T& operator[](KivInt i) const { return *static_cast<T*>(array_->at(i)); }
  KivInt size() const { return array_->getSize(); }
  bool empty() const { return array_->getSize() == 0; }
  void push(const T& value) { array_->addRecord(&value); }
  // New elements are not set.
  void resize(KivInt n) { array_->setSize(n); }
  void clear() { array_->setSize(0); }

private:
  KivArrayI* array_;
};

class KivUsersIndex : public KivEnvObjectI {
public:
  explicit KivUsersIndex(KivEnvI* env);
  ~KivUsersIndex() override;
  KivUsersIndex(const KivUsersIndex&) = delete;
  KivUsersIndex& operator=(const KivUsersIndex&) = delete;

  // An identity handed out again (the identity table's hook): one below the classified range is
  // classified at the next sweep. When it cannot be noted, the next sweep looks at every identity.
  void registered(KivInt id) noexcept;
  // An identity given back: its links as a user go; its users are asked always from now on (they
  // hold an operand that is gone), but for those that drop ended operands when `swept` (its users
  // were swept since it was marked: they dropped it); the identity is unseen again.
  void released(KivInt id, bool swept);
  // A member about to join the list of the holder (a model): it is linked as a user of the member,
  // or asked always when the member is null or not live here.
  void memberAdded(KivExtractableI* holder, KivExtractableI* member);

  // The passes of the sweep over `pending` (the marked extractables): every live object that may
  // use a marked one is asked (endIfUsingMarked) in increasing identity order, pass after pass,
  // until a pass adds nothing to `pending`. True when the caller must ask everybody instead (or
  // as well): most objects are not classified yet (once), or objects made during the sweep
  // escaped it.
  bool sweep(const KivExtractableArray& pending);
  // The passes of the environment's removal from all users, whose `marks` are marked outside any
  // destruction: every live object that may use an object marked by it or by a removal it runs
  // within is asked in increasing identity order, pass after pass while `marks` grows. The users
  // asked may end (through an installed deleter, or a destruction of their own) and make, give
  // back and mark objects meanwhile: every object the asking of everybody would meet and that may
  // answer is asked. Everybody is asked instead while most objects are not classified yet (once),
  // and while a sweep is running.
  void sweepRemoval(const KivExtractableArray& marks);
  // Asks every live extractable whether it uses a marked one, pass after pass, until a pass leaves
  // `grown` as long as before.
  static void askEverybody(const KivEnvIdTable* ids, const KivExtractableArray& grown);

  // A removal from all users that is running, and the one it runs within (null for none).
  struct Removal {
    const KivExtractableArray* marks;
    Removal* outer;
  };
  // The removals running, innermost first.
  const Removal* getRemovals() const { return removals_; }
  // Counts the links made (a user classified, or a member taken by a model).
  std::uint64_t getLinksMade() const { return linksMade_; }

  // For the tests: the kind of an identity (0 unseen, 1 asked always, 2 by operands, 3 by operands
  // dropping ended ones, 4 by members) and how many users are listed for it.
  int getKind(KivInt id) const;
  KivInt getUserCount(KivInt id) const;

private:
  enum Kind : std::int32_t { Unseen = 0, Always = 1, ByOperands = 2, Dropping = 3, Members = 4 };
  struct Entry {
    std::int32_t kind;
    std::int32_t users;     // first link listing a user of this identity (0: none)
    std::int32_t operands;  // first link of this identity as a user (0: none)
  };
  struct Link {
    std::int32_t user;
    std::int32_t operand;
    std::int32_t previousUser;  // links of the same operand
    std::int32_t nextUser;
    std::int32_t previousOperand;  // links of the same user
    std::int32_t nextOperand;      // links of the same user; the free list
    std::int32_t ends;             // the user ends with this operand rather than dropping it
  };

  class Queue;

  Entry& entry(KivInt id) const;
  // True (once) when most objects were not classified since the last sweep.
  bool deferred();
  // Queues the users of the identity for where the pass stands.
  void queueUsers(KivInt id, KivInt position, Queue& queue) const;
  // The first identity above the position that is asked always or not classified yet, else -1.
  KivInt nextUnindexed(KivInt position);
  Link& link(std::int32_t k) const;
  void classifyFresh();
  void classify(KivInt id, KivExtractableI* extractable);
  // Links the object to its operands and gives it its kind; false (nothing done) when it must be
  // asked always; `dropping` when its class drops ended operands (or it is a model).
  bool linkOperands(KivInt id, KivExtractableI* extractable, bool& dropping);
  // Entries for every identity handed out.
  void growEntries();
  void addLink(KivInt user, KivInt operand, bool ends = false);
  void dropOperands(KivInt user);
  // Takes the link out of its operand's list of users.
  void unlinkUser(const Link& l);
  // Unlinks one link from both its lists and frees it.
  void dropLink(std::int32_t k);
  // With `again`, the object is looked at again at the next sweeps (see recheck_).
  void askAlways(KivInt id, bool again = false);
  // Classifies again the objects of recheck_ that hold no null or gone operand any more.
  void recheck();
  void mergeAlways();

  KivEnvIdTable* ids_;
  KivEnvRecords<Entry> entries_;
  // Link 0 is not used (0 stands for none).
  KivEnvRecords<Link> links_;
  std::int32_t freeLinks_ = 0;
  // Identities from this one on were never classified.
  KivInt classified_ = 0;
  // An identity handed out again could not be noted.
  bool lost_ = false;
  // Identities to classify at the next sweep (handed out again, or not live when last seen).
  KivEnvRecords<std::int32_t> fresh_;
  // Identities asked always, increasing (an identity of another kind since is skipped), and the
  // ones added since the last merge.
  KivEnvRecords<std::int32_t> always_;
  KivEnvRecords<std::int32_t> alwaysAdded_;
  // An identity asked always was given back since the last merge.
  bool alwaysGone_ = false;
  // The last sweep left most objects unclassified and asked everybody.
  bool deferred_ = false;
  // A sweep is running.
  bool sweeping_ = false;
  // An object became asked always while a sweep ran (which asks only the ones it started with).
  bool escaped_ = false;
  // Objects of a dropping class or models asked always for a null or gone operand.
  KivEnvRecords<std::int32_t> recheck_;
  // Counts the links made, so that a removal's pass sees users classified while it runs.
  std::uint64_t linksMade_ = 0;
  // The removals running, innermost first (their marks are all set meanwhile).
  Removal* removals_ = nullptr;
};
