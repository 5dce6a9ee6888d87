/*
 * Turns one configuration section into a truck entry and writes its parameter block back. The
 * constructor already sets the parameters and the file text, so an entry holds values before it is
 * read.
 */
#include "race/CCarList.h"

// file is copied from key, so key must stay declared before it in the class.
CCarEntry::CCarEntry(GApp* application, const char* entryKey)
    : key(entryKey ? entryKey : ""), file(key), owner(application)
{
    SetCarParamDefaults(params);
}

int CCarEntry::Read(GConfigBase& config, GConfigHandle carSection)
{
    char text[GConfigBase::kValueSize];
    config.GetStringAt(carSection, "name", text, sizeof text, key.c_str());
    // The texts share one buffer, so each is copied out before the next read overwrites it.
    name = text;
    config.GetStringAt(carSection, "desc", text, sizeof text, "");
    desc = text;
    config.GetStringAt(carSection, "file", text, sizeof text, key.c_str());
    file = text;
    ReadCarParams(config, carSection, params);
    SND = config.GetIntAt(carSection, "SND", 0);
    SND_TYPE = config.GetIntAt(carSection, "SND_TYPE", 0);
    WHEELS_TYPE = config.GetIntAt(carSection, "WHEELS_TYPE", 0);
    section = carSection;
    variants.owner = owner;
    variants.ReadFrom(config, carSection, [&](GConfigHandle h, const std::string& variantKey) {
        auto* v = new CarVariant;
        v->key = variantKey;
        config.GetStringAt(h, "name", text, sizeof text, variantKey.c_str());
        v->name = text;
        v->varId = config.GetIntAt(h, "varId", 0);
        v->owner = owner;
        return v;
    });
    return 1;
}

void CCarEntry::WriteParams(GConfigBase& config, GConfigHandle carSection) const
{
    WriteCarParams(config, carSection, params);
}

void CCarEntry::ResetParams()
{
    SetCarParamDefaults(params);
}
