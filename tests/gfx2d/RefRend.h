#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/GMath.h"
#include "gfx2d/GSurface.h"
#include "render/GRend2D.h"

// A 32-bit surface over `pixels` of w x h, clipped to the whole of it.
inline GSurface Surface32(uint8_t* pixels, int w, int h)
{
    GSurface s;
    s.pixels = pixels;
    s.width = w;
    s.height = h;
    s.depth = 32;
    s.pitch = w * 4;
    s.clip = {0, 0, w, h};
    return s;
}

// A small reference rasteriser behind the 2D renderer interface: textured and filled convex
// polygons and lines into a 32-bit memory image (blue, green, red, fourth byte), with the world
// matrix applied. A pixel belongs to a polygon when its centre lies inside (top-left rule);
// textures are sampled at the pixel centre, nearest texel; colours blend straight by their
// alpha. Lines light every pixel from one rounded end point to the other. It also records what
// the GraphicServer asked of it.
class RefRend : public GRend2D {
public:
    RefRend(int width, int height, int maxTexture = 64)
        : width(width), height(height), pixels(static_cast<size_t>(width) * height * 4, 0), m_maxTexture(maxTexture)
    {
        world.Zero();
        world.m[0] = world.m[5] = world.m[10] = world.m[15] = 1.0f;
    }

    struct Texture {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };
    struct Call {
        std::string what;
        std::vector<float> xy;    // positions as given (before the world matrix)
        uint32_t colour = 0;
        int value = 0;            // texture, alpha mode or batch size
        int nearest = 0;          // textured: drawn while the nearest texel was asked for
    };

    // A surface over the image, for comparing with software drawing.
    GSurface Surface() { return Surface32(pixels.data(), width, height); }

    int CreateTextureFromImage(uint8_t* data, int w, int h, int mipmaps, int pixelType) override
    {
        Texture t{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
        textures[++m_lastTexture] = std::move(t);
        return m_lastTexture;
    }
    void DeleteTexture(int texture) override { textures.erase(texture); }
    int GetMaxTextureSize() override { return m_maxTexture; }
    void SetTriangleBatchSize(int triangles) override { calls.push_back({"batch", {}, 0, triangles}); }
    void Flush2D() override { calls.push_back({"flush", {}, 0, 0}); }
    int SetBlend2D(int on) override
    {
        calls.push_back({"blend", {}, 0, on});
        const int before = blend;
        blend = on;
        return before;
    }
    // Kept as state, not as a call: the reference samples the nearest texel either way.
    int SetNearest2D(int on) override
    {
        const int before = nearest;
        nearest = on;
        return before;
    }
    int SetColour(uint32_t c) override
    {
        colour = c;
        calls.push_back({"colour", {}, c, 0});
        return 1;
    }
    void SetWorldMatrix(const Matrix44& m) override
    {
        world = m;
        calls.push_back({"world", {}, 0, 0});
    }

    void DrawTriangles2D(int texture, int count, const float* xy, const float* uv) override
    {
        calls.push_back({"textured", std::vector<float>(xy, xy + 2 * count), colour, texture, nearest});
        auto found = textures.find(texture);
        if (found == textures.end() || count < 3) return;
        const Texture& t = found->second;
        std::vector<float> p = Transformed(count, xy);
        // uv is an affine function of the position over a clipped quad: take it from the first
        // triangle that is not degenerate.
        float m[6];
        if (!AffineMap(count, p.data(), uv, m)) return;
        Raster(count, p.data(), [&](int x, int y, float cx, float cy, uint8_t* d) {
            const float u = m[0] * cx + m[1] * cy + m[2], v = m[3] * cx + m[4] * cy + m[5];
            const int tx = std::clamp(static_cast<int>(std::floor(u * t.width)), 0, t.width - 1);
            const int ty = std::clamp(static_cast<int>(std::floor(v * t.height)), 0, t.height - 1);
            const uint8_t* s = &t.pixels[(static_cast<size_t>(ty) * t.width + tx) * 4];
            const float mod[4] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                                  ((colour >> 16) & 0xFF) / 255.0f, (colour >> 24) / 255.0f};
            Blend(d, s[0] * mod[0], s[1] * mod[1], s[2] * mod[2], blend ? s[3] * mod[3] / 255.0f : 1.0f);
        });
    }

