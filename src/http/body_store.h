#pragma once
// CBodyStore: where the body of one request is kept while it arrives. A small
// body goes into the request record's memory, with room for all of it at
// once; a large one, or any while the bodies held in memory by all stores
// together fill their share, goes to an unlinked temporary file from its
// first byte, which a program later reads as its standard input. It fills
// the record's m_body or m_hBodyFile and does not own the record; it owns its
// share of the memory count, given back by Release or its destruction.

#include <cstddef>

class CRequest;

// A body up to this size is held in memory; a longer one goes to a temporary
// file as it arrives. So do all bodies while those held in memory by every
// connection together reach the second bound.
constexpr size_t kBodyInMemory = 1024 * 1024;
constexpr size_t kBodiesInMemory = 32 * 1024 * 1024;

class CBodyStore {
public:
    CBodyStore() = default;
    ~CBodyStore() { Release(nullptr); }
    CBodyStore(const CBodyStore&) = delete;
    CBodyStore& operator=(const CBodyStore&) = delete;

    // Chooses memory or a file for a body of the given length. False when
    // the file could not be made.
    bool Start(CRequest& request, size_t length);
    // False when the bytes could not be written (no room left on the disk).
    bool Store(CRequest& request, const char* data, size_t n);
    // Gives back the memory share and frees the record's body, once no one
    // needs it: the record may stay in the hit queue a while, its body not.
    void Release(CRequest* request);

    size_t Received() const { return m_nReceived; }

    // Bytes of request bodies held in memory by all stores together.
    static size_t InMemory();

private:
    size_t m_nReceived { 0 }; // of the body, so far
    size_t m_nCounted { 0 };  // of InMemory() that this store holds
};
