// Light object records as a library chunk holds them: the first byte picks the object type
// (light, lamp, light source, beam light), the rest is its payload. Whatever the bytes, a loaded
// object must place, animate, draw, clone and give its node a light without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "world/GChunkStream.h"
#include "world/GNode.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GBeamLight.h"
#include "world/light/GLamp.h"
#include "world/light/GLight.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    GLightCalc calc;
    GWorldContext context;
    context.lightCalc = &calc;
    float clock = 0.0f;
    context.simClock = &clock;
    GObject* obj = nullptr;
    switch (data[0] % 4) {
    case 0: obj = new GLight(&context); break;
    case 1: obj = new GLamp(&context); break;
    case 2: obj = new GLightSource(&context); break;
    default: obj = new GBeamLight(&context); break;
    }
    GChunkStream stream(std::vector<uint8_t>(data + 1, data + size));
    if (!obj->Load(stream)) {
        obj->Release();
        return 0;
    }
    {
        GView view(&context);
        view.SetPosition(3.0f, 1.0f, 2.0f);
        GNode root(&context);
        root.SetName("fuzzed");
        root.SetObject(obj);
        root.CreateLightChildren();
        root.PlaceObjects(nullptr, nullptr);
        for (GNode* c = root.FirstChild(); c; c = root.NextChild(c)) c->PlaceObjects(nullptr, nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            clock += 0.02f;
            obj->Animate(&view, &root);
            obj->Draw(&view, &root);
        }
        if (auto* source = dynamic_cast<GLightSource*>(obj)) {
            (void)source->ExcludesName("fuzzed");
            (void)source->IncludesName("fuzzed");
            (void)source->Reaches(&root, {1.0f, 2.0f, 3.0f});
        }
        std::unique_ptr<GObject> copy(obj->Clone());
        if (copy->GetType() != obj->GetType()) __builtin_trap();
        root.ClearData();
    }
    if (calc.LightCount() != 0) __builtin_trap();
    return 0;
}
