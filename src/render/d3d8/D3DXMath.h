#pragma once
#include <d3d8.h>

// The two projection builders of the D3DX 8 utility library that the back end needs, written
// here so that no D3DX library is required. Right-handed, depth 0 at the near plane and 1 at the
// far plane, matrices for row vectors as Direct3D uses them.

// fovY: vertical field of view in radians; aspect: width / height.
D3DMATRIX* D3DXMatrixPerspectiveFovRH(D3DMATRIX* out, float fovY, float aspect, float zNear,
                                      float zFar);
D3DMATRIX* D3DXMatrixOrthoOffCenterRH(D3DMATRIX* out, float left, float right, float bottom,
                                      float top, float zNear, float zFar);
