#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/GRendMaterial.h"

// A mesh material as the library record holds it and the renderer registers it: 152 bytes of
// four-byte fields, copied whole by GRend::RegisterMaterial, which reads the texture ids, the
// flags and the kind at fixed offsets. Records are read and written field by field
// (little-endian); the struct's own layout only serves the renderer's copy.
struct GMaterialDesc {
    static constexpr int kSize = 152;
    static constexpr int kNameSize = 32;

    float colours[4][3] = {{255.0f, 255.0f, 255.0f}, {50.0f, 50.0f, 50.0f}, {0.0f, 0.0f, 0.0f},
                           {1.0f, 1.0f, 1.0f}};
    char texture1[kNameSize] = {};
    char texture2[kNameSize] = {};
    int32_t textureId1 = 0;
    int32_t textureId2 = 0;
    float reals[4] = {1.0f, 0.0f, 0.1f, 1.0f};
    float detailScale = 30.0f;   // scale of the generated second coordinates; 0: planar detail
    int32_t materialFlags = 0;
    int32_t reserved = 0;
    int32_t kind = 3;            // GRendMaterialKind; 3 plain textured

    // The record's bytes into the fields, and back.
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
    // A texture name as text: at most 32 characters, the record need not end it with a zero.
    static std::string Name(const char (&field)[kNameSize]);
    static void SetName(char (&field)[kNameSize], const std::string& text);

    // Kinds that draw two textures, kinds whose coordinates are generated per node, and the
    // truck damage kinds whose alpha follows the body's damage.
    static bool IsTwoTextureKind(int kind);
    static bool NeedsNodeCoords(int kind);
    static bool IsDamageKind(int kind) { return kind >= 27 && kind <= 30; }
    // Flags bits 8..9 equal to 1: the second coordinate set is generated at load.
    bool RequestsGeneratedUV() const { return ((materialFlags >> 8) & 3) == 1; }
};

static_assert(sizeof(GMaterialDesc) == GMaterialDesc::kSize);
static_assert(offsetof(GMaterialDesc, textureId1) == kRendMaterialTextureOffset);
static_assert(offsetof(GMaterialDesc, textureId2) == kRendMaterialSubKeyOffset);
static_assert(offsetof(GMaterialDesc, materialFlags) == kRendMaterialIdOffset);
static_assert(offsetof(GMaterialDesc, kind) == kRendMaterialKindOffset);
