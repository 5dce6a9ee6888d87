// Chained hash map with overridable key/value handling, and its
// string-keyed forms used by the texture manager and the configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/GBlockPool.h"
#include "core/GOwnedPtr.h"

// The ELF symbol hash: h = h * 16 + c, folding the top four bits back into
// bits 4..7 so h stays below 0x10000000. Characters are taken as unsigned
// bytes; a null string hashes to 0.
uint32_t ElfHash(const char* s);
// Over the ASCII upper-cased characters, so names differing only in case
// land in the same bucket.
uint32_t ElfHashUpper(const char* s);
// Over the ASCII lower-cased characters of at most the first maxChars
// characters (the configuration store's form).
uint32_t ElfHashLower(const char* s, int maxChars = 255);
// Over raw bytes (the default hash of keys that are not strings).
uint32_t ElfHashBytes(const void* data, std::size_t size);
// ASCII case-insensitive equality; two nulls are equal, null and a string not.
bool StrEqualNoCase(const char* a, const char* b);

// Keys and values are one machine word each (an integer, or a pointer whose
// meaning the hooks give). The bucket count and the nodes per pool block
// are fixed per map. New entries go to the front of their bucket's chain.
//
// The hooks are virtual so a derived map decides how keys and values are
// hashed, compared, copied in and freed. A derived map whose free hooks
// release anything must call RemoveAll() in its own destructor (the base
// destructor can only reach the base hooks) and must override Clone().
//
// Enumeration: one cursor per map (BeginEnum, then NextEnum until null).
// Removing entries while enumerating is safe, including the entry just
// returned: the walk carries on over the remaining entries and meets each
// of them once. Inserting, RemoveAll and Reset end a running enumeration
// (NextEnum then returns null), since a new entry could fall on either side
// of the cursor.
template <typename K, typename V>
class GHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "keys and values are plain words");

public:
    struct Entry {
        K key;
        V value;
        Entry* next;
    };

    GHashMap(int bucketCount, int nodesPerBlock)
        : m_bucketCount(bucketCount < 1 ? 1 : bucketCount),
          m_pool(sizeof(Entry), nodesPerBlock),
          m_buckets(new Entry*[m_bucketCount]()) {}

    virtual ~GHashMap() {
        RemoveAll();
        delete[] m_buckets;
    }

    GHashMap(const GHashMap&) = delete;
    GHashMap& operator=(const GHashMap&) = delete;

    // Stores copies of key and value and returns the address of the stored
    // value. Without duplicates an equal key is replaced in place (its old
    // key and value freed). The copies are made before anything is freed,
    // so key or value may be the stored ones of that very entry.
    virtual V* Insert(K key, V value) {
        m_enumBucket = -1;
        const uint32_t b = Bucket(key);
        if (!m_allowDuplicates) {
            for (Entry* e = m_buckets[b]; e; e = e->next) {
                if (!Equal(e->key, key)) continue;
                K newKey = CopyKey(key);
                V newValue = CopyValue(value);
                FreeValue(&e->value);
                FreeKey(&e->key);
                e->key = newKey;
                e->value = newValue;
                return &e->value;
            }
        }
        Entry* e = new (m_pool.Alloc()) Entry{CopyKey(key), CopyValue(value), m_buckets[b]};
        m_buckets[b] = e;
        return &e->value;
    }

    // Address of the value of the first entry with an equal key, or null.
    virtual V* Find(K key) {
        for (Entry* e = m_buckets[Bucket(key)]; e; e = e->next)
            if (Equal(e->key, key)) return &e->value;
        return nullptr;
    }

    // First entry (bucket order, then chain order) whose value is equal, or null.
    virtual Entry* FindValue(V value) {
        for (int b = 0; b < m_bucketCount; ++b)
            for (Entry* e = m_buckets[b]; e; e = e->next)
                if (ValueEqual(e->value, value)) return e;
        return nullptr;
    }

    // Removes every entry with an equal key; always returns 1. All matches
    // are unlinked before any is freed, so key may be a stored key.
    virtual int Remove(K key) {
        Entry* removed = nullptr;
        Entry** link = &m_buckets[Bucket(key)];
        while (Entry* e = *link) {
            if (Equal(e->key, key)) {
                *link = e->next;
                if (m_enumNext == e) m_enumNext = e->next;
                e->next = removed;
                removed = e;
            } else {
                link = &e->next;
            }
        }
        while (removed) {
            Entry* next = removed->next;
            FreeEntry(removed);
            m_pool.Release(removed);
            removed = next;
        }
        return 1;
    }

    // Bucket hash of a key (the map takes it modulo the bucket count).
    // String keys hash their characters, other keys their bytes.
    virtual uint32_t Hash(K key) {
        if constexpr (std::is_convertible_v<K, const char*>)
            return ElfHash(key);
        else
            return ElfHashBytes(&key, sizeof key);
    }
    virtual bool Equal(K storedKey, K key) { return storedKey == key; }
    virtual bool ValueEqual(V storedValue, V value) { return storedValue == value; }
    virtual V CopyValue(V value) { return value; }
    virtual K CopyKey(K key) { return key; }
    virtual void FreeValue(V* /*value*/) {}
    virtual void FreeKey(K* /*key*/) {}

    // A new map of the same kind, bucket count and duplicates setting with
    // copies of the same entries (each chain keeps its order).
    virtual GHashMap* Clone() {
        GHashMap* copy = new GHashMap(m_bucketCount, m_pool.NodesPerBlock());
        CopyEntriesInto(*copy);
        return copy;
    }

    // Frees every key and value through the hooks and empties the map.
    void RemoveAll() {
        for (int b = 0; b < m_bucketCount; ++b) {
            for (Entry* e = m_buckets[b]; e;) {
                Entry* next = e->next;
                FreeEntry(e);
                e = next;
            }
            m_buckets[b] = nullptr;
        }
        m_pool.Reset();
        m_enumBucket = -1;
        m_enumNext = nullptr;
    }

    // Forgets every entry without freeing keys or values (for owners that
    // have just released them themselves) and sets the duplicates flag.
    void Reset(bool allowDuplicates) {
        for (int b = 0; b < m_bucketCount; ++b) m_buckets[b] = nullptr;
        m_pool.Reset();
        m_allowDuplicates = allowDuplicates;
        m_enumBucket = -1;
        m_enumNext = nullptr;
    }

    void BeginEnum() {
        m_enumBucket = 0;
        m_enumNext = nullptr;
    }
    // The next entry of the running enumeration, or null at its end.
    Entry* NextEnum() {
        if (m_enumBucket < 0) return nullptr;
        while (!m_enumNext) {
            if (m_enumBucket >= m_bucketCount) {
                m_enumBucket = -1;
                return nullptr;
            }
            m_enumNext = m_buckets[m_enumBucket++];
        }
        Entry* e = m_enumNext;
        m_enumNext = e->next;
        return e;
    }
    bool IsEnumerating() const { return m_enumBucket >= 0; }

    int Count() const { return m_pool.UsedCount() - m_pool.FreeCount(); }
    int BucketCount() const { return m_bucketCount; }
    int NodesPerBlock() const { return m_pool.NodesPerBlock(); }
    bool AllowDuplicates() const { return m_allowDuplicates; }

