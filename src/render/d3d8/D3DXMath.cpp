/*
 * Fills projection matrices for Direct3D, clearing each one first so that only the non-zero
 * entries need setting, and returns the pointer it was given.
 */
#include "render/d3d8/D3DXMath.h"

#include <cmath>
#include <cstring>

D3DMATRIX* D3DXMatrixPerspectiveFovRH(D3DMATRIX* out, float fovY, float aspect, float zNear,
                                      float zFar)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    std::memset(out, 0, sizeof *out);
    out->_11 = xScale;
    out->_22 = yScale;
    // With zNear 1 and zFar 2, _33 and _43 are both -2: z = -1 gives depth 0, z = -2 gives 2 / 2 =
    // 1.
    out->_33 = zFar / (zNear - zFar);
    out->_34 = -1.0f;
    out->_43 = zNear * zFar / (zNear - zFar);
    return out;
}

D3DMATRIX* D3DXMatrixOrthoOffCenterRH(D3DMATRIX* out, float left, float right, float bottom,
                                      float top, float zNear, float zFar)
{
    std::memset(out, 0, sizeof *out);
    out->_11 = 2.0f / (right - left);
    out->_22 = 2.0f / (top - bottom);
    out->_33 = 1.0f / (zNear - zFar);
    out->_41 = (left + right) / (left - right);
    out->_42 = (top + bottom) / (bottom - top);
    out->_43 = zNear / (zNear - zFar);
    out->_44 = 1.0f;
    return out;
}
