/*
 * Stores trees of keyframes in a binary format, reads them back and samples them at a given time.
 * Set-level reading and writing handle the header, animations and tracks, then hand each track's
 * tree to the recursive ReadKeys and WriteKeys, which must agree on field order. One Reader serves
 * a whole load, so its count of remaining bytes limits every nested read. Evaluate combines the
 * three samplers into a matrix; they share the same bracketing search and fraction.
 */
#include "world/GAnimSet.h"

#include <cmath>
#include <cstring>

#include "core/GFile.h"
#include "core/GLog.h"
#include "sys/SysFile.h"

namespace {

// Index of the lower key of the pair bracketing t, or -1 when t is after the last key (the last
// key is then the answer). Keys are in increasing time order; n >= 2.
template <typename Key>
int FindPair(const std::vector<Key>& keys, float t)
{
    // Binary search in which hi moves only to a key at or after t. With keys at 0, 1, 2 and t =
    // 1.5, mid 1 raises lo to 1 and mid 2 lowers hi to 2, so the answer is 1. With t = 3, hi stays
    // at 3 and the answer is -1. Key 0 is not compared, so a t before it also yields 0.
    const int n = static_cast<int>(keys.size());
    int lo = 0, hi = n;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (keys[mid].time < t)
            lo = mid;
        else
            hi = mid;
    }
    return hi == n ? -1 : lo;
}

template <typename Key>
float Fraction(const Key& a, const Key& b, float t)
{
    const float span = b.time - a.time;
    // Two keys at one time: the later one holds (no division by zero).
    return span != 0.0f ? (t - a.time) / span : 1.0f;
}

// Reads with a budget: every read must deliver all its bytes, and counts are checked against
// the bytes left before anything is allocated.
class Reader {
public:
    explicit Reader(FILE* f) : m_file(f)
    {
        // The budget runs from the current position to the end of the file, and the position is
        // put back afterwards. If the size cannot be measured, m_left stays 0 and every read of
        // one byte or more fails.
        const long here = std::ftell(f);
        if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
            const long end = std::ftell(f);
            std::fseek(f, here, SEEK_SET);
            if (end >= here) m_left = static_cast<uint64_t>(end - here);
        }
    }
    bool Bytes(void* out, size_t n)
    {
        if (n > m_left || std::fread(out, 1, n, m_file) != n) return false;
        m_left -= n;
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // Assembles the value from little-endian bytes, so the file reads the same whatever the
        // byte order of the host. Writer::U32 is the counterpart.
        v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    bool Flag(uint8_t& v) { return Bytes(&v, 1); }
    // A length-prefixed name of 1..31 characters.
    bool Name(char (&out)[kAnimNameMax + 1], const char* what)
    {
        uint32_t len = 0;
        if (!U32(len)) return false;
        if (len == 0 || len > kAnimNameMax) {
            LogWarning("Animation file: %s name of length %u (1..%d allowed)", what, len, kAnimNameMax);
            return false;
        }
        // Clearing all 32 bytes first leaves a terminator after the name, because len is at most
        // 31.
        std::memset(out, 0, sizeof out);
        if (!Bytes(out, len)) return false;
        // A name is its characters: a zero inside would shorten it, and the set would no longer
        // write back what it read.
        if (std::memchr(out, 0, len)) {
            LogWarning("Animation file: %s name of length %u holds a zero byte", what, len);
            return false;
        }
        return true;
    }
    template <typename Key>
    bool Keys(std::vector<Key>& keys)
    {
        uint32_t count = 0;
        if (!U32(count)) return false;
        // The product is taken in 64 bits: 268435456 keys of 16 bytes would come out as 0 in 32
        // bits and pass the check.
        if (static_cast<uint64_t>(count) * sizeof(Key) > m_left) {
            LogWarning("Animation file: %u keys do not fit in the %llu bytes left", count,
                       static_cast<unsigned long long>(m_left));
            return false;
        }
        keys.resize(count);
        for (Key& k : keys) {
            // A key is read as 32-bit words and copied bit for bit into its floats. This relies on
            // key types made up of four-byte fields without padding.
            uint32_t raw[sizeof(Key) / 4];
            for (uint32_t& r : raw)
                if (!U32(r)) return false;
            std::memcpy(&k, raw, sizeof(Key));
        }
        return true;
    }

private:
    FILE* m_file;
    uint64_t m_left = 0;
};

