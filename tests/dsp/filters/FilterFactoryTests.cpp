/*
 * Checks how filter kinds are registered, numbered and created. The detector factory is compared
 * with a fixed table, position by position, and each prototype must create a new filter of its own
 * class. A small factory built here registers four kinds to pin down how a requested chooser row
 * becomes the stored one. The last test covers the separate function that turns a layer's type
 * number into a filter, or into null.
 */
#include "dsp/filters/CombFilter.h"
#include "dsp/filters/DetectorFilterFactory.h"
#include "dsp/filters/GainFilter.h"
#include "dsp/filters/ShelvingFilters.h"
#include "dsp/filters/SoundFilterFactory.h"
#include "dsp/filters/TiltSpectrumFilter.h"
#include "dsp/filters/VariFilter.h"

#include <gtest/gtest.h>

#include <typeinfo>

TEST (DetectorFilterFactory, ListsTheBandKindsInTheirStoredOrderWithTheirChooserRows)
{
    struct Expected
    {
        const char* name;
        unsigned typeCode;
        int row;
    };

    // The index in this table is the position the factory must give the kind, so reordering rows
    // here changes what is asserted. A row of -1 marks the gain, which has no place in the
    // chooser.
    const Expected expected[] = {
        { "gain", 0x8014, -1 },       { "High pass", 0x100024, 2 }, { "Low pass", 0x200024, 3 },
        { "Peak", 0x4000065, 0 },     { "Band stop", 0x400061, 1 }, { "Band pass", 0x400165, 4 },
        { "Spectral Tilt", 0x800004, 5 },
    };

    const murl::DetectorFilterFactory factory;
    // Stops the test on a count mismatch, since the loop below uses the factory's count to index
    // the table.
    ASSERT_EQ (factory.getNumPrototypes(), (int) std::size (expected));
    EXPECT_EQ (factory.getRows(), (std::vector<int> { -1, 2, 3, 0, 1, 4, 5 }));

    for (int position = 0; position < factory.getNumPrototypes(); ++position)
    {
        const auto& prototype = factory.getPrototype (position);
        EXPECT_STREQ (prototype.getName(), expected[position].name);
        EXPECT_EQ (prototype.getTypeCode(), expected[position].typeCode) << expected[position].name;
        EXPECT_EQ (factory.getRows()[(size_t) position], expected[position].row) << expected[position].name;
        EXPECT_EQ (prototype.factoryIndex, position);

        const auto instance = prototype.createInstance();
        ASSERT_NE (instance, nullptr);
        // typeid on a dereferenced polymorphic object gives its dynamic class, so an instance of a
        // mere base class would fail here.
        EXPECT_EQ (typeid (*instance), typeid (prototype));
        EXPECT_EQ (instance->factoryIndex, -1); // the owner of a new filter sets it
    }
}

TEST (DetectorFilterFactory, TypeNumbersOutsideTheListServeTheNearestEnd)
{
    const murl::DetectorFilterFactory factory;
    // Seven kinds take positions 0 to 6, so -1 is served by 0 and 7 by 6.
    const std::pair<int, int> cases[] = { { -1000, 0 }, { -1, 0 }, { 0, 0 }, { 3, 3 }, { 6, 6 }, { 7, 6 }, { 1000, 6 } };

    for (const auto& [typeNumber, position] : cases)
        EXPECT_EQ (factory.getPositionForType (typeNumber), position) << typeNumber;
}

namespace
{
// A factory that registers kinds with every kind of row request.
class TestFactory : public murl::FilterFactory
{
public:
    TestFactory()
    {
        // Position 0 asks for row 7 and keeps it, while -1 at position 1 becomes row 1 and -3 at
        // position 3 becomes row 3. The gain asks for 4 but ends with -1.
        positions.push_back (registerFilter (std::make_unique<murl::VariFilterPeak>(), 7));
        positions.push_back (registerFilter (std::make_unique<murl::VariFilterLowpass>(), -1));
        positions.push_back (registerFilter (std::make_unique<murl::GainFilter>(), 4));
        positions.push_back (registerFilter (std::make_unique<murl::Comb1Filter>(), -3));
    }

    std::vector<int> positions;
};
} // namespace

TEST (FilterFactory, RowsComeFromTheRequestTheKindOrThePosition)
{
    const TestFactory factory;
    EXPECT_EQ (factory.positions, (std::vector<int> { 0, 1, 2, 3 }));

    // As asked; its own position for a negative request; never for a kind that
    // is not offered, whatever was asked.
    EXPECT_EQ (factory.getRows(), (std::vector<int> { 7, 1, -1, 3 }));

    for (int position = 0; position < factory.getNumPrototypes(); ++position)
        EXPECT_EQ (factory.getPrototype (position).factoryIndex, position);
}

TEST (SoundFilterFactory, LayerFilterTypesOneToEightAndNoneForOthers)
{
    // Holds pointers because std::type_info cannot be copied.
    const std::pair<int, const std::type_info*> kinds[] = {
        { 1, &typeid (murl::VariFilterLowpass) },   { 2, &typeid (murl::VariFilterBandpass) },
        { 3, &typeid (murl::VariFilterHighpass) },  { 4, &typeid (murl::VariFilterBandstop) },
        { 5, &typeid (murl::VariFilterPeak) },      { 6, &typeid (murl::VariFilterLowshelf) },
        { 7, &typeid (murl::VariFilterHighshelf) }, { 8, &typeid (murl::Comb1Filter) },
    };

    for (const auto& [typeNumber, kind] : kinds)
    {
        const auto filter = murl::createSoundFilter (typeNumber);
        ASSERT_NE (filter, nullptr) << typeNumber;
        EXPECT_EQ (typeid (*filter), *kind) << typeNumber;
        EXPECT_EQ (filter->frequency, 1000.0);
    }

    EXPECT_STREQ (murl::createSoundFilter (8)->getName(), "Comb");
    EXPECT_EQ (murl::createSoundFilter (8)->getTypeCode(), 4u);

    // 0 and 9 lie just outside the valid range; unlike the detector factory, nothing is clamped
    // here.
    for (const auto typeNumber : { 0, 9, -1, 100 })
        EXPECT_EQ (murl::createSoundFilter (typeNumber), nullptr) << typeNumber;
}
