// A resource-constrained project (PSPLIB j301_1 with the dummies dropped and the jobs renumbered
// 1..30) with an optimal schedule, and the checks of a schedule computed here: precedences, every
// resource's profile against its capacity, the makespan.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace cumul_project {

// Holds a project as parallel per-task vectors indexed from 0, while its precedence pairs number
// tasks from 1. The checks take the starts as an argument and never read the stored ones, so a
// caller can test a shifted copy. That copy needs one start per task, as nothing checks sizes.
struct Project {
  std::vector<int> capacity;
  std::vector<int> duration;
  std::vector<std::vector<int>> demand;
  std::vector<std::pair<int, int>> precedences;
  std::vector<int> start;

  bool precedencesHold(const std::vector<int>& s) const {
    return std::all_of(precedences.begin(), precedences.end(), [&](const std::pair<int, int>& p) {
      // A successor may start at the very time its predecessor ends: for the pair (2, 6), 0 + 4 <=
      // 4 holds.
      return s[p.first - 1] + duration[p.first - 1] <= s[p.second - 1];
    });
  }
  // Whether every resource stays within its capacity at every time.
  bool resourcesHold(const std::vector<int>& s) const {
    // The scan runs from 0 to the latest end, so usage before time 0 goes unseen.
    int horizon = 0;
    for (std::size_t t = 0; t < s.size(); ++t) horizon = std::max(horizon, s[t] + duration[t]);
    for (std::size_t r = 0; r < capacity.size(); ++r)
      for (int time = 0; time < horizon; ++time) {
        int level = 0;
        // Ends are exclusive. At time 4 on the first resource, tasks 1, 6 and 12 add up to 12,
        // exactly its capacity, because task 2 has just ended.
        for (std::size_t t = 0; t < s.size(); ++t)
          if (s[t] <= time && time < s[t] + duration[t]) level += demand[t][r];
        if (level > capacity[r]) return false;
      }
    return true;
  }
  int makespan(const std::vector<int>& s) const {
    // No tasks gives 0.
    int m = 0;
    for (std::size_t t = 0; t < s.size(); ++t) m = std::max(m, s[t] + duration[t]);
    return m;
  }
};

// Values follow the member order, so reordering members breaks this. Task 29 ends last, at 41 + 2
// = 43.
inline const Project J301{
    {12, 13, 4, 12},
    {8, 4, 6, 3, 8, 5, 9, 2, 7, 9, 2, 6, 3, 9, 10, 6, 5, 3, 7, 2, 7, 2, 3, 3, 7, 8, 3, 7, 2, 2},
    {{4, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 3},  {3, 0, 0, 0}, {0, 0, 0, 8}, {4, 0, 0, 0}, {0, 1, 0, 0}, {6, 0, 0, 0},
     {0, 0, 0, 1}, {0, 5, 0, 0},  {0, 7, 0, 0},  {4, 0, 0, 0}, {0, 8, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, 8},
     {0, 0, 0, 7}, {0, 1, 0, 0},  {0, 10, 0, 0}, {0, 0, 0, 6}, {2, 0, 0, 0}, {3, 0, 0, 0}, {0, 9, 0, 0}, {4, 0, 0, 0},
     {0, 0, 4, 0}, {0, 0, 0, 7},  {0, 8, 0, 0},  {0, 7, 0, 0}, {0, 7, 0, 0}, {0, 0, 2, 0}},
    {{1, 5},   {1, 10},  {1, 14},  {2, 6},   {2, 7},   {2, 12},  {3, 4},   {3, 8},   {3, 9},   {4, 19},  {5, 29},
     {6, 26},  {7, 11},  {7, 18},  {7, 26},  {8, 13},  {9, 15},  {9, 24},  {10, 19}, {10, 25}, {11, 13}, {12, 16},
     {12, 17}, {13, 16}, {14, 24}, {15, 20}, {15, 21}, {16, 21}, {17, 19}, {17, 21}, {18, 23}, {18, 28}, {19, 22},
     {19, 24}, {20, 27}, {21, 22}, {22, 23}, {23, 29}, {24, 29}, {25, 30}, {26, 27}, {27, 30}},
    {4, 0, 0, 12, 31, 4, 4, 10, 6, 16, 13, 4, 15, 12, 13, 23, 10, 13, 25, 29, 29, 36, 38, 32, 25, 15, 32, 18, 41, 35}};

}  // namespace cumul_project
