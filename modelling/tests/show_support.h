// The display text of a modelling object, for the tests that compare it with the expected form.
#pragma once

#include <string>

#include "kiv/modelling.h"
#include "modelling_test_support.h"

inline std::string Show(const KivExtractableI* e) { return displayed(e); }

inline std::string Show(const KivExtractable& e) { return Show(e.getImpl()); }
