#pragma once
// What the Direct3D back end's own files share: the Direct3D headers, the records the public
// header keeps opaque, the immediate-mode vertex and small helpers.
#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <cstring>

#include "core/GAppBase.h"
#include "render/d3d8/GRendDX.h"

struct GRendDXRecords {
    D3DCAPS8 caps;
    D3DPRESENT_PARAMETERS present;
};

// The vertex of the dynamic buffer: position, colour, one coordinate pair.
struct GRendDXVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(GRendDXVertex) == 24, "the dynamic buffer's stride");

constexpr DWORD kDXVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr int kDXDynamicVertices = 16000;
constexpr int kDXDynamicIndices = 24000;

template <typename T>
void DXRelease(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

inline DWORD DXFloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A 0..1 level colour channel as a byte: x 255 + 0.5 truncated, limited to 0..255.
inline int DXLevelByte(float value)
{
    const float scaled = value * 255.0f + 0.5f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<int>(scaled);
}

inline D3DCOLOR DXLevelColour(const float rgb[3])
{
    return D3DCOLOR_ARGB(255, DXLevelByte(rgb[0]), DXLevelByte(rgb[1]), DXLevelByte(rgb[2]));
}

// An adapter entry: its identifier and ordinal; named "driver - description".
struct GRendDXAdapter : GRendAdapter {
    GRendDXAdapter(const char* name, const D3DADAPTER_IDENTIFIER8& id, UINT number)
        : GRendAdapter(name), identifier(id), ordinal(number)
    {
    }
    D3DADAPTER_IDENTIFIER8 identifier;
    UINT ordinal;
};

// A display-mode entry with the Direct3D mode it stands for (the desktop's for a window).
struct GRendDXDisplayMode : GRendDisplayMode {
    GRendDXDisplayMode(int w, int h, int bits, int refresh, int inWindow, const D3DDISPLAYMODE& m)
        : GRendDisplayMode(w, h, bits, refresh, inWindow), mode(m)
    {
    }
    D3DDISPLAYMODE mode;
};
