/*
 * Tests for the level and car catalogues that are built from the game configuration. Each
 * catalogue test puts records into the shared `gc->config`, calls `Build` on a list, and then
 * checks the entries, their order and the warnings logged. For cars the path also runs backwards,
 * since building and editing write values into the configuration, which the tests read again
 * through a section handle. One block skips the configuration and sorts a hand-filled list to pin
 * down how the selection moves.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "kdata/KRaceData.h"
#include "race/CCarList.h"
#include "race/CLevelList.h"
#include "support/EngineTest.h"

namespace {

class CataloguesTest : public testsupport::WarningLogTest {
protected:
    std::string Stored(GConfigHandle h, const char* key)
    {
        // A result of 0 means the key was found and its text is in `config.value`. It is copied at
        // once because that buffer belongs to the config, and the marker keeps an absent key
        // distinct from an empty value.
        return gc->config.ReadValue(h, key) == 0 ? std::string(gc->config.value) : std::string("<missing>");
    }
    std::string Keys(CCatalogueList<CLevelEntry>& list)
    {
        std::string s;
        for (int i = 0; i < list.Count(); ++i) s += list.Get(i)->key + " ";
        return s;
    }
};

TEST_F(CataloguesTest, LevelsAndVariantsSortByKeyAndTheSelectionFollows)
{
    GConfig& config = gc->config;
    for (const char* key : {"b", "c", "a"}) {
        kdata::LevelDesc level;
        level.key = key;
        level.name = std::string("Level ") + key;
        // Variants go in as rain, dry, so finding dry at index 0 below proves that they are sorted
        // too.
        for (const char* v : {"rain", "dry"}) level.variants.push_back({v, std::string("Weather ") + v, "file", 3, {}, {}});
        kdata::WriteLevel(config, level);
    }
    CLevelList levels;
    levels.selected = 1;
    levels.Build(config, nullptr);
    // An ASSERT, so a wrong count ends the test before `Get` is called with an index that may not
    // exist.
    ASSERT_EQ(levels.Count(), 3);
    EXPECT_EQ(levels.Get(0)->key, "a");
    EXPECT_EQ(levels.Get(2)->key, "c");
    const CLevelEntry& a = *levels.Get(0);
    EXPECT_EQ(a.name, "Level a");
    EXPECT_EQ(a.desc, "desc???");
    ASSERT_EQ(a.variants.Count(), 2);
    EXPECT_EQ(a.variants.Get(0)->key, "dry");
    EXPECT_EQ(a.variants.Get(1)->name, "Weather rain");
    EXPECT_EQ(a.variants.Get(1)->pixId, 3);
    EXPECT_EQ(Warnings(), "");

    // Sorting by bytes puts capitals first; the selection goes to the first key equal without case.
    struct Case {
        int selected;
        const char* expectKey;
        // The index counts in the unsorted list b, A, a. Selecting 2 means "a", but after sorting
        // to A, a, b the first caseless match is "A" at 0. Out of range, -5 ends up where 0 does
        // and 9 where 2 does.
        int expectIndex;
    } cases[] = {{2, "A", 0}, {1, "A", 0}, {0, "b", 2}, {-5, "b", 2}, {9, "A", 0}};
    for (const Case& c : cases) {
        CCatalogueList<CLevelEntry> list("level");
        for (const char* key : {"b", "A", "a"}) list.Push(new CLevelEntry(nullptr, key));
        list.selected = c.selected;
        list.Sort();
        EXPECT_EQ(Keys(list), "A a b ");
        EXPECT_EQ(list.selected, c.expectIndex) << "selected " << c.selected;
        EXPECT_EQ(list.Selected()->key, c.expectKey);
    }
}

TEST_F(CataloguesTest, ALevelWithoutVariantsIsReportedOnce)
{
    kdata::LevelDesc bare;
    bare.key = "bare";
    bare.name = "Bare Hill";
    kdata::WriteLevel(gc->config, bare);
    CLevelList levels;
    levels.Build(gc->config, nullptr);
    ASSERT_EQ(levels.Count(), 1);
    EXPECT_EQ(levels.Get(0)->variants.Count(), 0);
    // The whole log is compared, so a repeated warning would fail as well.
    EXPECT_EQ(Warnings(), "Level Bare Hill - no variants\r\n");
}

TEST_F(CataloguesTest, TrucksReadTheirParametersAndVariantsAndWriteMissingKeysBack)
{
    GConfig& config = gc->config;
    kdata::TruckDesc hauler;
    hauler.key = "hauler";
    hauler.name = "Hauler";
    hauler.wheelsType = 2;
    hauler.params = {{"PARAMS_M", 3000.0f}, {"DIFF_TYPE", 7.0f}};
    hauler.variants = {{"red", "Red", 4}, {"blue", "Blue", 1}};
    kdata::WriteTruck(config, hauler);
    // Set directly instead of through `WriteTruck`, so that the section holds nothing but its name
    // before `Build`.
    config.SetString2("car", "bare", "name", "Bare");

    CCarList cars;
    cars.Build(config, nullptr);
    ASSERT_EQ(cars.Count(), 2);
    const CCarEntry& bare = *cars.Get(0);
    const CCarEntry& h = *cars.Get(1);
    EXPECT_EQ(h.key, "hauler");
    EXPECT_EQ(h.WHEELS_TYPE, 2);
    EXPECT_FLOAT_EQ(h.params[CP_PARAMS_M], 3000.0f);
    // The 7 stored above reads back as 6, while the 3000 of the other parameter is kept.
    EXPECT_FLOAT_EQ(h.params[CP_DIFF_TYPE], 6.0f);
    ASSERT_EQ(h.variants.Count(), 2);
    EXPECT_EQ(h.variants.Get(0)->key, "blue");
    EXPECT_EQ(h.variants.Get(1)->varId, 4);

    // A truck with only a name gets every other key written back with its default.
    GConfigHandle section = config.Open("car", "bare");
    EXPECT_EQ(bare.file, "bare");
    for (const char* key : {"desc", "file", "SND", "SND_TYPE", "WHEELS_TYPE"}) EXPECT_NE(Stored(section, key), "<missing>") << key;
    // One value per parameter, plus name and the five keys checked in the loop above.
    EXPECT_EQ(section->values.Size(), static_cast<size_t>(kCarParamCount + 6));
    EXPECT_EQ(Stored(section, "PARAMS_M"), "1200.000000");

    // The editor's write and reset.
    CCarEntry& edited = *cars.Get(1);
    edited.params[CP_PARAMS_M] = 1500.0f;
    edited.WriteParams(config, edited.section);
    // Read from the configuration rather than the entry, which shows that `WriteParams` reached
    // the stored section.
    EXPECT_EQ(Stored(config.Open("car", "hauler"), "PARAMS_M"), "1500.000000");
    edited.ResetParams();
    // The same 1200 that the bare truck received as its default.
    EXPECT_FLOAT_EQ(edited.params[CP_PARAMS_M], 1200.0f);
    EXPECT_FLOAT_EQ(edited.params[CP_CLUTCH_ON], 0.0f);
}

TEST_F(CataloguesTest, AnEmptyCatalogueStopsTheStartWithItsText)
{
    CLevelList levels;
    CCarList cars;
    levels.Build(gc->config, nullptr);
    cars.Build(gc->config, nullptr);
    const char* message = nullptr;
    EXPECT_EQ(levels.CheckNotEmpty(&message), 0);
    EXPECT_STREQ(message, "To small amunt of levels");
    EXPECT_EQ(cars.CheckNotEmpty(&message), 0);
    EXPECT_STREQ(message, "Too small amunt of cars");
    gc->config.SetString2("car", "t", "name", "T");
    cars.Build(gc->config, nullptr);
    // Cleared because the pointer still holds the earlier text; a successful check must leave it
    // untouched.
    message = nullptr;
    EXPECT_EQ(cars.CheckNotEmpty(&message), 1);
    EXPECT_EQ(message, nullptr);
}

} // namespace
