/*
 * Fills one level entry from its configuration section, with keys standing in for absent names,
 * then has the variant list call back to build each variant.
 */
#include "race/CLevelList.h"

#include "core/GLog.h"

int CLevelEntry::Read(GConfigBase& config, GConfigHandle levelSection)
{
    // This one buffer also serves the callback below, so each text is copied out before the next
    // read overwrites it.
    char text[GConfigBase::kValueSize];
    config.GetStringAt(levelSection, "name", text, sizeof text, key.c_str());
    name = text;
    config.GetStringAt(levelSection, "desc", text, sizeof text, "desc???");
    desc = text;
    crashDash = config.GetIntAt(levelSection, "crashDash", 0);
    section = levelSection;
    variants.owner = owner;
    variants.ReadFrom(config, levelSection, [&](GConfigHandle h, const std::string& variantKey) {
        auto* v = new LevelVariant;
        v->key = variantKey;
        // A variant keyed "rain" with neither name nor file set gets "rain" for both.
        config.GetStringAt(h, "name", text, sizeof text, variantKey.c_str());
        v->name = text;
        config.GetStringAt(h, "file", text, sizeof text, variantKey.c_str());
        v->file = text;
        v->pixId = config.GetIntAt(h, "pixId", 0);
        v->owner = owner;
        return v;
    });
    if (variants.Count() == 0) LogWarning("Level %s - no variants", name.c_str());
    return 1;
}
