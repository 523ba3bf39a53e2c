// Helpers shared by the sweeps of a discrete resource.
#pragma once

#include <cstdint>

class ZovsEFTaskTableI;

// Division rounded up and rounded down, for any signs (b != 0).
std::int64_t ZovsEFCeilDiv(std::int64_t a, std::int64_t b);
std::int64_t ZovsEFFloorDiv(std::int64_t a, std::int64_t b);

// Edge finding over the energy Theta-Lambda tree with a timetable: te holds the energy of each task
// counted in the timetable (a task with te > 0 is fixed and counts only there), ae the timetable
// energy after each start min and al after each end max (all three null: plain edge finding, no
// detection by end min). area is the scratch the pass may use.
void ZovsEFEnergyEdgeFinding(ZovsEFTaskTableI* table, const std::int64_t* te, const std::int64_t* ae,
                             const std::int64_t* al, std::int64_t* area);

// Turns the timetable energies after each time into those of the mirrored orientation: AE becomes
// total - AL and AL becomes total - AE (the energy before a time of the forward orientation).
void ZovsEFMirrorTimetable(const ZovsEFTaskTableI* table, std::int64_t total, std::int64_t* ae, std::int64_t* al);
