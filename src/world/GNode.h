#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/GMath.h"
#include "core/GPtrArray.h"
#include "world/GObject.h"

class GView;
class GNodeData;
class CControl;
struct GWorldContext;
struct GSegment;
struct GCollisionQuery;
struct GColRigidBody;
struct GShadowVolume;
struct GLightEntry;

// Bits of GNode::flags.
enum GNodeFlag : uint32_t {
    kNodeVisibility = 0x3,             // last visibility result: 0 inside, 1 partly, 2 outside
    kNodeBeyond20 = 0x4,               // object beyond 20 units of view depth
    kNodeBeyond100 = 0x8,              // ... beyond 100
    kNodeSeen = 0x10,                  // visible in this frame
    kNodeFrameBits = 0xFF,             // per-frame state, cleared by the drawing walks
    kNodeWorldChanged = 0x100,
    kNodeHidden = 0x200,
    kNodeDisabled = 0x400,
    kNodeShadowCaster = 0x800,         // carries a kind-2 data record
    kNodeSubtreeWorks = 0x1000,        // the subtree holds objects that work every frame
    kNodeWorks = 0x2000,               // this node's object works every frame
    kNodeLight = 0x4000,
    kNodeBoxValid = 0x8000,
    kNodePhysics = 0x10000,            // cloning it creates a rigid body
    kNodeCollisionFromFile = 0x20000,
    kNodeGroup = 0x40000,
    kNodeTranslucent = 0x80000,
    kNodeLod = 0x200000,
    kNodeOverlay = 0x400000,
    kNodeFaceCamera = 0x800000,
    kNodeTurnVertical = 0x1000000,
    kNodeNoDistanceFade = 0x2000000,
    kNodeExternalLod = 0x4000000,
    kNodeInvisible = 0x8000000,
    kNodeCollidable = 0x10000000,
    kNodeSubtreeCollidable = 0x20000000,
    kNodeInverseValid = 0x40000000,
};

// The element of every scene tree: a transform in a parent/child hierarchy carrying at most one
// shared object, a chain of per-node data records, bounds, a name and optionally a simulation
// controller that follows its matrix. Every recursive walk is a virtual operation, so the
// level-of-detail node can take part in it; walks reach children only through FirstChild and
// NextChild.
class GNode {
public:
    explicit GNode(GWorldContext* application = nullptr);
    GNode(const GNode&) = delete;
    GNode& operator=(const GNode&) = delete;

    // ---- virtual operations, in slot order ----
    virtual ~GNode();
    virtual int GetNodeType() const { return 1; }
    virtual GObject* GetObject() const { return object; }
    virtual GObject* GetCoarseObject() const { return object; }
    virtual GObject* GetFineObject() const { return object; }
    virtual void SetObject(GObject* obj);
    virtual GNode* FirstChild() const { return firstChild; }
    virtual GNode* NextChild(GNode* child) const { return child ? child->nextSibling : nullptr; }
    virtual void MakeObjectUnique(int recurse);
    virtual GNode* Clone() const;
    virtual void CloneInto(GNode* target) const;
    virtual void ClearData();
    virtual GNodeData* AddData(GNodeData* record);
    virtual GNodeData* FindData(int kind) const;
    virtual void RemoveDataOfKind(int kind);
    virtual void RemoveData(GNodeData* record);
    virtual void CalcLights(GView* view, int inside, int depthFlag);
    virtual void ApplyAmbient();
    virtual int Draw(GView* view, int inside);
    virtual void Animate(GView* view, int inside);
    virtual void BindResources();
    virtual void UnshareStatefulObjects();
    virtual void PlaceObjects(const Matrix34* parentWorld, GObject* parentOccluder);
    virtual int TestSegment(GSegment& query);
    virtual void CollideMesh(GColRigidBody& a, GColRigidBody& b);
    virtual void CollideWithQuery(GCollisionQuery& query);
    virtual void CollideWithWorld(GColRigidBody& record);
    virtual void CollideWithNode(GColRigidBody& record, GColRigidBody& arg, GNode* other);
    virtual void UpdateWorldMatrix(const Matrix34* parentWorld);
    virtual void MergeFrom(GNode* other);
    virtual GNode* FindByName(const char* wanted);
    virtual Box3 CalcBounds(Box3& out);
    virtual void UpdateInverseWorld();
    virtual void SetMaterialSet(int16_t number);
    virtual int UpdateSubtreeFlags();
    virtual void SetVisible(int visible);
    virtual int ReceiveShadow(const GShadowVolume& volume, const GVector* corners, int inside);
    virtual void SetFade(float factor);
    virtual void CollectByName(const char* pattern, GPtrArray<GNode>& found);
    virtual void RefreshBounds();
    virtual void UpdateBoundsTree();
    virtual void UpdateWorldBox();
    virtual void EnableBoxTest();
    virtual void DisableBoxTest();
    virtual int GatherLitMeshes(GLightEntry& entry, int inside);
    virtual void RefreshRenderSettings();
    virtual void ReleaseDeviceResources();
    virtual void SetLodValue(float value);
    virtual int UpdateCollidable();
    virtual void ApplyCollisionFlags();
    // Level-of-detail nodes: the distance choice for the view's camera, and the level node
    // shown (walked by the visibility walk beside the children). A plain node has none.
    virtual void ChooseLevel(GView*) {}
    virtual GNode* CurrentLevelNode() const { return nullptr; }

