// Initial tables of the compiled-model cipher.
#pragma once

#include <cstdint>

extern const std::uint32_t KivQelBlowfishInitP[18];
extern const std::uint32_t KivQelBlowfishInitS[4][256];
