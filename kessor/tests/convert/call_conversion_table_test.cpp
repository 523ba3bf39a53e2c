// The table from catalog record to conversion: every record of the catalog either converts or is
// listed with the reason it converts nothing, none twice; a record's convert operation runs its
// conversion exactly when it has one.
#include <gtest/gtest.h>

#include "zovp/catalog/catalog_table.h"
#include "zovp/convert/call_conversions.h"

namespace {

TEST(CallConversionTable, EveryRecordConvertsOrSaysItConvertsNothing) {
  for (std::int64_t p = 0; p < ZovLaCatalogSize; ++p) {
    const ZovLaConversionKind kind = ZovLaGetConversionKind(p);
    SCOPED_TRACE(ZovLaCatalogRecordNames[p]);
    EXPECT_NE(kind, ZovLaConversionKind::Unlisted);
    EXPECT_NE(kind, ZovLaConversionKind::ListedTwice);
    // The scheduling records without engine objects have a conversion that refuses the object.
    EXPECT_EQ(kind == ZovLaConversionKind::Converts || kind == ZovLaConversionKind::SchedulingRecord,
              ZovLaGetCallConversion(p) != nullptr);
  }
}

TEST(CallConversionTable, PositionsOutsideTheCatalogHaveNoConversion) {
  for (std::int64_t p : {std::int64_t{-1}, std::int64_t{ZovLaCatalogSize}, std::int64_t{1} << 40}) {
    EXPECT_EQ(ZovLaGetConversionKind(p), ZovLaConversionKind::Unlisted);
    EXPECT_EQ(ZovLaGetCallConversion(p), nullptr);
  }
}

TEST(CallConversionTable, NamedPositionsReachTheirConversions) {
  // A few records of each list, by name.
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_inverse1), ZovLaConversionKind::Converts);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_Plus1), ZovLaConversionKind::Converts);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_intervalVar1), ZovLaConversionKind::Converts);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_endBeforeStart1), ZovLaConversionKind::Converts);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_span1), ZovLaConversionKind::Converts);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_isomorphism1), ZovLaConversionKind::Converts);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_Plus3), ZovLaConversionKind::SchedulingRecord);
  EXPECT_EQ(ZovLaGetConversionKind(ZovLaCatalogPos_searchPhase1), ZovLaConversionKind::SearchDescription);
  for (int p = 0; p < ZovLaCatalogSize; ++p)
    EXPECT_EQ(ZovLaCatalog[p]->position, static_cast<std::uint64_t>(p)) << ZovLaCatalogRecordNames[p];
}

}  // namespace