protected:
    uint32_t Bucket(K key) { return Hash(key) % static_cast<uint32_t>(m_bucketCount); }

    void CopyEntriesInto(GHashMap& dst) {
        dst.m_allowDuplicates = m_allowDuplicates;
        for (int b = 0; b < m_bucketCount; ++b) {
            // Insert each chain back to front so the copy's chain (built
            // front-first) has the same order.
            int n = 0;
            for (Entry* e = m_buckets[b]; e; e = e->next) ++n;
            if (!n) continue;
            Entry** chain = new Entry*[n];
            n = 0;
            for (Entry* e = m_buckets[b]; e; e = e->next) chain[n++] = e;
            while (n--) dst.Insert(chain[n]->key, chain[n]->value);
            delete[] chain;
        }
    }

private:
    void FreeEntry(Entry* e) {
        FreeValue(&e->value);
        FreeKey(&e->key);
        e->~Entry();
    }

    int m_bucketCount;
    GBlockPool m_pool;
    Entry** m_buckets;
    bool m_allowDuplicates = false;
    int m_enumBucket = -1;  // next bucket to visit; -1 when no enumeration runs
    Entry* m_enumNext = nullptr;
};

// Case-insensitive string keys, each stored as its own heap copy.
template <typename V>
class GStringKeyMap : public GHashMap<const char*, V> {
    using Base = GHashMap<const char*, V>;

public:
    GStringKeyMap(int bucketCount, int nodesPerBlock) : Base(bucketCount, nodesPerBlock) {}
    ~GStringKeyMap() override { Base::RemoveAll(); }

    uint32_t Hash(const char* key) override { return ElfHashUpper(key); }
    bool Equal(const char* storedKey, const char* key) override {
        return StrEqualNoCase(storedKey, key);
    }
    const char* CopyKey(const char* key) override { return StrDup(key); }
    void FreeKey(const char** key) override {
        delete[] *key;
        *key = nullptr;
    }
};

// Name to number (or any word, a pointer included); the texture manager's
// name index.
class GStringMap : public GStringKeyMap<intptr_t> {
public:
    explicit GStringMap(int bucketCount = 1023, int nodesPerBlock = 1024)
        : GStringKeyMap(bucketCount, nodesPerBlock) {}

    GStringMap* Clone() override {
        GStringMap* copy = new GStringMap(BucketCount(), NodesPerBlock());
        CopyEntriesInto(*copy);
        return copy;
    }
};

// Name to a small plain record (12 bytes for the texture manager). The map
// stores its own heap copy of each record; values compare as pointers.
template <typename R>
class GStringRecordMap : public GStringKeyMap<R*> {
    static_assert(std::is_trivially_copyable_v<R>, "records are plain data");
    using Base = GStringKeyMap<R*>;

public:
    explicit GStringRecordMap(int bucketCount = 1023, int nodesPerBlock = 1024)
        : Base(bucketCount, nodesPerBlock) {}
    ~GStringRecordMap() override { Base::RemoveAll(); }

    R* CopyValue(R* value) override { return value ? new R(*value) : nullptr; }
    void FreeValue(R** value) override {
        delete *value;
        *value = nullptr;
    }

    GStringRecordMap* Clone() override {
        GStringRecordMap* copy = new GStringRecordMap(Base::BucketCount(), Base::NodesPerBlock());
        Base::CopyEntriesInto(*copy);
        return copy;
    }
};
