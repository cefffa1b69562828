// A value behind a mutex that is marked broken for good when a holder leaves by an
// exception: what it left half-changed is never read again, and every later lock attempt
// is refused.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace orvel::base {

template <class T>
class BreakableLock {
 public:
  template <class... Args>
  explicit BreakableLock(Args&&... args) : m_value(std::forward<Args>(args)...) {}

  class Access {
   public:
    explicit Access(BreakableLock& owner)
        : m_owner(&owner), m_lock(owner.m_mutex), m_exceptions(std::uncaught_exceptions()) {}
    Access(Access&& other) noexcept
        : m_owner(std::exchange(other.m_owner, nullptr)),
          m_lock(std::move(other.m_lock)),
          m_exceptions(other.m_exceptions) {}
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      if (m_owner && std::uncaught_exceptions() > m_exceptions) m_owner->m_broken = true;
    }
    T& operator*() const { return m_owner->m_value; }
    T* operator->() const { return &m_owner->m_value; }

   private:
    BreakableLock* m_owner;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions;
  };

  // The value, held until the access goes; nothing when the lock is broken.
  std::optional<Access> lock() {
    Access access(*this);
    if (m_broken) return std::nullopt;
    return std::optional<Access>(std::move(access));
  }

  bool broken() {
    std::lock_guard lock(m_mutex);
    return m_broken;
  }

 private:
  std::mutex m_mutex;
  bool m_broken = false;  // guarded by m_mutex
  T m_value;
};

}  // namespace orvel::base
