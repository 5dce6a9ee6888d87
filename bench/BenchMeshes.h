#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/GStream.h"
#include "kdata/KSetArchiveWriter.h"
#include "world/mesh/GMesh.h"

// A mesh read from a writer's payload through a file stream, as the game reads library chunks;
// the caller holds one reference. `loaded` is what Load answered.
inline GMesh* LoadBenchMesh(GWorldContext* app, const std::vector<uint8_t>& payload, const char* name, int& loaded)
{
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kestrundo-bench-" + name + ".bin";
    kdata::WriteBytes(path, payload);
    auto* mesh = new GMesh(app);
    mesh->Retain();
    GFileStream stream;
    stream.Open(path.c_str(), 1);
    loaded = mesh->Load(stream);
    std::remove(path.c_str());
    return mesh;
}
