#include "world/GNode.h"

#include <cctype>
#include <cmath>

void GNode::SetLocalMatrix(const Matrix34& m)
{
    const float* a = &local.R.m[0];
    const float* b = &m.R.m[0];
    bool same = true;
    for (int i = 0; i < 9 && same; ++i) same = std::fabs(a[i] - b[i]) <= 0.001f;
    same = same && std::fabs(local.t.x - m.t.x) <= 0.001f && std::fabs(local.t.y - m.t.y) <= 0.001f &&
           std::fabs(local.t.z - m.t.z) <= 0.001f;
    if (!same) local = m;
}

GNode* GNode::FindByName(const char* wanted)
{
    if (!wanted) return nullptr;
    size_t i = 0;
    for (; wanted[i] && i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(wanted[i])) != std::tolower(static_cast<unsigned char>(name[i]))) break;
    if (wanted[i] == '\0' && i == name.size()) return this;
    for (auto& c : children)
        if (GNode* found = c->FindByName(wanted)) return found;
    return nullptr;
}

void GNode::SetFade(float factor)
{
    fade = factor;
    for (auto& c : children) c->SetFade(factor);
}

void GNode::SetViewIndex(int index)
{
    viewIndex = index;
    for (auto& c : children) c->SetViewIndex(index);
}

void GNode::SetVisible(int flag)
{
    visible = flag;
    for (auto& c : children) c->SetVisible(flag);
}
