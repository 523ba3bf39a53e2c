// The branching decisions of the current search path, kept so that a restart can turn them into
// no-goods, and the path at the point of the dive where the fewest decision variables were open.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

class ZovDefaultSearch;
class ZovNoGoodStore;
class ZovKSRIntVarI;
class ZovManagerI;

// isEquality: 1 var = value, 0 var != value, 2 a decision no pair can state (a bound).
struct ZovDecisionEntry {
  ZovKSRIntVarI* var = nullptr;
  std::int64_t value = -1;
  std::int64_t isEquality = 1;
};
constexpr std::int64_t ZovBoundDecision = 2;

class ZovDecisionRecorder {
public:
  explicit ZovDecisionRecorder(ZovDefaultSearch* owner) : owner_(owner) {}

  // Appends the decision at the current path length (restored on backtrack); with tracking on, a
  // smaller search size than any seen before keeps a copy of the path.
  void recordDecision(ZovKSRIntVarI* var, std::int64_t value, std::int64_t isEquality);
  // Starts a new dive: no deepest point yet; the path length is left to backtracking.
  void clear();
  // Empties both paths.
  void reset();
  // Turns the path of the last failed node into no-goods of the store.
  void toNoGoods(ZovNoGoodStore* store);
  // A node of the running dive failed: the node of the last recorded decision, or one below it, so
  // its whole path is refuted until the next decision.
  void noteFailure() { refuted_ = 1; }
  bool isPathRefuted() const { return refuted_ != 0; }

  const std::vector<ZovDecisionEntry>& getPath() const { return path_; }
  std::int64_t getPathLength() const { return pathLength_; }
  std::int64_t getLastPathLength() const { return lastPathLength_; }
  void setLastPathLength(std::int64_t n) { lastPathLength_ = n; }
  const std::vector<ZovDecisionEntry>& getDeepestPath() const { return deepestPath_; }
  std::int64_t getFewestOpen() const { return fewestOpen_; }
  bool isTrackingDeepest() const { return trackDeepest_ != 0; }
  void setTrackDeepest(bool on) { trackDeepest_ = on ? 1 : 0; }
  double noGoodBits = 0;

private:
  ZovDefaultSearch* owner_;
  std::vector<ZovDecisionEntry> path_;
  std::int64_t pathLength_ = 0;
  std::int64_t lastPathLength_ = 0;
  std::vector<ZovDecisionEntry> deepestPath_;
  std::int64_t trackDeepest_ = 0;
  std::int64_t fewestOpen_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t refuted_ = 0;
};
