// The no-overlap constraints of one sequence become one: repeated ones without transition matrices
// are dropped; with matrices, one no-overlap over the sequence takes the entry-wise maximum of the
// direct matrices and that of the indirect ones (with the closure of a direct matrix that breaks
// the triangle inequality). Combined matrices are shared between sequences that combine the same
// matrices; a matrix that something else uses is copied before it changes.
#include <algorithm>
#include <cstdint>
#include <tuple>

#include "pass_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

constexpr std::int64_t Direct = 1;
constexpr std::int64_t Indirect = 0;

struct Entry {
  ZovLaObject* sequence;
  std::int64_t kind;
  ZovLaObject* matrix;
};

auto keyOf(const Entry& e) { return std::tuple(e.sequence->getIndex(), e.kind, e.matrix->getIndex()); }

ZovLaTransitionMatrix* asMatrix(ZovLaObject* o) {
  return isOp(o, ZovLaOp_TransitionMatrix) ? static_cast<ZovLaTransitionMatrix*>(o) : nullptr;
}

// The work of one run: entries, the matrices made, the pairing of matrices by index.
struct NoOverlapWork {
  ZovLaModel& model;
  ZovLaArray<Entry> entries;
  ZovLaArray<Entry> grouped;
  ZovLaPtrArray made;
  ZovLaPtrArray pairedWith;

  NoOverlapWork(ZovLaModel& m, ZovAllocator* allocator)
      : model(m), entries(allocator), grouped(allocator), made(allocator), pairedWith(allocator) {}

  // A new matrix, a copy of m.
  ZovLaTransitionMatrix* copyOf(ZovLaTransitionMatrix* m) {
    ZovLaTransitionMatrix* copy = ZovLaTransitionMatrix::make(&model);
    copy->getFunction()->assign(*m->getFunction());
    made.push(copy);
    return copy;
  }

  ZovLaObject*& pairOf(ZovLaObject* m) {
    pairedWith.growTo(std::max(m->getIndex() + 1, model.getNextIndex()), nullptr);
    return pairedWith[m->getIndex()];
  }

  void sortEntries() {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return keyOf(a) < keyOf(b); });
  }

  // One entry per (sequence, kind), its matrix the entry-wise maximum of the group's matrices.
  void group() {
    sortEntries();
    entries.size = std::unique(entries.begin(), entries.end(),
                               [](const Entry& a, const Entry& b) { return keyOf(a) == keyOf(b); }) -
                   entries.begin();
    struct Group {
      std::int64_t first;
      std::int64_t count;
      std::uint64_t hash;
    };
    ZovLaArray<Group> groups(entries.owner);
    for (std::int64_t i = 0; i < entries.size;) {
      std::int64_t j = i + 1;
      auto hash = static_cast<std::uint64_t>(entries[i].matrix->getIndex());
      while (j < entries.size && entries[j].sequence == entries[i].sequence && entries[j].kind == entries[i].kind) {
        hash = hash * 997 ^ static_cast<std::uint64_t>(entries[j].matrix->getIndex());
        ++j;
      }
      groups.push({i, j - i, hash});
      i = j;
    }
    auto sameList = [&](const Group& a, const Group& b) {
      if (a.count != b.count) return false;
      for (std::int64_t k = 0; k < a.count; ++k)
        if (entries[a.first + k].matrix != entries[b.first + k].matrix) return false;
      return true;
    };
    auto listLess = [&](const Group& a, const Group& b) {
      if (a.count != b.count) return a.count < b.count;
      if (a.hash != b.hash) return a.hash < b.hash;
      for (std::int64_t k = 0; k < a.count; ++k) {
        const std::int64_t x = entries[a.first + k].matrix->getIndex();
        const std::int64_t y = entries[b.first + k].matrix->getIndex();
        if (x != y) return x < y;
      }
      return false;
    };
    std::sort(groups.begin(), groups.end(), listLess);
    grouped.clear();
    const Group* previous = nullptr;
    ZovLaObject* previousMatrix = nullptr;
    for (const Group& g : groups) {
      ZovLaObject* m = nullptr;
      if (previous && sameList(*previous, g)) {
        m = previousMatrix;
      } else if (g.count == 1) {
        m = entries[g.first].matrix;
      } else {
        ZovLaTransitionMatrix* combined = copyOf(asMatrix(entries[g.first].matrix));
        for (std::int64_t k = 1; k < g.count; ++k)
          combined->getFunction()->mergeMax(*asMatrix(entries[g.first + k].matrix)->getFunction());
        m = combined;
      }
      grouped.push({entries[g.first].sequence, entries[g.first].kind, m});
      previous = &g;
      previousMatrix = m;
    }
    entries.clear();
    for (const Entry& e : grouped) entries.push(e);
  }
};

// The no-overlaps posted on a sequence, in its user-list order; false when one of them holds
// something other than transition matrices (the sequence is then left alone).
bool noOverlapsOf(ZovLaObject* s, ZovLaPtrArray& out) {
  out.clear();
  for (std::int64_t i = 0; i < s->getUserCount(); ++i) {
    ZovLaObject* u = s->getUser(i);
    if (!isOp(u, ZovLaOp_NoOverlap) || !u->isAdded() || u->getArgument(0) != s) continue;
    for (std::int64_t k = 1; k < u->getArgumentCount(); ++k)
      if (!asMatrix(u->getArgument(k))) return false;
    if (std::find(out.begin(), out.end(), u) == out.end()) out.push(u);
  }
  return true;
}