    // ---- tree and transform ----
    GNode* Root();
    int UpdateRootFlags() { return Root()->UpdateSubtreeFlags(); }
    Matrix34* LocalMatrix() { return &local; }
    // Ignored when all 12 values are within 0.001 of the current ones; otherwise updates the
    // world matrices of the subtree and hands the matrix to the controller.
    void SetLocalMatrix(const Matrix34& m);
    // Appends the child; with keepWorld a detached child keeps its world placement. Returns the
    // root's UpdateSubtreeFlags.
    int AttachChild(GNode* child, int keepWorld);
    // 0 for a root (nothing changes), else 1.
    int Detach(int keepWorld);
    // The node and its controller point at each other: a control set here drives this node, and
    // the one it replaces (or a null) lets go of it.
    void SetController(CControl* control);
    void SetName(const char* text);
    const char* Name() const { return name ? name->c_str() : nullptr; }
    GNode* Parent() const { return parent; }
    GNode* NextSibling() const { return nextSibling; }
    GNodeData* DataChain() const { return data; }

    // Visibility walk of the node and, where needed, its subtree; nonzero when something may be
    // visible. planeMask: one bit per frustum plane still to test (bits 0..5), occluder plane
    // bits above.
    int Cull(GView* view, uint32_t planeMask);
    // Culls a root and appends it to the array (room for `capacity`) when something is visible.
    void AddIfVisible(GView* view, GNode** array, int& count, int capacity = 2000);
    // Debug drawing walk (the DUMMIES switch).
    void DrawHelpers(GView* view, int arg, int inside);
    // Gives every lamp and beam light of the tree a child carrying its light source.
    void CreateLightChildren();

    uint32_t VisibilityResult() const { return flags & kNodeVisibility; }
    GVector WorldPosition() const { return world.t; }

    GWorldContext* app;
    uint32_t flags = 0;
    GNode* firstChild = nullptr;
    GNode* nextSibling = nullptr;
    GObject* object = nullptr;
    GNodeData* data = nullptr;
    float radius = 0.0f;
    Matrix34 local;
    Matrix34 world;
    Matrix34 inverseWorld;      // with worldDeterminant, current only after UpdateInverseWorld
    GVector boxCentre{0, 0, 0};
    GVector boxHalf{0, 0, 0};
    CControl* controller = nullptr;
    int32_t registryIndex = -1;
    int16_t materialSet = 0;
    uint16_t matrixIndex = 0;
    float lightScale = 1.0f;
    float fade = 1.0f;
    float opacity = 1.0f;
    uint32_t recordValue = 0;
    float worldDeterminant = 1.0f;
    GNode* parent = nullptr;
    std::optional<std::string> name;
    GNode* cloneSource = nullptr;

protected:
    bool DrawAll() const;
    // Appends a child without the world and flag updates (the callers do them).
    void LinkChild(GNode* child);
    // Stores the world matrix from the parent's (or local alone), its inverse and the changed bit;
    // the children are left to the caller.
    void ComputeWorld(const Matrix34* parentWorld);
    // Shadow reception once the node passed its pre-tests: the object, then the children.
    int ReceiveShadowBelow(const GShadowVolume& volume, const GVector* corners, int in);
    // The node's world placement from a parent matrix (or local alone), not stored.
    Matrix34 Placement(const Matrix34* parentWorld) const;
};

// The identity transform.
Matrix34 IdentityMatrix34();
