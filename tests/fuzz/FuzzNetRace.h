#pragma once
// The network race the network fuzz targets play a peer's part in: a server and its client racing
// on the demo track, made once per process below the process's folder, the computers' session ids
// those the seeds name the trucks by. Its making takes seconds: a target makes it in
// LLVMFuzzerInitialize, before the first input's time starts.
#include "FuzzSupport.h"
#include "core/GClass.h"
#include "support/NetRacePair.h"
#include "sys/SysMessageBox.h"

namespace fuzzsupport {

inline testsupport::NetRacePair& RunningNetRace()
{
    static testsupport::NetRacePair* race = [] {
        static GClass engine;
        sys::SetMessageBoxSink([](const sys::MessageBoxRequest&) { return sys::kIdOk; });
        auto* made = new testsupport::NetRacePair;
        if (!made->Make(ProcessFile("race"), true) || !made->Racing()) __builtin_trap();
        return made;
    }();
    return *race;
}

} // namespace fuzzsupport