    int FillPolygon2D(int count, int alphaMode, const float* xy, const uint32_t* colours) override
    {
        calls.push_back({"fill", std::vector<float>(xy, xy + 2 * count), colours ? colours[0] : 0, alphaMode});
        if (count < 3 || !colours) return 0;
        std::vector<float> p = Transformed(count, xy);
        if (alphaMode == 3) {
            Raster(count, p.data(), [&](int, int, float cx, float cy, uint8_t* d) {
                float c[4];
                FanInterpolate(count, p.data(), colours, cx, cy, c);
                Blend(d, c[0], c[1], c[2], c[3] / 255.0f);
            });
        } else {
            const uint32_t c = colours[0];
            const float a = static_cast<float>((c >> 24) >> alphaMode) / 255.0f;
            Raster(count, p.data(), [&](int, int, float, float, uint8_t* d) {
                Blend(d, static_cast<float>(c & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                      static_cast<float>((c >> 16) & 0xFF), a);
            });
        }
        return 1;
    }

    int DrawLine2D(float x0, float y0, float x1, float y1, uint32_t rgb) override
    {
        calls.push_back({"line", {x0, y0, x1, y1}, rgb, 0});
        const float in[4] = {x0, y0, x1, y1};
        std::vector<float> p = Transformed(2, in);
        int ax = static_cast<int>(std::lround(p[0])), ay = static_cast<int>(std::lround(p[1]));
        const int bx = static_cast<int>(std::lround(p[2])), by = static_cast<int>(std::lround(p[3]));
        const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
        const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            if (ax >= 0 && ay >= 0 && ax < width && ay < height) {
                uint8_t* d = &pixels[(static_cast<size_t>(ay) * width + ax) * 4];
                d[0] = static_cast<uint8_t>(rgb);
                d[1] = static_cast<uint8_t>(rgb >> 8);
                d[2] = static_cast<uint8_t>(rgb >> 16);
            }
            if (ax == bx && ay == by) break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                ax += sx;
            }
            if (e2 <= dx) {
                err += dx;
                ay += sy;
            }
        }
        return 1;
    }

    int Count(const std::string& what) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == what; }));
    }

    int width, height;
    std::vector<uint8_t> pixels;
    std::map<int, Texture> textures;
    std::vector<Call> calls;
    Matrix44 world;
    uint32_t colour = 0xFFFFFFFF;
    int blend = 1;   // textured drawing blends by the texels' alpha, else it replaces
    int nearest = 0;

