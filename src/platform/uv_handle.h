#pragma once
// Owner of one libuv handle. The handle is an allocation of its own, because
// closing is asynchronous: Close() (or the destructor) calls uv_close once,
// clears the handle's data pointer so that no callback still reaches the
// owner, and the memory is freed in the close callback on a later pass of
// the loop. libuv finishes closes last-in first-out; with one allocation per
// handle that order cannot matter.
//
// Owns the handle's memory and its close; it does not own what `data`
// points to. Loop thread only.

#include <utility>

#include <uv.h>

template <typename T>
class CUvHandle {
public:
    CUvHandle() = default;
    ~CUvHandle() { Close(); }
    CUvHandle(const CUvHandle&) = delete;
    CUvHandle& operator=(const CUvHandle&) = delete;
    CUvHandle(CUvHandle&& other) noexcept
        : m_pHandle(std::exchange(other.m_pHandle, nullptr)) {}
    CUvHandle& operator=(CUvHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_pHandle = std::exchange(other.m_pHandle, nullptr);
        }
        return *this;
    }

    // Makes the handle with `init(handle)` (uv_timer_init and the like, bound
    // to a loop) and gives it `data`. Returns init's result; on a failure
    // nothing is held, since libuv did not register the handle.
    template <typename Init>
    int Open(Init&& init, void* data)
    {
        Close();
        auto* handle = new T {};
        if (int rc = std::forward<Init>(init)(handle); rc != 0) {
            delete handle;
            return rc;
        }
        handle->data = data;
        m_pHandle = handle;
        return 0;
    }

    void Close()
    {
        if (!m_pHandle)
            return;
        T* handle = std::exchange(m_pHandle, nullptr);
        handle->data = nullptr;
        uv_close(reinterpret_cast<uv_handle_t*>(handle), [](uv_handle_t* h) { delete reinterpret_cast<T*>(h); });
    }

    T* Get() const { return m_pHandle; }
    uv_handle_t* Base() const { return reinterpret_cast<uv_handle_t*>(m_pHandle); }
    explicit operator bool() const { return m_pHandle != nullptr; }

private:
    T* m_pHandle { nullptr };
};
