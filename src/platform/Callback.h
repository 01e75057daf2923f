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
    entries_ = std::make_shared<const Entries>(Entries{{std::make_shared<char>(), Function(std::move(function))}});
  }

  // A callback whose identity is `target` (a script adapter, say): two
  // callbacks made from the same target compare equal.
  static Callback withTarget(std::shared_ptr<const void> target, Function function) {
    Callback c;
    c.entries_ = std::make_shared<const Entries>(Entries{{std::move(target), std::move(function)}});
    return c;
  }

  explicit operator bool() const { return entries_ != nullptr; }

  R operator()(Args... args) const {
    if (!entries_) throw std::bad_function_call();
    // Held for the call: an entry may replace or clear the callback it
    // belongs to. Sharing the entries instead of copying them keeps a call
    // free of allocations.
    const std::shared_ptr<const Entries> entries = entries_;
    for (size_t i = 0; i + 1 < entries->size(); ++i) (*entries)[i].function(args...);
    return entries->back().function(std::forward<Args>(args)...);
  }

  Callback& operator+=(const Callback& other) {
    if (!other.entries_) return *this;
    if (!entries_) {
      entries_ = other.entries_;
      return *this;
    }
    Entries combined = *entries_;
    combined.insert(combined.end(), other.entries_->begin(), other.entries_->end());
    entries_ = std::make_shared<const Entries>(std::move(combined));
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
        entries_ = rest.empty() ? nullptr : std::make_shared<const Entries>(std::move(rest));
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
  // Never changed once made, so that copies and running calls can share it;
  // null when there is no entry.
  std::shared_ptr<const Entries> entries_;
};

}  // namespace gh
