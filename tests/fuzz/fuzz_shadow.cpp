// Shadow models as a library's shadow chunk holds them (48-byte key, 16-byte extents), followed
// by the strip image the key names. Whatever the bytes, the model is added, its strip loaded (or
// refused) and a caster of it projected over a ground that takes every volume, without a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kdata/KTextureFolder.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "sys/SysMessageBox.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObject.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {


class Ground : public GObject {
public:
    Ground(GWorldContext* app, GShadow* s) : GObject(app), shadow(s) { box = {{-100, -100, -100}, {100, 100, 100}}; }
    int ReceiveShadow(const GShadowVolume& v, const GVector*, GNode*) override
    {
        for (int i = 0; i < 3; ++i)
            if (!shadow->lists.Append({0.0f, 0.0f, 0.0f}, v.planeDistances[0], v.planeDistances[1], 1.0f)) return 0;
        return shadow->lists.Full() ? 0 : 1;
    }
    GShadow* shadow;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    sys::SetMessageBoxSink([](const sys::MessageBoxRequest&) { return sys::kIdOk; });
    const size_t chunkSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const uint8_t* chunk = data + 2;
    if (chunkSize < 48) return 0;
    // As the library loader takes the chunk: the records must be there.
    uint32_t records;
    std::memcpy(&records, chunk + 44, 4);
    if (records > (chunkSize - 48) / 16) return 0;

    static const std::string folder = fuzzsupport::ProcessFile("shadow");
    std::filesystem::create_directories(folder);
    if (!fuzzsupport::WriteFile(folder + "/strip.tga", chunk + chunkSize, size - 2 - chunkSize)) return 0;

    kdata::KHandleRend rend;
    kdata::KFolderTextures owner;
    owner.folder = folder;
    TextManager textures(&owner);
    textures.ScanTextureFolders();
    GShadow shadow;
    GWorld world;
    world.context.rend = &rend;
    world.context.shadow = &shadow;
    world.context.mesh.textures = &textures;
    shadow.app = &world.context;
    shadow.InitTables();
    world.CreateGlobalLight();

    // The key as given, and the same model under the strip's name.
    std::vector<uint8_t> named(chunk, chunk + chunkSize);
    std::memset(named.data(), 0, 32);
    std::memcpy(named.data(), "strip", 5);
    const int asGiven = shadow.AddModel(chunk, chunk + 48);
    auto* ground = new GNode(&world.context);
    ground->SetObject(new Ground(&world.context, &shadow));
    ground->boxCentre = {0.0f, 0.0f, 0.0f};
    ground->boxHalf = {100.0f, 100.0f, 100.0f};
    ground->radius = 200.0f;
    ground->flags |= kNodeBoxValid;
    world.AddRoot(ground);
    auto* caster = new GNode(&world.context);
    caster->SetObject(new GObject(&world.context));
    Matrix34 m = IdentityMatrix34();
    m.t = {1.0f, 2.0f, -10.0f};
    caster->SetLocalMatrix(m);
    auto* record = new GShadowCaster(&world.context);
    if (record->Setup(named.data(), named.data() + 48)) {
        caster->AddData(record);
    } else {
        delete record;
        record = nullptr;
    }
    world.AddRoot(caster);
    shadow.LoadTextures();

    GView* view = world.AddView(nullptr);
    view->SetPose(IdentityMatrix34());
    view->SetFov(90.0f);
    view->SetViewport(0, 0, 64, 64);
    view->Update(0.0f, 900.0f);
    for (int frame = 0; frame < 3; ++frame) {
        world.CullNodes(view);
        shadow.BeginFrame();
        if (record) shadow.QueueCaster(view, caster, record);
        shadow.Calc(view);
        if (shadow.lists.vertexCount > GShadowLists::kCapacity || shadow.BatchLength() > GShadow::kBatchWords)
            __builtin_trap();
        m.t.x += 0.5f * frame;
        caster->SetLocalMatrix(m);
    }
    shadow.Release(asGiven);
    world.Clear();
    shadow.ClearModels();
    return 0;
}
