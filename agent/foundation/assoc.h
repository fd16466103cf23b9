// Assoc: the ordered name/value container.
//
// Name matching: a stored name matches a searched name when it begins with
// it (byte for byte, case-sensitive); the first matching entry wins, so the
// empty name matches the first entry. Each method call is one whole step with
// respect to other threads (one lock per container).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

 private:
  // Index of the first entry whose name begins with `varname`, or -1.
  int Find(std::string_view varname) const;

  mutable std::recursive_mutex mutex_;
  std::vector<std::string> namen_;
  std::vector<Value> werte_;
};

}  // namespace kovalo
