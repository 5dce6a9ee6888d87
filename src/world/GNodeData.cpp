/*
 * Implements how a node's data records are copied and how they give back what they hold in the
 * renderer, the shadow system and the light calculator. Those holdings are handles with -1 for
 * none, and a service that is absent is skipped. Shadow models are counted references, taken in
 * Setup or Clone and returned by the destructor.
 */
#include "world/GNodeData.h"

#include <cstring>

#include "core/GLog.h"
#include "render/GRend.h"
#include "world/GLightCalc.h"
#include "world/GShadow.h"
#include "world/GWorldContext.h"

GNodeData* GNodeData::Clone() const { return next ? next->Clone() : nullptr; }

void GMeshRenderData::Release(GWorldContext* app)
{
    if (colourBuffer != -1 && app && app->rend) app->rend->FreeVertexArray(&colourBuffer);
    // Resetting the handle makes a second call harmless.
    colourBuffer = -1;
}

GShadowCaster::GShadowCaster(GWorldContext* application) : app(application) {}

GShadowCaster::~GShadowCaster()
{
    if (modelId != -1 && app && app->shadow) app->shadow->Release(modelId);
}

void GShadowCaster::ResetProjection()
{
    // No real direction or position comes near 1e11, so the stored values cannot pass for those of
    // an earlier projection.
    for (int i = 0; i < 3; ++i) lastDirection[i] = lastPosition[i] = 1e11f;
    lastFrame = -10;
    reused = 0;
    lastFade = -1.0f;
}

int GShadowCaster::Setup(const uint8_t* key, const void* modelEntries)
{
    if (!key) return 0;
    // Assembled bytewise, so the key needs no alignment. Being unsigned, a negative level also
    // fails the range check below.
    const uint32_t level = key[36] | key[37] << 8 | key[38] << 16 | static_cast<uint32_t>(key[39]) << 24;
    if (level > 9) {
        LogWarning("Shadow model with subdivision level %u (0..9 allowed) ignored", level);
        return 0;
    }
    if (app && app->shadow) modelId = app->shadow->AddModel(key, modelEntries);
    freeHead = 0;
    const int n = static_cast<int>(level) + 1;
    // Level 0 gives 12 directions, level 3 gives 10 * 16 + 2 = 162 and level 9 gives 1002.
    entryCount = 10 * n * n + 2;
    entries.resize(entryCount);
    // The chain starts in index order: entry 0 leads to 1, and the last one holds -1.
    for (int i = 0; i < entryCount; ++i) entries[i] = {i, i + 1 < entryCount ? i + 1 : -1};
    ResetProjection();
    return 1;
}

GNodeData* GShadowCaster::Clone() const
{
    auto* copy = new GShadowCaster(app);
    copy->modelId = modelId;
    // The copy shares the model, so it needs its own reference for its destructor to return.
    if (modelId != -1 && app && app->shadow) app->shadow->AddRef(modelId);
    copy->freeHead = freeHead;
    copy->entries = entries;
    copy->entryCount = entryCount;
    std::memcpy(copy->lastDirection, lastDirection, sizeof lastDirection);
    std::memcpy(copy->lastPosition, lastPosition, sizeof lastPosition);
    copy->lastFade = -1.0f;
    return copy;
}

void GLightLink::Release(GWorldContext* app)
{
    if (index != -1 && app && app->lightCalc) app->lightCalc->RemoveLight(index);
    index = -1;
}

GNodeData* GPartTree::Clone() const
{
    auto* copy = new GPartTree;
    copy->nodeCount = nodeCount;
    // Keeping the original's matrix lets a copy placed elsewhere be recognised as moved from where
    // its boxes were built.
    copy->builtWorld = builtWorld;
    if (nodes && nodeCount > 0) {
        copy->nodes = std::make_unique<uint8_t[]>(static_cast<size_t>(nodeCount) * kPartNodeSize);
        std::memcpy(copy->nodes.get(), nodes.get(), static_cast<size_t>(nodeCount) * kPartNodeSize);
    }
    return copy;
}

GNodeData* GBodyParams::Clone() const
{
    auto* copy = new GBodyParams;
    copy->state = state;
    return copy;
}
