// A callback value: one or more function entries of a fixed signature.
//
// Set from C++ with a lambda, or made from a script function by the script
// host (which passes the adapter object as the entry's identity, so that the
// same script function gives an equal callback). Entries can be combined with
// `+=` and one entry removed again with `-=`; calling a combined callback runs
// every entry in order and returns the last result.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gh {

namespace detail {

// The callback calls running on this thread. Entries released while one
// runs are freed when the outermost call returns: an entry may replace or
// clear the very callback it belongs to, and must outlive its own call.
// (Holding a reference for each call instead costs two atomic operations.)
class RunningCallbacks {
 public:
  RunningCallbacks() { ++depth_; }
  ~RunningCallbacks() {
    if (--depth_ == 0 && deferred_) releaseDeferred();
  }
  RunningCallbacks(const RunningCallbacks&) = delete;
  RunningCallbacks& operator=(const RunningCallbacks&) = delete;

  // Frees `entries` with `destroy` now, or after the running calls.
  static void release(const void* entries, void (*destroy)(const void*));

 private:
  static void releaseDeferred();

  // Constant-initialised and inline, so that a call reaches them directly.
  static inline thread_local int depth_ = 0;
  static inline thread_local bool deferred_ = false;
};

}  // namespace detail

template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  using Function = std::function<R(Args...)>;

  Callback() = default;
  Callback(std::nullptr_t) {}

  // A native callback; every construction is its own identity.
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, Args...> &&
                                              !std::is_same_v<std::decay_t<F>, Callback>>>
  Callback(F function) {
    entries_ = makeEntries(Entries{{std::make_shared<char>(), Function(std::move(function))}});
  }

  // A callback whose identity is `target` (a script adapter, say): two
  // callbacks made from the same target compare equal.
  static Callback withTarget(std::shared_ptr<const void> target, Function function) {
    Callback c;
    c.entries_ = makeEntries(Entries{{std::move(target), std::move(function)}});
    return c;
  }

  explicit operator bool() const { return entries_ != nullptr; }

  R operator()(Args... args) const {
    if (!entries_) throw std::bad_function_call();
    // The entries stay for the call even when an entry replaces or clears
    // this callback, or frees the object that holds it.
    const detail::RunningCallbacks running;
    const Entries& entries = *entries_;
    for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].function(args...);
    return entries.back().function(std::forward<Args>(args)...);
  }

  Callback& operator+=(const Callback& other) {
    if (!other.entries_) return *this;
    if (!entries_) {
      entries_ = other.entries_;
      return *this;
    }
    Entries combined = *entries_;
    combined.insert(combined.end(), other.entries_->begin(), other.entries_->end());
    entries_ = makeEntries(std::move(combined));
    return *this;
  }

  // Removes the last occurrence of `other`'s entries, as a sequence.
  Callback& operator-=(const Callback& other) {
    const size_t n = other.entryCount();
    if (n == 0 || n > entryCount()) return *this;
    const Entries& mine = *entries_;
    for (size_t start = mine.size() - n + 1; start-- > 0;) {
      bool match = true;
      for (size_t i = 0; i < n && match; ++i) match = mine[start + i].target == (*other.entries_)[i].target;
      if (match) {
        Entries rest = mine;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(start), rest.begin() + static_cast<std::ptrdiff_t>(start + n));
        entries_ = rest.empty() ? nullptr : makeEntries(std::move(rest));
        break;
      }
    }
    return *this;
  }

  friend bool operator==(const Callback& a, const Callback& b) {
    if (a.entryCount() != b.entryCount()) return false;
    for (size_t i = 0; i < a.entryCount(); ++i)
      if ((*a.entries_)[i].target != (*b.entries_)[i].target) return false;
    return true;
  }

  // The entries as one shared value; fromShared of it makes this callback
  // again. A maker that hands out many equal callbacks (one script function
  // bound to many objects) lets them share one set of entries this way.
  std::weak_ptr<const void> share() const { return entries_; }
  // `entries` must come from share() of a callback of this same type.
  static Callback fromShared(const std::shared_ptr<const void>& entries) {
    Callback c;
    c.entries_ = std::static_pointer_cast<const Entries>(entries);
    return c;
  }

  size_t entryCount() const { return entries_ ? entries_->size() : 0; }
  // The identity of entry `i` (the adapter object for script callbacks).
  const std::shared_ptr<const void>& target(size_t i) const {
    if (i >= entryCount()) throw std::out_of_range("Callback::target: no entry " + std::to_string(i));
    return (*entries_)[i].target;
  }

 private:
  struct Entry {
    std::shared_ptr<const void> target;
    Function function;
  };
  using Entries = std::vector<Entry>;
  static std::shared_ptr<const Entries> makeEntries(Entries entries) {
    return std::shared_ptr<const Entries>(new Entries(std::move(entries)), [](const Entries* e) {
      detail::RunningCallbacks::release(e, [](const void* p) { delete static_cast<const Entries*>(p); });
    });
  }
  // Never changed once made, so that copies and running calls can share it;
  // null when there is no entry.
  std::shared_ptr<const Entries> entries_;
};

}  // namespace gh
