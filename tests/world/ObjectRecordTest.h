#pragma once
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "core/GStream.h"
#include "kdata/KSetArchiveWriter.h"
#include "support/EngineTest.h"

// Objects read from chunk payloads and drawn as gizmos: a recording renderer, the developer
// switches and the warning log.
class ObjectRecordTest : public testsupport::WarningLogTest {
protected:
    ObjectRecordTest()
    {
        app.rend = &rend;
        app.switches = switches;
    }
    // Loads the object from the bytes as a library stream holds them; `consumed` is where the
    // stream stands afterwards.
    int LoadFrom(GObject& obj, const std::vector<uint8_t>& bytes, int64_t* consumed = nullptr)
    {
        const std::string path = (logDir / "payload.bin").string();
        EXPECT_TRUE(kdata::WriteBytes(path, bytes));
        GFileStream stream;
        stream.Open(path.c_str(), 1);
        const int ok = obj.Load(stream);
        if (consumed) *consumed = stream.Tell();
        return ok;
    }
    // What one DrawHelper call drew: primitives with their colours and vertices.
    struct Drawing {
        std::vector<int> primitives, counts;
        std::vector<uint32_t> colours;
        std::vector<GVector> vertices;
        bool operator==(const Drawing& o) const
        {
            if (primitives != o.primitives || counts != o.counts || colours != o.colours ||
                vertices.size() != o.vertices.size())
                return false;
            for (size_t i = 0; i < vertices.size(); ++i)
                if (vertices[i].x != o.vertices[i].x || vertices[i].y != o.vertices[i].y ||
                    vertices[i].z != o.vertices[i].z)
                    return false;
            return true;
        }
    };
    Drawing Draw(GObject& obj)
    {
        rend.primitives.clear();
        rend.counts.clear();
        rend.colours.clear();
        rend.vertices.clear();
        obj.DrawHelper(nullptr, nullptr);
        return {rend.primitives, rend.counts, rend.colours, rend.vertices};
    }

    float switches[kSwitchCount] = {};
    WorldRend rend;
    GWorldContext app;
};
