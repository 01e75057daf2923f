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
    entries_.push_back({std::make_shared<char>(), Function(std::move(function))});
  }

  // A callback whose identity is `target` (a script adapter, say): two
  // callbacks made from the same target compare equal.
  static Callback withTarget(std::shared_ptr<const void> target, Function function) {
    Callback c;
    c.entries_.push_back({std::move(target), std::move(function)});
    return c;
  }

  explicit operator bool() const { return !entries_.empty(); }

  R operator()(Args... args) const {
    if (entries_.empty()) throw std::bad_function_call();
    // Copy first: an entry may replace or clear the callback it belongs to.
    const std::vector<Entry> entries = entries_;
    for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].function(args...);
    return entries.back().function(std::forward<Args>(args)...);
  }

  Callback& operator+=(const Callback& other) {
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    return *this;
  }

  // Removes the last occurrence of `other`'s entries, as a sequence.
  Callback& operator-=(const Callback& other) {
    const size_t n = other.entries_.size();
    if (n == 0 || n > entries_.size()) return *this;
    for (size_t start = entries_.size() - n + 1; start-- > 0;) {
      bool match = true;
      for (size_t i = 0; i < n && match; ++i) match = entries_[start + i].target == other.entries_[i].target;
      if (match) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(start),
                       entries_.begin() + static_cast<std::ptrdiff_t>(start + n));
        break;
      }
    }
    return *this;
  }

  friend bool operator==(const Callback& a, const Callback& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (size_t i = 0; i < a.entries_.size(); ++i)
      if (a.entries_[i].target != b.entries_[i].target) return false;
    return true;
  }

  size_t entryCount() const { return entries_.size(); }
  // The identity of entry `i` (the adapter object for script callbacks).
  const std::shared_ptr<const void>& target(size_t i) const { return entries_.at(i).target; }

 private:
  struct Entry {
    std::shared_ptr<const void> target;
    Function function;
  };
  std::vector<Entry> entries_;
};

}  // namespace gh
