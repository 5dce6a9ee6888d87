#pragma once
#include <vector>

#include "world/GNode.h"

// A node that shows exactly one of several alternative subtrees, its levels: the finest near the
// camera, coarser ones farther away, the coarsest fading out over 100 units beyond its range and
// nothing beyond that. Level nodes hang below it through their parent pointer but are not in its
// child list: child iteration yields the own children, then the current level node's children,
// and every walk visits the level nodes explicitly.
class GLodNode : public GNode {
public:
    struct Level {
        GNode* node = nullptr;
        float minimum = 0.0f;  // stored, cloned and merged; the choice reads only the maximum
        float maximum = 0.0f;
    };

    explicit GLodNode(GWorldContext* application = nullptr);
    ~GLodNode() override;

    static constexpr int kNodeType = 2;
    int GetNodeType() const override { return kNodeType; }
    GObject* GetObject() const override;
    GObject* GetCoarseObject() const override;
    GObject* GetFineObject() const override;
    GNode* FirstChild() const override;
    GNode* NextChild(GNode* child) const override;
    void MakeObjectUnique(int recurse) override;
    GNode* Clone() const override;
    void CloneInto(GNode* target) const override;
    void ClearData() override;
    void CalcLights(GView* view, int inside, int depthFlag) override;
    void ApplyAmbient() override;
    int Draw(GView* view, int inside) override;
    void Animate(GView* view, int inside) override;
    void BindResources() override;
    void UnshareStatefulObjects() override;
    void PlaceObjects(const Matrix34* parentWorld, GObject* parentOccluder) override;
    int TestSegment(GSegment& query) override;
    void CollideMesh(GColRigidBody& a, GColRigidBody& b) override;
    void CollideWithQuery(GCollisionQuery& query) override;
    void CollideWithWorld(GColRigidBody& record) override;
    void CollideWithNode(GColRigidBody& record, GColRigidBody& arg, GNode* other) override;
    void UpdateWorldMatrix(const Matrix34* parentWorld) override;
    void MergeFrom(GNode* other) override;
    GNode* FindByName(const char* wanted) override;
    Box3 CalcBounds(Box3& out) override;
    void SetMaterialSet(int16_t number) override;
    int UpdateSubtreeFlags() override;
    void SetVisible(int visible) override;
    int ReceiveShadow(const GShadowVolume& volume, const GVector* corners, int inside) override;
    void SetFade(float factor) override;
    void UpdateBoundsTree() override;
    void UpdateWorldBox() override;
    void EnableBoxTest() override;
    void DisableBoxTest() override;
    int GatherLitMeshes(GLightEntry& entry, int inside) override;
    void RefreshRenderSettings() override;
    void ReleaseDeviceResources() override;
    // External choice: the children (and, without kNodeExternalLod, the level nodes) are told;
    // with kNodeExternalLod the value picks the level against the maxima.
    void SetLodValue(float value) override;
    int UpdateCollidable() override;
    void ApplyCollisionFlags() override;

    // Entry i of the table; the node's parent becomes this node (not linked as a child).
    void SetLevel(int i, GNode* node, float minimum, float maximum);
    // The table holds n levels and the terminating entry; new entries are empty.
    void SetLevelCount(int n);
    int LevelCount() const { return levels.empty() ? 0 : static_cast<int>(levels.size()) - 1; }
    const Level& LevelAt(int i) const { return levels[i]; }
    // Distance choice for the view's camera (the visibility walk asks for every visible node).
    void ChooseLevel(GView* view) override;
    GNode* CurrentLevelNode() const override;

    uint8_t currentLevel = 0;

private:
    template <typename Fn>
    void ForEachLevel(Fn fn) const
    {
        for (const Level& l : levels)
            if (l.node) fn(l.node);
    }
    void DeleteLevels();

    // 0 while the own children are iterated, 1 once iteration reached the current level's.
    mutable int8_t inLevelChildren = 0;
    std::vector<Level> levels;  // LevelCount() levels and the terminating entry
};
