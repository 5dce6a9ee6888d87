// Marker and checkpoint records as a library chunk holds them: the first byte picks the object
// type, the rest is the stream its Load reads. Whatever the bytes, a loaded object must place,
// test, clone and leave its list without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "FuzzSupport.h"
#include "core/GStream.h"
#include "world/GCheckpoint.h"
#include "world/GMarkers.h"
#include "world/GNode.h"
#include "world/GWorldContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    FILE* in = fuzzsupport::PayloadFile(data + 1, size - 1);
    if (!in) return 0;
    GFileStream stream;
    stream.Attach(in);

    GWorldContext context;
    std::unique_ptr<GObject> obj;
    switch (data[0] % 5) {
    case 0: obj.reset(new GBoxVolume(&context)); break;
    case 1: obj.reset(new GSoundMarker(&context)); break;
    case 2: obj.reset(new GDataMarker(&context)); break;
    case 3: obj.reset(new GCheckpoint(&context)); break;
    default: obj.reset(new GFireObject(&context)); break;
    }
    if (!obj->Load(stream)) return 0;

    Matrix34 placement = IdentityMatrix34();
    placement.t = {1.0f, 2.0f, 3.0f};
    if (auto* volume = dynamic_cast<GBoxVolume*>(obj.get())) {
        volume->Place(placement);
        volume->Place(placement);
        if (context.boxVolumes != volume || volume->nextVolume) __builtin_trap();
    }
    if (auto* checkpoint = dynamic_cast<GCheckpoint*>(obj.get())) {
        checkpoint->SetWorldMatrix(placement);
        (void)checkpoint->Contains({1.0f, 2.0f, 3.0f}, 2.0f);
    }
    std::unique_ptr<GObject> copy(obj->Clone());
    if (copy->GetType() != obj->GetType()) __builtin_trap();
    copy.reset();
    obj.reset();
    if (context.boxVolumes) __builtin_trap();
    for (GCheckpoint* head : context.checkpointLists)
        if (head) __builtin_trap();
    return 0;
}