// Whether something other than a no-overlap uses the matrix: it must not change in place.
bool usedOutsideNoOverlaps(const ZovLaObject* m) {
  for (std::int64_t i = 0; i < m->getUserCount(); ++i)
    if (!isOp(m->getUser(i), ZovLaOp_NoOverlap)) return true;
  return false;
}

// The combined no-overlap of every sequence that has entries.
void combine(NoOverlapWork& work) {
  ZovLaModel& model = work.model;
  // A type of the sequence that a matrix does not list is at distance 0 from and to every other:
  // the matrix takes it, so that its triangle check and its closure see it.
  for (Entry& e : work.entries) {
    ZovLaTransitionMatrix* m = asMatrix(e.matrix);
    if (m->knowsTypesOf(e.sequence)) continue;
    if (usedOutsideNoOverlaps(m)) e.matrix = m = work.copyOf(m);
    m->addTypesOf(e.sequence);
  }
  work.group();
  // The closure of a direct matrix that breaks the triangle inequality bounds indirect distances.
  const std::int64_t n = work.entries.size;
  for (std::int64_t k = 0; k < n; ++k) {
    const Entry e = work.entries[k];
    if (e.kind != Direct) continue;
    ZovLaTransitionMatrix* m = asMatrix(e.matrix);
    ZovLaObject* indirect = m;
    if (m->getFunction()->computeProperties() != 0) {
      ZovLaTransitionMatrix* closure = work.copyOf(m);
      closure->closeFor(e.sequence);
      indirect = closure;
    }
    work.entries.push({e.sequence, Indirect, indirect});
  }
  work.group();
  // A matrix that something other than a no-overlap uses must not change in place.
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_TransitionMatrix); it.ok(); ++it)
    if (usedOutsideNoOverlaps(*it)) work.pairOf(*it) = *it;
  work.sortEntries();
  ZovLaPtrArray posted(work.entries.owner);
  for (std::int64_t k = 0; k < work.entries.size;) {
    ZovLaObject* s = work.entries[k].sequence;
    auto* indirect = asMatrix(work.entries[k].matrix);
    auto* direct = indirect;
    if (k + 1 < work.entries.size && work.entries[k + 1].sequence == s && work.entries[k + 1].kind == Direct)
      direct = asMatrix(work.entries[++k].matrix);
    ++k;
    if (work.pairOf(direct) != indirect) {
      if (work.pairOf(direct)) {
        const bool same = indirect == direct;
        direct = work.copyOf(direct);
        if (same) indirect = direct;
      }
      if (work.pairOf(indirect)) indirect = work.copyOf(indirect);
      direct->getFunction()->unifyMappings(*indirect->getFunction());
      work.pairOf(direct) = indirect;
      work.pairOf(indirect) = direct;
    }
    indirect->getFunction()->computeProperties();
    posted.push(ZovLaNoOverlap::makeWithTwoMatrices(&model, s, direct, indirect));
  }
  for (ZovLaObject* p : posted) model.addObject(p);
  // The matrices made on the way that no constraint took.
  for (ZovLaObject* m : work.made)
    if (m->getUserCount() == 0 && m->isAdded()) model.removeObject(m);
}

}  // namespace

void ZovLaNoOverlapTransformer::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_NoOverlap) == 0) return;
  NoOverlapWork work(model, &getAllocator());
  work.entries.reserve(3 * static_cast<std::int64_t>(model.getOpCodeCount(ZovLaOp_NoOverlap)));
  ZovLaPtrArray removal(&getAllocator());
  ZovLaPtrArray list(&getAllocator());
  std::int64_t eliminated = 0;
  std::int64_t generated = 0;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_SequenceVar); it.ok(); ++it) {
    ZovLaObject* s = *it;
    if (!noOverlapsOf(s, list) || list.empty()) continue;
    const bool withMatrix =
        std::any_of(list.begin(), list.end(), [](ZovLaObject* n) { return n->getArgumentCount() > 1; });
    if (withMatrix) {
      for (ZovLaObject* n : list) {
        removal.push(n);
        if (n->getArgumentCount() == 3) {
          work.entries.push({s, Direct, n->getArgument(1)});
          work.entries.push({s, Indirect, n->getArgument(2)});
        } else if (n->getArgumentCount() == 2) {
          const bool direct = static_cast<ZovLaNoOverlap*>(n)->getPlainInt(0) != 0;
          work.entries.push({s, direct ? Direct : Indirect, n->getArgument(1)});
        }
      }
      if (list.size >= 2) {
        generated += 1;
        eliminated += list.size;
      }
    } else {
      for (std::int64_t k = 1; k < list.size; ++k) removal.push(list[k]);
      eliminated += list.size - 1;
    }
  }
  for (ZovLaObject* n : removal) {
    if (n->isAdded() && n->getUserCount() == 0)
      model.removeObject(n);
    else
      model.replace(n, ZovLaTrue::make(&model));
  }
  if (!work.entries.empty()) combine(work);
  addEliminated(eliminated);
  addGenerated(generated);
}
