// Assoc: the ordered name/value container.
//
// Name matching: a stored name matches a searched name when it begins with
// it (byte for byte, case-sensitive); the first matching entry wins, so the
// empty name matches the first entry. Each method call is one whole step with
// respect to other threads (one lock per container).
//
// Answers with many thousand entries are decoded and read through name
// lookups, so past a few entries the names are indexed and a lookup costs
// about the length of the name instead of a scan of every entry.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/foundation/assoc_index.h"
#include "agent/foundation/value.h"

namespace kovalo {

class Assoc {
 public:
  static AssocRef New();
  Assoc() = default;
  Assoc(const Assoc&) = delete;
  Assoc& operator=(const Assoc&) = delete;

  // set: replaces the value of the first matching entry, or appends.
  Assoc& s(std::string_view varname, Value wert);
  // read: the value of the first matching entry (also nil), else `wert`.
  Value r(std::string_view varname, Value wert = {}) const;
  // reverse read: the name of the first entry whose value matches.
  Value n(const Value& such, Value wert = {}) const;
  // The text rendering of the exchange logs; `re` only counts nesting.
  std::string dump(int re = 0);
  // The same rendering appended to `out`: a log that already holds a large
  // answer takes its rendering without a second copy of it.
  void dump(std::string& out, int re = 0);
  Assoc& zap();
  int len() const;
  // {{name, value}, ...} in order.
  List arr() const;
  // add to: text values joined with " | ", numbers added; else appends.
  Assoc& ad(std::string_view varname, Value wert);
  // list-add: appends `wert` to the matching entry's list, or a new list.
  Assoc& aadd(std::string_view varname, Value wert);
  // the name of the first entry whose text value contains `such`.
  Value atw(std::string_view such, Value def = {}) const;
  AssocRef clone() const;
  Assoc& del(std::string_view varname);
  // position (from 1) of the first entry whose value matches, 0 when none.
  int i(const Value& such) const;
  List narr() const;
  List warr() const;

  // When true, dump strips blanks around each value's text; unset (nil)
  // until the first dump, which sets it to false.
  std::optional<bool> trim;

  // Room for `entries` entries, so that filling it moves nothing (a decoder
  // that knows how many pieces an answer has).
  void Reserve(std::size_t entries);

  // Holds the container for a run of calls from one thread (a decoder
  // filling a new container); other threads wait until it is let go.
  using Held = std::unique_lock<std::recursive_mutex>;
  Held Hold() const { return Held(mutex_); }
  // s for the holder of this container: the same step without taking the
  // lock once more, which costs a tenth of decoding a short entry. Another
  // container's or a released hold takes the lock as s does.
  Assoc& s(const Held& held, std::string_view varname, Value wert);

 private:
  // Index of the first entry whose name begins with `varname`, or -1.
  int Find(std::string_view varname) const;
  // Find; when no entry matches, appends `varname` with the value `make()`
  // gives and returns -1. One walk of the index for both.
  template <class Make>
  int FindOrAppend(std::string_view varname, Make&& make);
  // Indexes every entry from scratch (none below kIndexFrom entries).
  void Reindex();

  mutable std::recursive_mutex mutex_;
  std::vector<std::string> namen_;
  std::vector<Value> werte_;
  // Below this many entries a scan is as quick as the index and needs no
  // memory of its own (settings, error lists, the nested keys of answers).
  static constexpr std::size_t kIndexFrom = 16;
  bool indexed_ = false;
  AssocIndex index_;
};

}  // namespace kovalo
