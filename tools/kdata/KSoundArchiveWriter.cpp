/*
 * Assembles a sound archive in memory, in the order header, set table, sample table, PCM data, and
 * writes it out. Build notes where each piece landed and hands that to the caller on request.
 */
#include "kdata/KSoundArchiveWriter.h"

#include "kdata/KSetArchiveWriter.h"

namespace kdata {

std::vector<uint8_t> KSoundArchiveWriter::Build(KSoundArchiveLayout* layout) const
{
    KSoundArchiveLayout where;
    std::vector<uint8_t> out;
    // Seven characters and the string's terminating zero make up the eight bytes.
    for (int i = 0; i < 8; ++i) PutU8(out, static_cast<uint8_t>("magic  "[i]));
    for (int i = 0; i < 12; ++i) PutU8(out, 0);
    PutU32(out, static_cast<uint32_t>(sets.size()));
    PutU32(out, static_cast<uint32_t>(samples.size()));
    PutU32(out, static_cast<uint32_t>(samples.size()));
    PutU32(out, sampleBase);
    PutU32(out, setBase);

    where.setTable = out.size();
    for (const KSoundSet& s : sets) {
        PutU32(out, s.firstSample);
        PutU32(out, s.endSample);
    }
    where.sampleTable = out.size();
    // Sample records take 24 bytes each, so data offsets are known before any data is written: one
    // set and two samples put the tables at 40 and 48 and the first data at 96.
    size_t dataAt = out.size() + samples.size() * 24;
    for (const KSample& s : samples) {
        const uint32_t blockAlign = static_cast<uint32_t>(s.channels) * s.bits / 8;
        PutU16(out, 1);   // PCM
        PutU16(out, s.channels);
        PutU32(out, s.rate);
        PutU16(out, s.bits);
        PutU16(out, s.channels);
        PutU32(out, s.rate * blockAlign);
        PutU32(out, static_cast<uint32_t>(dataAt));
        PutU32(out, static_cast<uint32_t>(s.data.size()));
        where.sampleData.push_back(dataAt);
        dataAt += s.data.size();
    }
    for (const KSample& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
    if (layout) *layout = where;
    return out;
}

bool KSoundArchiveWriter::Write(const std::string& path, KSoundArchiveLayout* layout) const
{
    return WriteBytes(path, Build(layout));
}

} // namespace kdata
