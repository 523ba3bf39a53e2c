// The eight temporal relations between a time point of one interval and a time point of another,
// by number: bit 0x1 from the first interval's start (else its end), bit 0x4 to the second's start
// (else its end), bit 0x2 an equality (else a precedence).
#pragma once

struct ZovsTemporalRelations {
  enum RelationKind : int {
    EndBeforeEnd = 0,
    StartBeforeEnd = 1,
    EndAtEnd = 2,
    StartAtEnd = 3,
    EndBeforeStart = 4,
    StartBeforeStart = 5,
    EndAtStart = 6,
    StartAtStart = 7
  };
};
