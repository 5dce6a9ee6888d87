// Level loading: the hierarchy file's terrain, global light settings, placed library objects and
// helper nodes with their inline objects, grouped under one level root split by position.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/GHashMap.h"
#include "core/GLog.h"
#include "gfx2d/GByteOrder.h"
#include "render/GRend.h"
#include "sys/SysFile.h"
#include "sys/SysMessageBox.h"
#include "world/GCheckpoint.h"
#include "world/GHelperBox.h"
#include "world/light/GLight.h"
#include "world/GMarkers.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/GWorldFile.h"

namespace {

// Compared together with its terminating zero, so five bytes of the header have to match.
constexpr char kMagic[] = "gt-h";
constexpr uint32_t kVersionEmpty = 200;
constexpr uint32_t kVersionLevel = 300;
constexpr int kHeaderSize = 26;
constexpr int kSecondHeaderSize = 40;
// Object records start at byte 66 and the helpers follow directly: with 10 objects the first
// helper lies at 66 + 10 * 60 = 666. Object records have a fixed size, while each helper record is
// followed by chunks of varying length.
constexpr uint64_t kRecordsAt = kHeaderSize + kSecondHeaderSize;
constexpr int kObjectRecordSize = 60;
constexpr int kHelperRecordSize = 68;
// Exceeding this only brings up a message; the object stays in the level.
constexpr float kBadRadius = 5000.0f;

// Goes through an integer and memcpy because the record bytes need not be aligned for a float.
float F32At(const uint8_t* p)
{
    const uint32_t bits = ReadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Needs 48 readable bytes. The twelve floats are copied over the matrix as they come, so the
// file's order must stay the member order of Matrix34.
Matrix34 MatrixAt(const uint8_t* p)
{
    float values[12];
    for (int i = 0; i < 12; ++i) values[i] = F32At(p + 4 * i);
    Matrix34 m;
    std::memcpy(&m, values, sizeof values);
    return m;
}

// Leaves the file at its start. A failure gives 0, which makes the bounds test of the header read
// fail, so such a file is refused.
uint64_t FileSize(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(file);
    std::rewind(file);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// The range is tested before the offset is narrowed to long. A length of 0 inside the file
// succeeds, which lets a level without objects through.
bool ReadFileAt(FILE* file, uint64_t fileSize, uint64_t offset, void* data, size_t length)
{
    if (!worldfile::Fits(offset, length, fileSize)) return false;
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(data, 1, length, file) == length;
}

// A name of the string block; null (with a warning) when its offset lies outside the block or
// it does not end inside it.
const char* NameAt(const std::vector<char>& block, uint32_t offset, const char* path)
{
    if (offset >= block.size() || !std::memchr(block.data() + offset, 0, block.size() - offset)) {
        LogWarning("%s: name offset %u lies outside the string block or its name does not end there", path, offset);
        return nullptr;
    }
    // Points into the block, so the name lives only as long as the caller's vector stays
    // unchanged.
    return block.data() + offset;
}

// The file name of a path, without its folders.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// True means go on, also when nobody listens to the progress. A stop empties loadFault, which is
// how a stopped load differs from a failed one; after false the caller has to undo its work and
// return.
bool GWorld::Report(const char* text, float fraction)
{
    if (!progress || progress->Progress(text, fraction) != 0) return true;
    loadFault.clear();   // stopped: no file is at fault
    return false;
}

// Replaces the hierarchy file that LoadLevel named as the fault with the object library that
// should have given the terrain.
void GWorld::BlameLibrary(const char* path, const char* object)
{
    // A library that lists the object but cannot give it is at fault; else the level's own
    // library, the one of its hierarchy's name, which is missing or does not list it.
    const GObjectLibrary* library = nullptr;
    if (const GLibraryEntry* entry = FindEntry(object)) library = entry->library;
    // For a path ending in "city.hi" this gives "city.hi", then "city", then "city.g".
    std::string ownName = FileNameOf(path);
    const size_t dot = ownName.rfind('.');
    if (dot != std::string::npos) ownName.resize(dot);
    ownName += ".g";
    if (library) {
        LogWarning("Object library %s cannot give the terrain \"%s\" of %s", library->path.c_str(), object, path);
    } else {
        // The search does not stop at a match, so of several libraries with this file name the
        // last one is named.
        for (const auto& l : libraries)
            if (StrEqualNoCase(FileNameOf(l->path).c_str(), ownName.c_str())) library = l.get();
        if (!library)
            LogWarning("No object library holds the terrain \"%s\" of %s; the level's own library, %s, is in no "
                       "Objects folder",
                       object, path, ownName.c_str());
        else
            LogWarning("The level's own object library, %s%s, does not hold the terrain \"%s\" of %s, nor does any "
                       "other",
                       library->path.c_str(), library->damaged ? ", whose directory could not be read whole" : "",
                       object, path);
    }
    loadFault = "object library " + (library ? FileNameOf(library->path) : ownName);
}

// The node stays reachable through globalLight: ReadHierarchy later writes the level's light
// direction into its matrix and the intensity into its light object.
int GWorld::CreateGlobalLight()
{
    auto* node = new GNode(&context);
    node->SetObject(new GLight(&context));
    node->SetName("GlobalLight");
    node->SetLocalMatrix(IdentityMatrix34());
    globalLight = node;
    node->UnshareStatefulObjects();
    PushRoot(node);
    if (context.registry) context.registry->Add(node);
    return RegisterLights(node);
}

// Undoes a load that was stopped or failed before the level root existed. Each node leaves the
// lights, the roots and the registry before it is deleted, so none of them keeps a dangling
// pointer. Nodes of missing objects and helpers get here without having passed through AddObject.
void GWorld::DropNodes(std::vector<GNode*>& nodes)
{
    for (GNode* node : nodes) {
        UnregisterLights(node);
        RemoveRoot(node);
        if (context.registry) context.registry->Remove(node);
        delete node;
    }
    nodes.clear();
}

// LoadLevel calls this right before PlaceObjects, so the lists are built anew from the objects
// being placed. The occluder and trigger zone lists are left as they are.
void GWorld::EmptyLevelRegistries()
{
    // Every object leaves with a clean link, so none keeps a neighbour that may be deleted.
    for (GCheckpoint*& head : context.checkpointLists)
        while (head) {
            // The head moves on before the link is cut, else the rest of the list would be lost.
            GCheckpoint* c = head;
            head = c->next;
            c->next = nullptr;
        }
    while (GBoxVolume* v = context.boxVolumes) {
        context.boxVolumes = v->nextVolume;
        v->nextVolume = nullptr;
    }
}

// Returns 0 when the load failed or was stopped. loadFault then names the file at fault, or is
// empty after a stop; it is empty after success too.
int GWorld::LoadLevel(const char* name)
{
    // Set before anything can fail, so that the early returns below have a fault to show; name may
    // still be null here.
    loadFault = std::string("hierarchy file ") + (name ? name : "") + ".hi";
    std::string folder = context.firstWorldFolder ? context.firstWorldFolder() : std::string();
    if (folder.empty() || !name) {
        LogWarning("No World folder to load level %s from", name ? name : "");
        return 0;
    }
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const std::string path = sys::NativePath(folder + name + ".hi");
    loadFault = "hierarchy file " + FileNameOf(path);
    FILE* file = sys::OpenFile(path.c_str(), "rb");
    if (!file) {
        LogWarning("Cannot open the hierarchy file %s", path.c_str());
        return 0;
    }
    // Every way out from here on has to set loading back to 0.
    loading = 1;
    if (!Report("Loading level...", 0.0f)) {
        loading = 0;
        std::fclose(file);
        return 0;
    }
    hierarchyPath = path;
    // The flare sprites load with the level's textures.
    InitFlares();
    // Once ReadHierarchy has attached the file to its stream it sets taken, and closing the file
    // here as well would close it twice.
    bool taken = false;
    const int result = ReadHierarchy(file, path.c_str(), taken);
    loading = 0;
    if (!taken) std::fclose(file);
    if (!result) return 0;
    if (!Report("Preparing structures ...", 0.98f)) return 0;

    EmptyLevelRegistries();
    ForEach(rootList, [](GNode* n) { n->PlaceObjects(nullptr, nullptr); });
    if (context.objectsPlaced) context.objectsPlaced();
    // levelRoot is null when the file placed neither objects nor helpers. The InList test keeps
    // the root from being linked into the collidable list twice.
    if (levelRoot) {
        Box3 bounds;
        levelRoot->CalcBounds(bounds);
        levelRoot->RefreshBounds();
        if (levelRoot->UpdateCollidable() && !InList(collidableList, levelRoot)) {
            GListNode* l = NewListNode(levelRoot);
            l->next = collidableList;
            collidableList = l;
        }
    }
    // The path ends in "hi", so dropping two characters turns "city.hi" into "city.mv".
    const std::string motion = hierarchyPath.substr(0, hierarchyPath.size() - 2) + "mv";
    if (context.loadMotionFile) context.loadMotionFile(motion.c_str());
    if (!Report("Level loaded", 0.5f)) return 0;
    loadFault.clear();
    return result;
}

// Reads in the order headers, strings, terrain, light, objects, helpers, and then builds the tree.
// fileTaken tells the caller whether the file still has to be closed, also when the result is 0.
int GWorld::ReadHierarchy(FILE* file, const char* path, bool& fileTaken)
{
    fileTaken = false;
    const uint64_t size = FileSize(file);
    uint8_t header[kHeaderSize];
    if (!ReadFileAt(file, size, 0, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        LogWarning("%s is no hierarchy file", path);
        return 0;
    }
    const uint32_t version = ReadLE32(header + 10);
    // An empty level succeeds at once: terrain, light values and levelRoot stay as they were.
    if (version == kVersionEmpty) return 1;
    if (version != kVersionLevel) {
        LogWarning("%s: hierarchy version %u (200 or 300 expected)", path, version);
        return 0;
    }
    const uint32_t stringSize = ReadLE32(header + 18);
    uint8_t second[kSecondHeaderSize];
    if (!ReadFileAt(file, size, kHeaderSize, second, sizeof second)) {
        LogWarning("%s is too short for its header", path);
        return 0;
    }
    // Read as signed, so a count of 0xFFFFFFFF becomes -1 and is refused below.
    const int32_t objectCount = static_cast<int32_t>(ReadLE32(second));
    const int32_t helperCount = static_cast<int32_t>(ReadLE32(second + 4));
    const uint32_t stringsAt = ReadLE32(second + 8);
    // Counts are checked against the file before anything is allocated for them.
    const uint64_t helpersAt = kRecordsAt + static_cast<uint64_t>(objectCount < 0 ? 0 : objectCount) * kObjectRecordSize;
    // The products are 64 bits wide and cannot wrap. Fits comes first and proves helpersAt <=
    // size, so the subtraction cannot go below zero. For helpers this is only a lower bound, since
    // their chunks come on top: 10 objects and 5 helpers need at least 666 + 340 = 1006 bytes.
    if (objectCount < 0 || helperCount < 0 || !worldfile::Fits(kRecordsAt, helpersAt - kRecordsAt, size) ||
        static_cast<uint64_t>(helperCount) * kHelperRecordSize > size - helpersAt) {
        LogWarning("%s: %d objects and %d helpers do not fit the file", path, objectCount, helperCount);
        return 0;
    }
    if (stringSize == 0 || !worldfile::Fits(stringsAt, stringSize, size)) {
        LogWarning("%s: string block of %u bytes at %u does not fit the file", path, stringSize, stringsAt);
        return 0;
    }
    std::vector<char> strings(stringSize);
    if (!ReadFileAt(file, size, stringsAt, strings.data(), strings.size())) return 0;

    if (!Report("Loading terrain physic ... ", 0.0f)) return 0;
    GNode* terrain = nullptr;
    // The first name of the string block is the terrain's. Its node is not put into nodes, so
    // BuildHierarchy does not group it and DropNodes does not delete it.
    if (const char* terrainName = NameAt(strings, 0, path))
        if (GNode* prototype = FindPrototype(terrainName)) {
            terrain = prototype->Clone();
            terrain->local = IdentityMatrix34();
            terrain->SetName(terrainName);
            terrain->ApplyCollisionFlags();
            AddObject(terrain, 0);
            terrain->SetMaterialSet(0);
            terrain->BindResources();
            terrain->UpdateWorldMatrix(nullptr);
        }
    if (!Report("Loading terrain ...", 0.15f)) return 0;
    // Tested after the report, so a stopped load returns above and no library is blamed for it.
    if (!terrain) {
        if (const char* terrainName = NameAt(strings, 0, path))
            BlameLibrary(path, terrainName);
        else
            LogWarning("%s: no terrain object", path);
        return 0;
    }

    for (int i = 0; i < 3; ++i) context.ambient[i] = F32At(second + 12 + 4 * i);
    GVector direction{F32At(second + 24), F32At(second + 28), F32At(second + 32)};
    // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero, infinite or NaN length gives the
    // zero vector instead of a division that would spread bad values.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0.0f && std::isfinite(length)) direction = {direction.x / length, direction.y / length, direction.z / length};
    else direction = {0.0f, 0.0f, 0.0f};
    lightDirection[0] = direction.x;
    lightDirection[1] = direction.y;
    lightDirection[2] = direction.z;
    lightIntensity = F32At(second + 36);
    if (globalLight) {
        if (GObject* obj = globalLight->GetObject(); obj && obj->GetType() == kObjLight)
            static_cast<GLight*>(obj)->intensity = lightIntensity;
        // Only the third row carries the direction and the other two stay identity, so this matrix
        // is in general no true rotation.
        Matrix34 m = IdentityMatrix34();
        m.R.m[6] = direction.x;
        m.R.m[7] = direction.y;
        m.R.m[8] = direction.z;
        globalLight->SetLocalMatrix(m);
    }

    std::vector<uint8_t> records(static_cast<size_t>(objectCount) * kObjectRecordSize);
    if (!ReadFileAt(file, size, kRecordsAt, records.data(), records.size())) return 0;
    std::vector<GNode*> nodes;
    nodes.reserve(static_cast<size_t>(objectCount) + static_cast<size_t>(helperCount));
    for (int32_t k = 0; k < objectCount; ++k) {
        const uint8_t* r = records.data() + static_cast<size_t>(k) * kObjectRecordSize;
        const char* fullName = NameAt(strings, ReadLE32(r + 52), path);
        // Records have a fixed size, so one without a usable name can be skipped and the next is
        // still found.
        if (!fullName) continue;
        const Matrix34 placement = MatrixAt(r);
        // Numbered copies share one prototype under the stripped name, while each node keeps its
        // full name.
        const std::string lookup = StripTrailingDigits(fullName);
        // Progress is reported only for a prototype that is not loaded yet, not for each further
        // copy of it. Of 11 objects, the one with k = 5 reports 0.6 + 0.3 * 5 / 10 = 0.75.
        if (progress) {
            const GLibraryEntry* entry = FindEntry(lookup.c_str());
            if (entry && !entry->prototype) {
                char text[1100];
                std::snprintf(text, sizeof text, "Loading object: %s ...", fullName);
                // A level of one object has nothing to divide by.
                const float fraction = objectCount > 1 ? 0.6f + 0.3f * static_cast<float>(k) / (objectCount - 1) : 0.6f;
                if (!Report(text, fraction)) {
                    DropNodes(nodes);
                    return 0;
                }
            }
        }
        GNode* node;
        if (GNode* prototype = FindPrototype(lookup.c_str())) {
            node = prototype->Clone();
            node->SetName(fullName);
            node->SetLocalMatrix(placement);
            AddObject(node, 1);
            // The file holds 32 bits, of which the low 16 are kept: 0xFFFFFFFF becomes -1.
            node->SetMaterialSet(static_cast<int16_t>(static_cast<int32_t>(ReadLE32(r + 56))));
            node->BindResources();
            // BuildHierarchy splits by world.t, so the world matrix has to be current before the
            // node joins the list.
            node->UpdateWorldMatrix(nullptr);
            if (node->radius > kBadRadius) {
                char text[1200];
                std::snprintf(text, sizeof text, "Object %s has bad scale its radius is equel to %f", fullName,
                              static_cast<double>(node->radius));
                sys::ShowMessageBox(nullptr, text, "Error", sys::kMbOk);
            }
        } else {
            LogWarning("Cannot load object %s", fullName);
            auto* missing = new GMissingObject(&context);
            missing->SetNameAndPlacement(fullName, placement);
            node = new GNode(&context);
            node->SetName(fullName);
            node->radius = 1.0f;
            Matrix34 m = IdentityMatrix34();
            m.t = placement.t;
            node->SetLocalMatrix(m);
            node->UpdateWorldMatrix(nullptr);
            node->SetObject(missing);
        }
        nodes.push_back(node);
    }

    GFileStream stream;
    stream.Attach(file);
    // Set directly after Attach, so that every return below, failures included, keeps the caller
    // from closing the file.
    fileTaken = true;
    if (!Report("Initializing helpers...", 0.92f)) {
        DropNodes(nodes);
        return 0;
    }
    // Indexed by the helper's number in the file, with null for a helper without an object, so
    // that parent numbers can be looked up directly.
    std::vector<GNode*> helpers(static_cast<size_t>(helperCount), nullptr);
    uint64_t at = helpersAt;
    for (int32_t h = 0; h < helperCount; ++h) {
        uint8_t r[kHelperRecordSize];
        GObject* object = nullptr;
        GNodeData* templates = nullptr;
        const char* helperName = nullptr;
        if (worldfile::ReadAt(stream, size, at, r, sizeof r)) {
            helperName = NameAt(strings, ReadLE32(r + 52), path);
            at += kHelperRecordSize;
        }
        // Where the next helper starts is known only after this one's chunks were read, so a bad
        // helper cannot be skipped and ends the load. The object and the templates may be partly
        // read by then and belong to no node yet, hence the deletes.
        if (!helperName || !ReadObjectChunks(stream, size, at, helperName, object, templates)) {
            LogWarning("%s: helper %d cannot be read", path, h);
            delete object;
            DeleteNodeDataChain(templates);
            DropNodes(nodes);
            return 0;
        }
        // No node will take the templates, so they are deleted here. The helper's slot stays null,
        // and children naming it go to the top.
        if (!object) {
            DeleteNodeDataChain(templates);
            continue;
        }
        Matrix34 m = MatrixAt(r);
        // Checkpoints of groups 4 to 6 keep only their position; rotation and scale from the file
        // are dropped.
        if (object->IsKindOf(kObjCheckpoint)) {
            const int32_t group = static_cast<GCheckpoint*>(object)->group;
            if (group >= 4 && group <= 6) {
                const GVector t = m.t;
                m = IdentityMatrix34();
                m.t = t;
            }
        }
        auto* node = new GNode(&context);
        while (templates) {
            // Read before AddData, which takes the record over and may change its link.
            GNodeData* next = templates->next;
            node->AddData(templates);
            templates = next;
        }
        node->SetObject(object);
        node->radius = 0.0f;
        node->SetName(helperName);
        node->local = m;
        node->world = m;
        // The world matrix was written directly, so its inverse has to be brought in line here.
        node->UpdateInverseWorld();
        const int32_t parent = static_cast<int32_t>(ReadLE32(r + 60));
        // Only an earlier helper can be a parent: helper 3 accepts 0 to 2. This rules out cycles.
        // A negative number means the top and gives no warning.
        GNode* parentNode = parent >= 0 && parent < h ? helpers[static_cast<size_t>(parent)] : nullptr;
        if (parent >= 0 && !parentNode)
            LogWarning("%s: helper %s names parent %d, which is no earlier helper with an object; placed at the top",
                       path, helperName, parent);
        node->SetMaterialSet(0);
        if (parentNode) {
            parentNode->AttachChild(node, 0);
            node->BindResources();
        } else {
            node->BindResources();
            // Only top nodes are listed. A child is reached through its parent, and listing it too
            // would group it a second time.
            nodes.push_back(node);
        }
        node->CreateLightChildren();
        helpers[static_cast<size_t>(h)] = node;
    }

    Report("Creating hierarchy", 0.94f);
    GListNode* list = MakeList(nodes);
    levelRoot = nullptr;
    if (list) {
        levelRoot = BuildHierarchy(16, list);
        levelRoot->UnshareStatefulObjects();
        PushRoot(levelRoot);
        if (context.registry) context.registry->Add(levelRoot);
        RegisterLights(levelRoot);
        if (!Report("Updating data", 0.96f)) return 0;
    }
    terrain->RefreshBounds();
    return 1;
}

// Each node goes in at the head, so A, B, C come out as C, B, A.
GWorld::GListNode* GWorld::MakeList(const std::vector<GNode*>& nodes)
{
    GListNode* list = nullptr;
    for (GNode* node : nodes) {
        GListNode* l = NewListNode(node);
        l->next = list;
        list = l;
    }
    return list;
}

// Uses up the list: each link is freed or handed on to a half. An empty list gives null, a single
// node comes back itself without a group, and anything else gets a new group node.
GNode* GWorld::BuildHierarchy(int depth, GListNode* list)
{
    if (!list) return nullptr;
    if (!list->next) {
        GNode* only = list->node;
        FreeListNode(list);
        return only;
    }
    auto* group = new GNode(&context);
    group->flags |= kNodeGroup;
    const bool two = !list->next->next;
    // The depth limit ends the recursion for nodes at the same position, which no split can
    // separate: three of them all go to above each time, until depth 0 puts them into one group.
    if (depth <= 0 || two) {
        while (list) {
            GListNode* next = list->next;
            group->AttachChild(list->node, 0);
            FreeListNode(list);
            list = next;
        }
        return group;
    }
    GVector lo = list->node->world.t, hi = lo;
    for (const GListNode* l = list; l; l = l->next) {
        const GVector p = l->node->world.t;
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    const float extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    // Picks the longest side of the box around the positions. On a tie x wins over y and y over z.
    int axis = extent[1] > extent[0] ? 1 : 0;
    if (extent[2] > extent[axis]) axis = 2;
    auto coordinate = [axis](const GVector& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    // The middle of the box, not the median: x positions 0, 2 and 10 split at 5 into {0, 2} and
    // {10}.
    const float split = (coordinate(lo) + coordinate(hi)) * 0.5f;
    GListNode* below = nullptr;
    GListNode* above = nullptr;
    while (list) {
        GListNode* next = list->next;
        // side refers to the chosen head, so the links are moved over without new ones being made.
        // A node exactly on the split goes above.
        GListNode*& side = coordinate(list->node->world.t) < split ? below : above;
        list->next = side;
        side = list;
        list = next;
    }
    if (GNode* a = BuildHierarchy(depth - 1, below)) group->AttachChild(a, 0);
    if (GNode* b = BuildHierarchy(depth - 1, above)) group->AttachChild(b, 0);
    return group;
}

// Gives every root a first light calculation, hidden ones included, using the first view only;
// without views this is skipped. Afterwards the library files are closed, while the libraries
// themselves stay in the list.
void GWorld::FinishLoading()
{
    if (!m_views.empty()) {
        if (context.rend) context.rend->ClearMatrixStack();
        GView* first = m_views.front().get();
        const int depthFlag =
            context.switches ? static_cast<int>(context.switches[kSwitchOptEnvAndMicro]) : 0;
        ForEach(rootList, [first, depthFlag](GNode* n) { n->CalcLights(first, 1, depthFlag); });
    }
    for (auto& library : libraries) {
        library->stream.Close();
        library->open = false;
    }
}
