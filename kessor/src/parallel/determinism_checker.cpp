/*
 * Checks that repeated runs pass through the same states, by comparing MD5 digests of the
 * strategy's displayed state at the master's check points. While runs is 0 the digests are
 * recorded; later runs are compared with them entry by entry. Worker check points only note their
 * location and rounding mode on the worker.
 */
#include "zovp/parallel/determinism_checker.h"

#include <ostream>
#include <sstream>

#include "zovp/kernel/md5.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/solver/solver.h"

// The period divides the counter, so values below 1 become 1.
ZovDeterminismChecker::ZovDeterminismChecker(std::int64_t period) : period(period < 1 ? 1 : period) {}

void ZovDeterminismChecker::checkPoint(ZovParallelStrategy* strategy, std::int64_t workerIndex, const char* location,
                                       bool active) {
  if (!active) return;
  if (workerIndex > 0) {
    ZovWorkerThread* worker = strategy->getWorker(workerIndex);
    worker->checkPointName = location;
    worker->roundMode = ZovCurrentRoundMode();
    return;
  }
  // Only every period-th master check point is digested; the text is built for those only.
  if (counter % period != 0) {
    // A skipped check point is counted here, a digested one in masterCheckPoint, so each advances
    // the counter once.
    ++counter;
    return;
  }
  std::ostringstream text;
  text << location << ":";
  ZovDisplayStrategyState(strategy, text);
  masterCheckPoint(text.str(), strategy->getOutput());
}

void ZovDeterminismChecker::masterCheckPoint(const std::string& text, std::ostream& log) {
  const std::int64_t old = counter++;
  if (old % period != 0) return;
  Digest digest;
  ZovMD5 md5;
  md5.init();
  md5.update(text.data(), static_cast<std::int32_t>(text.size()));
  md5.final(digest.data());
  if (runs == 0) {
    digests.push_back(digest);
    return;
  }
  // The digests are kept one per digested check point: with a period above 1 the k-th check
  // point's digest is entry old / period.
  const std::int64_t k = counter;
  // With period 3 the counter values 0, 3 and 6 map to entries 0, 1 and 2.
  const auto entry = static_cast<std::size_t>(old / period);
  const bool more = digests.size() <= entry;
  if (!more && digests[entry] == digest) return;
  ZovGlobalMutexLock();
  // The first mismatch is logged in full, the second as one line, and later ones are only counted.
  if (errors == 0) {
    if (more)
      log << "DETERMINISM ERROR: Run #" << runs << " has more check points (" << k << ") than the previous one\n"
          << "**NOW: " << text << '\n';
    else
      log << "DETERMINISM ERROR: Run #" << runs << " has different solver state signature at check point (" << k
          << ") than the previous one\n"
          << "**NOW: \n"
          << text << '\n';
  } else if (errors == 1) {
    log << "MORE DETERMINISM ERRORS...\n";
  }
  log.flush();
  ZovGlobalMutexUnlock();
  ++errors;
}

void KivCPI::setDeterminismChecker(ZovDeterminismChecker* checker) {
  // The solver owns its checker: setting the same one again must not delete it.
  if (checker == determinismChecker_) return;
  destroyDeterminismChecker();
  determinismChecker_ = checker;
}

void KivCPI::destroyDeterminismChecker() {
  delete determinismChecker_;
  determinismChecker_ = nullptr;
}
