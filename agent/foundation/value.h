// Value: the dynamically typed value the agent passes around and keeps in
// containers: nil, text, number, logical, date, list (shared by reference) or
// a reference to an Assoc.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kovalo {

class Assoc;
class Value;

struct Date {
  int year = 1970, month = 1, day = 1;
  bool operator==(const Date&) const = default;
};

using List = std::shared_ptr<std::vector<Value>>;
using AssocRef = std::shared_ptr<Assoc>;

class Value {
 public:
  Value() = default;                                      // nil
  Value(std::string text) : v_(std::move(text)) {}        // NOLINT(google-explicit-constructor)
  Value(const char* text) : v_(std::string(text)) {}      // NOLINT(google-explicit-constructor)
  Value(double number) : v_(number) {}                    // NOLINT(google-explicit-constructor)
  Value(int number) : v_(static_cast<double>(number)) {}  // NOLINT(google-explicit-constructor)
  Value(bool logical) : v_(logical) {}                    // NOLINT(google-explicit-constructor)
  Value(Date date) : v_(date) {}                          // NOLINT(google-explicit-constructor)
  Value(List list) : v_(std::move(list)) {}               // NOLINT(google-explicit-constructor)
  Value(AssocRef object) : v_(std::move(object)) {}       // NOLINT(google-explicit-constructor)

  static List NewList(std::vector<Value> items = {});

  // One-letter type code: "C" text, "N" number, "L" logical, "D" date,
  // "A" list, "O" object, "U" nil.
  char Type() const;

  bool IsNil() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsNumber() const { return std::holds_alternative<double>(v_); }
  bool IsLogical() const { return std::holds_alternative<bool>(v_); }
  bool IsDate() const { return std::holds_alternative<Date>(v_); }
  bool IsList() const { return std::holds_alternative<List>(v_); }
  bool IsObject() const { return std::holds_alternative<AssocRef>(v_); }

  // The held value; a value of another kind yields the empty text, 0, false,
  // the default date or null.
  const std::string& Text() const;
  double Number() const;
  bool Logical() const;
  Date AsDate() const;
  const List& AsList() const;
  const AssocRef& Object() const;

  // Generic text form (dump of numbers, nil, lists; left to the implementer).
  std::string Display() const;

  // Same kind and equal value; lists and objects by identity.
  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, std::string, double, bool, Date, List, AssocRef> v_;
};

}  // namespace kovalo
