// The work modes of the edge finders' task table: when every member shares one work coordinate,
// the table holds the tasks in that coordinate, and the pushes of the sweeps are turned back into
// times. A function is a list of breaks [first, second) with the break time up to each end
// (third); the work coordinate of a time is the time minus the break time before it.
#include <algorithm>
#include <limits>

#include "zovp/kernel/manager.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"

namespace {

using WorkSegment = ZovsIntervalArrayI::Record;

// t + d, or the largest 64-bit value when that overflows.
std::int64_t workModeAddOrMax(std::int64_t t, std::int64_t d) {
  std::int64_t out;
  if (__builtin_add_overflow(t, d, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

std::int64_t ZovsEFTaskTableI::segmentAtOrBefore(const ZovsIntervalArrayI* f, std::int64_t t) {
  const WorkSegment* r = f->getRecords();
  const WorkSegment* end = r + f->getCount();
  const WorkSegment* p = std::upper_bound(r, end, t, [](std::int64_t v, const WorkSegment& a) { return v < a.start; });
  return (p - r) - 1;
}

std::int64_t ZovsEFTaskTableI::segmentEndingAfter(const ZovsIntervalArrayI* f, std::int64_t t) {
  const WorkSegment* r = f->getRecords();
  const WorkSegment* end = r + f->getCount();
  const WorkSegment* p = std::upper_bound(r, end, t, [](std::int64_t v, const WorkSegment& a) { return v < a.end; });
  return p == end ? -1 : p - r;
}

std::int64_t ZovsEFTaskTableI::workAtOrBefore(const ZovsIntervalArrayI* f, std::int64_t t) {
  std::int64_t k = segmentAtOrBefore(f, t);
  if (k < 0) return t;
  const WorkSegment& seg = f->getRecord(k);
  return std::max(seg.end, t) - seg.sum;
}

std::int64_t ZovsEFTaskTableI::workEndingAfter(const ZovsIntervalArrayI* f, std::int64_t t) {
  std::int64_t k = segmentEndingAfter(f, t);
  if (k < 0) return t - f->getRecord(f->getCount() - 1).sum;
  const WorkSegment& seg = f->getRecord(k);
  return seg.end - seg.sum - std::max<std::int64_t>(0, seg.start - t);
}

std::int64_t ZovsEFTaskTableI::fromWork(const ZovsIntervalArrayI* f, std::int64_t t, std::int64_t cursor, bool forward,
                                        std::int64_t* walked) {
  const std::int64_t last = f->getCount() - 1;
  std::int64_t n = 0;
  std::int64_t result;
  if (forward) {
    const WorkSegment& l = f->getRecord(last);
    if (l.end - l.sum < t) {
      result = workModeAddOrMax(t, l.sum);
    } else {
      std::int64_t k = cursor < 0 ? 0 : cursor;
      while (k < last && f->getRecord(k).end - f->getRecord(k).sum < t) {
        ++k;
        ++n;
      }
      const WorkSegment& seg = f->getRecord(k);
      result = workModeAddOrMax(t, seg.sum - seg.end + seg.start);
    }
  } else if (t < f->getRecord(0).start) {
    result = t;
  } else {
    std::int64_t k = cursor < 0 ? last : cursor;
    while (k > 0 && f->getRecord(k).end - f->getRecord(k).sum > t) {
      --k;
      ++n;
    }
    result = workModeAddOrMax(t, f->getRecord(k).sum);
  }
  if (walked) *walked = n;
  return result;
}

std::int64_t ZovsEFTaskTableI::fromWorkForward(std::int64_t t, std::int64_t cursor) const {
  std::int64_t n = 0;
  std::int64_t result = fromWork(sharedFunction_, t, cursor, true, &n);
  manager_->addWork(static_cast<double>(n + 1));
  return result;
}

std::int64_t ZovsEFTaskTableI::fromWorkBackward(std::int64_t t, std::int64_t cursor) const {
  std::int64_t n = 0;
  std::int64_t result = fromWork(sharedFunction_, t, cursor, false, &n);
  manager_->addWork(static_cast<double>(n + 1));
  return result;
}

// ---------------------------------------------------------------------------------------------
// The choice of the mode

void ZovsEFTaskTableI::updateWorkModes() {
  const std::uint64_t m = mode_.value & (ModeWorkA | ModeWorkB);
  if (m == 0) return;
  std::uint64_t c = ModeWorkA | ModeWorkB;
  const ZovsIntervalArrayI* a = nullptr;
  const ZovsIntervalArrayI* b = nullptr;
  std::int64_t members = 0;
  for (std::int64_t i = 0; i < slotCount_; ++i) {
    if (!isMember(i)) continue;
    const ZovsIntensityProjection* p = demandOf(i)->getInterval()->getIntensityProjection();
    if (!p) {
      c = 0;
      break;
    }
    // The projections of this engine hold no size record of their own, so nothing here keeps a
    // member from mode A but its function.
    if (members == 0) {
      a = p->functionA;
      b = p->functionB;
    } else {
      if (p->functionA != a) c &= ~ModeWorkA;
      if (p->functionB != b) c &= ~ModeWorkB;
    }
    ++members;
  }
  if (!b) c &= ~ModeWorkB;
  if (!a) c &= ~ModeWorkA;
  const ZovsIntervalArrayI* shared = nullptr;
  if (c == (ModeWorkA | ModeWorkB) && members > 1) c = ModeWorkA;
  if (c & ModeWorkA)
    shared = a;
  else if (c & ModeWorkB)
    shared = b;
  if (shared != sharedFunction_) manager_->setReversible(sharedFunction_, shared);
  if (c == m) return;
  setModeBits((mode_.value & ~(ModeWorkA | ModeWorkB)) | c);
  flags_ |= AllChanged;
  stamp_ = -1;
}