class Writer {
public:
    explicit Writer(FILE* f) : m_file(f) {}
    bool Bytes(const void* p, size_t n) { return std::fwrite(p, 1, n, m_file) == n; }
    bool U32(uint32_t v)
    {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        return Bytes(b, 4);
    }
    bool Flag(bool set)
    {
        const uint8_t b = set ? 1 : 0;
        return Bytes(&b, 1);
    }
    // A name of length 0 cannot be written.
    bool Name(const char* name)
    {
        // The scan stops after 32 bytes, so a buffer without a terminator yields 32 and is refused
        // instead of being read past its end.
        const size_t len = strnlen(name, kAnimNameMax + 1);
        return len >= 1 && len <= kAnimNameMax && U32(static_cast<uint32_t>(len)) && Bytes(name, len);
    }
    template <typename Key>
    bool Keys(const std::vector<Key>& keys)
    {
        if (!U32(static_cast<uint32_t>(keys.size()))) return false;
        for (const Key& k : keys) {
            uint32_t raw[sizeof(Key) / 4];
            // Copying to integers keeps the exact bits of each float, so values survive a save and
            // load unchanged.
            std::memcpy(raw, &k, sizeof(Key));
            for (uint32_t r : raw)
                if (!U32(r)) return false;
        }
        return true;
    }

private:
    FILE* m_file;
};

// Siblings are walked in loops and only children recurse, so a long chain of siblings costs no
// stack and the depth of children is what the read limits.
bool WriteKeys(Writer& w, const GAnimKeys* keys)
{
    // Each key set is written as its data, a child flag, the child's subtree, then a sibling flag.
    // A with child B and sibling C becomes A 1 B 0 0 1 C 0 0. ReadKeys depends on this order.
    for (; keys; keys = keys->nextSibling) {
        if (!w.Name(keys->name) || !w.Keys(keys->position) || !w.Keys(keys->scale) ||
            !w.Keys(keys->rotation) || !w.Keys(keys->fourth))
            return false;
        if (!w.Flag(keys->firstChild != nullptr)) return false;
        if (keys->firstChild && !WriteKeys(w, keys->firstChild)) return false;
        if (!w.Flag(keys->nextSibling != nullptr)) return false;
    }
    return true;
}

// Reads the key set into `first` and its following siblings; what was read stays linked even
// when the read fails.
bool ReadKeys(Reader& r, GAnimKeys* first, int depth)
{
    // The root level is depth 1, so 256 levels load and the 257th fails. Siblings share their
    // depth and do not count towards the limit.
    if (depth > GAnimKeys::kMaxDepth) {
        LogWarning("Animation file: key tree deeper than %d levels", GAnimKeys::kMaxDepth);
        return false;
    }
    for (GAnimKeys* keys = first; keys;) {
        if (!r.Name(keys->name, "key set") || !r.Keys(keys->position) || !r.Keys(keys->scale) ||
            !r.Keys(keys->rotation) || !r.Keys(keys->fourth))
            return false;
        uint8_t flag = 0;
        if (!r.Flag(flag)) return false;
        // Only the value 1 announces a child; any other byte counts as none. The sibling flag
        // below is treated the same way.
        if (flag == 1) {
            // The new key set is linked before it is filled, so the owner's destructor frees it
            // even if the read stops halfway.
            keys->firstChild = new GAnimKeys;
            if (!ReadKeys(r, keys->firstChild, depth + 1)) return false;
        }
        if (!r.Flag(flag)) return false;
        if (flag == 1) {
            keys->nextSibling = new GAnimKeys;
            keys = keys->nextSibling;
        } else {
            keys = nullptr;
        }
    }
    return true;
}

}  // namespace

GAnimKeys::~GAnimKeys()
{
    // Children are freed by recursion, so the stack used grows with the depth of the tree.
    delete firstChild;
    // Free the sibling chain in a loop rather than through each destructor in turn.
    GAnimKeys* next = nextSibling;
    while (next) {
        GAnimKeys* after = next->nextSibling;
        // Detaching the sibling stops the destructor of next from freeing the rest of the chain,
        // which this loop still has to visit.
        next->nextSibling = nullptr;
        delete next;
        next = after;
    }
}