private:
    std::vector<float> Transformed(int count, const float* xy) const
    {
        std::vector<float> p(2 * static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const float x = xy[2 * i], y = xy[2 * i + 1];
            p[2 * i] = world.m[0] * x + world.m[1] * y + world.m[3];
            p[2 * i + 1] = world.m[4] * x + world.m[5] * y + world.m[7];
        }
        return p;
    }

    static double Cross(const float* a, const float* b, double x, double y)
    {
        return (static_cast<double>(b[0]) - a[0]) * (y - a[1]) - (static_cast<double>(b[1]) - a[1]) * (x - a[0]);
    }

    // Visits the pixels whose centres lie inside the convex polygon.
    template <class F>
    void Raster(int count, const float* p, F&& f)
    {
        double area = 0;
        for (int i = 0; i < count; ++i) {
            const float* a = p + 2 * i;
            const float* b = p + 2 * ((i + 1) % count);
            area += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
        }
        if (area == 0) return;
        const double sign = area > 0 ? 1 : -1;
        float lo[2] = {p[0], p[1]}, hi[2] = {p[0], p[1]};
        for (int i = 1; i < count; ++i)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], p[2 * i + k]);
                hi[k] = std::max(hi[k], p[2 * i + k]);
            }
        const int x0 = std::max(0, static_cast<int>(std::floor(lo[0]))), x1 = std::min(width, static_cast<int>(std::ceil(hi[0])) + 1);
        const int y0 = std::max(0, static_cast<int>(std::floor(lo[1]))), y1 = std::min(height, static_cast<int>(std::ceil(hi[1])) + 1);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                bool inside = true;
                for (int i = 0; i < count && inside; ++i) {
                    const float* a = p + 2 * i;
                    const float* b = p + 2 * ((i + 1) % count);
                    const double e = sign * Cross(a, b, cx, cy);
                    // Top-left rule: a centre on an edge belongs to the polygon on one side only.
                    const double ex = sign * (static_cast<double>(b[0]) - a[0]);
                    const double ey = sign * (static_cast<double>(b[1]) - a[1]);
                    const bool topLeft = (ey == 0 && ex < 0) || ey > 0;
                    inside = e > 0 || (e == 0 && topLeft);
                }
                if (inside)
                    f(x, y, static_cast<float>(cx), static_cast<float>(cy), &pixels[(static_cast<size_t>(y) * width + x) * 4]);
            }
        }
    }


    // Calls f(k, a, b, c, twice the area) for the fan triangles (first vertex, k, k + 1) that are
    // not degenerate, until f returns true; whether it did.
    template <class F>
    static bool EachFanTriangle(int count, const float* p, F&& f)
    {
        for (int k = 1; k + 1 < count; ++k) {
            const float* a = p;
            const float* b = p + 2 * k;
            const float* c = p + 2 * (k + 1);
            const double det = (static_cast<double>(b[0]) - a[0]) * (c[1] - a[1]) -
                               (static_cast<double>(c[0]) - a[0]) * (b[1] - a[1]);
            if (std::fabs(det) >= 1e-9 && f(k, a, b, c, det)) return true;
        }
        return false;
    }

    static bool AffineMap(int count, const float* p, const float* uv, float* m)
    {
        return EachFanTriangle(count, p, [&](int k, const float* a, const float* b, const float* c, double det) {
            for (int ch = 0; ch < 2; ++ch) {
                const double va = uv[ch], vb = uv[2 * k + ch], vc = uv[2 * (k + 1) + ch];
                const double gx = ((vb - va) * (c[1] - a[1]) - (vc - va) * (b[1] - a[1])) / det;
                const double gy = ((vc - va) * (b[0] - a[0]) - (vb - va) * (c[0] - a[0])) / det;
                m[3 * ch] = static_cast<float>(gx);
                m[3 * ch + 1] = static_cast<float>(gy);
                m[3 * ch + 2] = static_cast<float>(va - gx * a[0] - gy * a[1]);
            }
            return true;
        });
    }

    // The colour at a point, interpolated over the fan triangle (first vertex, k, k + 1) that
    // holds it, as a renderer draws a fan.
    static void FanInterpolate(int count, const float* p, const uint32_t* colours, float x, float y, float* out)
    {
        const bool found = EachFanTriangle(count, p, [&](int k, const float* a, const float* b, const float* c, double det) {
            const double wb = ((x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1])) / det;
            const double wc = ((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / det;
            const double wa = 1 - wb - wc;
            if (wb < -1e-6 || wc < -1e-6 || wa < -1e-6) return false;
            for (int ch = 0; ch < 4; ++ch) {
                const auto at = [&](int v) { return static_cast<double>((colours[v] >> (8 * ch)) & 0xFF); };
                out[ch] = static_cast<float>(wa * at(0) + wb * at(k) + wc * at(k + 1));
            }
            return true;
        });
        if (!found)
            for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<float>((colours[0] >> (8 * ch)) & 0xFF);
    }

    static void Blend(uint8_t* d, float b, float g, float r, float a)
    {
        a = std::clamp(a, 0.0f, 1.0f);
        const float s[3] = {b, g, r};
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(std::clamp(std::lround(s[k] * a + d[k] * (1.0f - a)), 0L, 255L));
    }

    int m_maxTexture;
    int m_lastTexture = 0;
};
