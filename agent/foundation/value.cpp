/*
 * Gives access to the dynamically typed value by its current kind. Type turns the active
 * alternative of the variant into a letter, and the typed getters return the held value or a
 * neutral default instead of throwing. Display picks its format by that letter, fetches the
 * content through the getters and calls itself for list items.
 */
#include "agent/foundation/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kovalo {

namespace {

// Text, AsList and Object return references, so their fallbacks must outlive the call; a local
// default would dangle.
const std::string kNoText;
const List kNoList;
const AssocRef kNoObject;

std::string NumberText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Inf" : "Inf";
  // Whole numbers up to 2^53 are exact in a double and read best without
  // decimals or exponent; everything else gets the shortest round-trip form.
  if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
    char buf[32];
    // Negative zero also equals 0 and is replaced here, otherwise it would print as "-0".
    std::snprintf(buf, sizeof buf, "%.0f", number == 0 ? 0.0 : number);
    return buf;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
  if (ec != std::errc()) return "?";
  // to_chars writes no terminating zero, so the length comes from `end`.
  return std::string(buf, end);
}

std::string DateDisplay(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
  return buf;
}

}  // namespace

List Value::NewList(std::vector<Value> items) {
  return std::make_shared<std::vector<Value>>(std::move(items));
}

char Value::Type() const {
  // The cases are positions in the declaration of v_; inserting or moving an alternative there
  // shifts them and needs the same change here.
  switch (v_.index()) {
    case 1:
      return 'C';
    case 2:
      return 'N';
    case 3:
      return 'L';
    case 4:
      return 'D';
    case 5:
      return 'A';
    case 6:
      return 'O';
    default:
      return 'U';
  }
}

const std::string& Value::Text() const {
  const auto* p = std::get_if<std::string>(&v_);
  return p ? *p : kNoText;
}

double Value::Number() const {
  const auto* p = std::get_if<double>(&v_);
  return p ? *p : 0.0;
}

bool Value::Logical() const {
  const auto* p = std::get_if<bool>(&v_);
  return p ? *p : false;
}

Date Value::AsDate() const {
  const auto* p = std::get_if<Date>(&v_);
  return p ? *p : Date{};
}

const List& Value::AsList() const {
  const auto* p = std::get_if<List>(&v_);
  return p ? *p : kNoList;
}

const AssocRef& Value::Object() const {
  const auto* p = std::get_if<AssocRef>(&v_);
  return p ? *p : kNoObject;
}

std::string Value::Display() const {
  switch (Type()) {
    case 'C':
      return Text();
    case 'N':
      return NumberText(Number());
    case 'L':
      return Logical() ? "J" : "N";
    case 'D':
      return DateDisplay(AsDate());
    case 'A': {
      std::string out = "{";
      // A null list shows as "{}", like an empty one. A list of 1, "a" and nil gives "{1, a,
      // NIL}".
      if (const List& list = AsList()) {
        bool first = true;
        for (const Value& item : *list) {
          if (!first) out += ", ";
          first = false;
          out += item.Display();
        }
      }
      out += "}";
      return out;
    }
    case 'O':
      return Object() ? "Assoc" : "NIL";
    default:
      return "NIL";
  }
}

bool Value::operator==(const Value& other) const {
  return v_ == other.v_;
}

}  // namespace kovalo