namespace {

// Shared by position and scale: no keys give `none`, one key or a time after the last gives
// that key, otherwise `blend` mixes the bracketing pair per axis with the fraction u.
template <typename Blend>
GVector SampleVector(const std::vector<GAnimVecKey>& keys, float t, GVector none, Blend blend)
{
    if (keys.empty()) return none;
    // A single key skips the search, since FindPair needs at least two. When lo is not negative it
    // is at most size - 2, so lo + 1 below is a valid index.
    const int lo = keys.size() == 1 ? -1 : FindPair(keys, t);
    if (lo < 0) {
        const GAnimVecKey& k = keys.back();
        return GVector{k.x, k.y, k.z};
    }
    const GAnimVecKey& a = keys[lo];
    const GAnimVecKey& b = keys[lo + 1];
    const float u = Fraction(a, b, t);
    return GVector{blend(a.x, b.x, u), blend(a.y, b.y, u), blend(a.z, b.z, u)};
}

}  // namespace

GVector GAnimKeys::SamplePosition(float t) const
{
    return SampleVector(position, t, GVector{0.0f, 0.0f, 0.0f},
                        [](float p, float q, float u) { return (1 - u) * p + u * q; });
}

GVector GAnimKeys::SampleScale(float t) const
{
    // Scale blends geometrically, so halfway between 1 and 4 is 2 rather than 2.5. The absolute
    // values matter because pow gives NaN for a negative base with a fractional exponent.
    return SampleVector(scale, t, GVector{1.0f, 1.0f, 1.0f}, [](float p, float q, float u) {
        return std::pow(std::fabs(p), 1.0f - u) * std::pow(std::fabs(q), u);
    });
}

Quat GAnimKeys::SampleRotation(float t) const
{
    // Without keys the result is the zero quaternion, not a unit one. Evaluate's formula still
    // turns it into an unrotated matrix, because every product term vanishes and the diagonal
    // stays 1.
    Quat q{0.0f, 0.0f, 0.0f, 0.0f};
    if (rotation.empty()) return q;
    auto quatOf = [](const GAnimQuatKey& k) { return Quat{k.x, k.y, k.z, k.w}; };
    if (rotation.size() == 1) return quatOf(rotation[0]);
    const int lo = FindPair(rotation, t);
    if (lo < 0) return quatOf(rotation.back());
    const Quat q1 = quatOf(rotation[lo]);
    Quat q2 = quatOf(rotation[lo + 1]);
    const float u = Fraction(rotation[lo], rotation[lo + 1], t);
    // The dot product is the cosine of the angle between the two quaternions. A quaternion and its
    // negative describe the same rotation, so flipping q2 when c is negative changes the path but
    // not the end point.
    float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (c < 0.0f) {  // the shorter arc
        q2 = Quat{-q2.x, -q2.y, -q2.z, -q2.w};
        c = -c;
    }
    float k1 = 1.0f - u, k2 = u;
    // Spherical weights apply only when the keys are far enough apart; for c above about 0.99 the
    // linear weights stay, which avoids dividing by a sine near 0. For c = 0.5 and u = 0.5 the
    // angle is 60 degrees and both weights are 0.5 / 0.866, about 0.577.
    if (1.0f - c >= 0.01f) {
        const float a = std::acos(c);
        const float s = std::sin(a);
        k1 = std::sin(a - u * a) / s;
        k2 = std::sin(u * a) / s;
    }
    return Quat{k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z,
                k1 * q1.w + k2 * q2.w};
}

void GAnimKeys::Evaluate(float t, Matrix34& out) const
{
    const GVector p = SamplePosition(t);
    const GVector s = SampleScale(t);
    const Quat q = SampleRotation(t);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = out.R.m;
    // Each row is a rotated axis multiplied by that axis's scale. For a quarter turn about z, z
    // and w are both about 0.7071, so the first row becomes (0, s.x, 0).
    m[0] = s.x * (1 - 2 * y * y - 2 * z * z);
    m[1] = s.x * (2 * x * y + 2 * z * w);
    m[2] = s.x * (2 * x * z - 2 * y * w);
    m[3] = s.y * (2 * x * y - 2 * z * w);
    m[4] = s.y * (1 - 2 * x * x - 2 * z * z);
    m[5] = s.y * (2 * y * z + 2 * x * w);
    m[6] = s.z * (2 * x * z + 2 * y * w);
    m[7] = s.z * (2 * y * z - 2 * x * w);
    m[8] = s.z * (1 - 2 * x * x - 2 * y * y);
    out.t = p;
}

