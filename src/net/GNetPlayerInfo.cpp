/*
 * Writes, reads, compares and copies the same six fields of a player's record, so a field added to
 * one of the methods belongs in all four, and at the same position in Write and Read.
 */
#include "net/GNetPlayerInfo.h"

#include "net/GNetMessage.h"

int GNetPlayerInfo::Write(GNetMessage& message) const
{
    message.WriteString(hostName.c_str());
    message.WriteString(driverName.c_str());
    message.WriteString(truckKey.c_str());
    // Only the low 8 bits of these options travel: -1 would come back as 255.
    message.WriteByte(gearsOption);
    message.WriteByte(steering4x4Option);
    message.WriteByte(stage);
    return 1;
}

int GNetPlayerInfo::Read(GNetMessage& message)
{
    // Copied into a string at once, because the next ReadString overwrites the returned buffer;
    // the record itself is touched only after the IsBad check.
    std::string host = message.ReadString();
    std::string driver = message.ReadString();
    std::string truck = message.ReadString();
    int gears = message.ReadByte();
    int steering = message.ReadByte();
    int newStage = message.ReadByte();
    if (message.IsBad()) return 0;
    hostName = host;
    driverName = driver;
    truckKey = truck;
    gearsOption = gears;
    steering4x4Option = steering;
    stage = newStage;
    return 1;
}

bool GNetPlayerInfo::SameRecord(const GNetPlayerInfo& o) const
{
    return hostName == o.hostName && driverName == o.driverName && truckKey == o.truckKey &&
           gearsOption == o.gearsOption && steering4x4Option == o.steering4x4Option && stage == o.stage;
}

void GNetPlayerInfo::CopyRecord(const GNetPlayerInfo& from)
{
    hostName = from.hostName;
    driverName = from.driverName;
    truckKey = from.truckKey;
    gearsOption = from.gearsOption;
    steering4x4Option = from.steering4x4Option;
    stage = from.stage;
}