bool GAnimKeys::Write(FILE* file) const
{
    Writer w(file);
    return WriteKeys(w, this);
}

bool GAnimKeys::Read(FILE* file)
{
    Reader r(file);
    return ReadKeys(r, this, 1);
}

void GAnimSet::Clear()
{
    animations.DeleteAll();
    headerValueA = 0;
    headerValueB = 0;
}

bool GAnimSet::Save(const char* path)
{
    // The lambda calls the virtual Write, so a derived class that overrides it also changes what
    // Save stores.
    return SaveThroughTemporary(path, [this](FILE* f) { return Write(f); });
}

bool GAnimSet::LoadFile(const char* path)
{
    FILE* file = sys::OpenFile(path, "rb");
    if (!file) {
        LogWarning("Cannot open the animation file %s", path ? path : "");
        return false;
    }
    const bool ok = Read(file);
    std::fclose(file);
    if (!ok) LogWarning("Animation file %s is damaged: what was read before the fault is kept", path);
    return ok;
}

bool GAnimSet::Write(FILE* file)
{
    Writer w(file);
    static const char magic[8] = {'g', 'm', 'o', 'v', 'e', 0, 0, 0};
    // The header takes 24 bytes: the eight-byte magic, a zero word, the animation count and the
    // two header values.
    if (!w.Bytes(magic, 8) || !w.U32(0) || !w.U32(static_cast<uint32_t>(animations.Count())) ||
        !w.U32(headerValueA) || !w.U32(headerValueB))
        return false;
    for (int i = 0; i < animations.Count(); ++i) {
        GAnimation* anim = *animations.At(i);
        if (!w.Name(anim->name) || !w.U32(static_cast<uint32_t>(anim->tracks.Count()))) return false;
        for (int j = 0; j < anim->tracks.Count(); ++j) {
            const GAnimTrack* track = *anim->tracks.At(j);
            // The block goes out as raw bytes with no byte order conversion, unlike the two values
            // after it.
            if (!w.Name(track->name) || !w.Bytes(track->block, sizeof track->block) ||
                !w.U32(track->valueA) || !w.U32(track->valueB) || !w.Flag(track->root != nullptr))
                return false;
            if (track->root && !WriteKeys(w, track->root)) return false;
        }
    }
    return true;
}

bool GAnimSet::Read(FILE* file)
{
    Clear();
    Reader r(file);
    char magic[8];
    uint32_t zero = 0, count = 0, ignoredA = 0, ignoredB = 0;
    // The two header values are read only to move past them; the members keep the 0 that Clear
    // gave them.
    if (!r.Bytes(magic, 8) || !r.U32(zero) || !r.U32(count) || !r.U32(ignoredA) || !r.U32(ignoredB))
        return false;
    // The magic compares as a terminated string: bytes after its zero are not examined.
    if (std::strncmp(magic, "gmove", 6) != 0 || zero != 0) {
        LogWarning("Not an animation file (bad header)");
        return false;
    }
    // The count is not checked in advance. Each pass must read at least a name and a track count,
    // so an inflated count ends when the byte budget runs out.
    for (uint32_t i = 0; i < count; ++i) {
        auto* anim = new GAnimation;
        // Pushing before reading means a partly read animation already belongs to the set when a
        // read fails. Tracks below follow the same order.
        animations.Push(anim);
        uint32_t tracks = 0;
        if (!r.Name(anim->name, "animation") || !r.U32(tracks)) return false;
        for (uint32_t j = 0; j < tracks; ++j) {
            auto* track = new GAnimTrack;
            anim->tracks.Push(track);
            uint8_t flag = 0;
            if (!r.Name(track->name, "track") || !r.Bytes(track->block, sizeof track->block) ||
                !r.U32(track->valueA) || !r.U32(track->valueB) || !r.Flag(flag))
                return false;
            if (flag == 1) {
                track->root = new GAnimKeys;
                if (!ReadKeys(r, track->root, 1)) return false;
            }
        }
    }
    return true;
}
