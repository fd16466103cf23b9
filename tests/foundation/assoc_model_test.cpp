// Assoc against the plainest possible container: two lists scanned from the
// top for every name. Long random runs of every operation on names that
// share beginnings (so that a searched name often begins, ends or branches
// inside stored ones) must give identical results and identical contents,
// for small containers, large ones, and ones that shrink again.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "agent/foundation/assoc.h"

namespace kovalo {
namespace {

// Scans every entry, as the container's rules read.
class Model {
 public:
  int Find(const std::string& name) const {
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (entries_[k].first.compare(0, name.size(), name) == 0) return static_cast<int>(k);
    }
    return -1;
  }
  void s(const std::string& name, Value v) {
    const int k = Find(name);
    if (k >= 0) {
      entries_[k].second = std::move(v);
    } else {
      entries_.emplace_back(name, std::move(v));
    }
  }
  Value r(const std::string& name, Value def) const {
    const int k = Find(name);
    return k >= 0 ? entries_[k].second : def;
  }
  void ad(const std::string& name, const Value& v) {
    const int k = Find(name);
    if (k < 0) {
      entries_.emplace_back(name, v);
      return;
    }
    Value& old = entries_[k].second;
    if (v.IsText()) {
      if (old.IsText()) old = old.Text() + " | " + v.Text();
    } else if (v.IsNumber() && old.IsNumber()) {
      old = old.Number() + v.Number();
    }
  }
  void aadd(const std::string& name, const Value& v) {
    const int k = Find(name);
    if (k < 0) {
      entries_.emplace_back(name, Value::NewList({v}));
    } else if (entries_[k].second.IsList()) {
      entries_[k].second.AsList()->push_back(v);
    }
  }
  void del(const std::string& name) {
    const int k = Find(name);
    if (k >= 0) entries_.erase(entries_.begin() + k);
  }
  void zap() { entries_.clear(); }
  const std::vector<std::pair<std::string, Value>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

// A copy of `v` with lists of its own: a list shared by both sides would
// take every later addition twice and always compare equal.
Value Fresh(const Value& v) {
  if (!v.IsList()) return v;
  std::vector<Value> items;
  for (const Value& item : *v.AsList()) items.push_back(Fresh(item));
  return Value::NewList(std::move(items));
}

// Same kind and same content; lists element by element (each side keeps
// lists of its own).
bool Same(const Value& a, const Value& b) {
  if (a.Type() != b.Type()) return false;
  if (a.IsList()) {
    if (a.AsList()->size() != b.AsList()->size()) return false;
    for (std::size_t k = 0; k < a.AsList()->size(); ++k) {
      if (!Same((*a.AsList())[k], (*b.AsList())[k])) return false;
    }
    return true;
  }
  return a == b;
}

std::string Show(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
  }
  return "\"" + out + "\"";
}

// Names built from a few pieces, so that many begin like others; with a zero
// byte and a high byte among them.
class Names {
 public:
  explicit Names(std::uint32_t seed) : random_(seed) {}

  std::string Stored() {
    static const char* const kPieces[] = {"a", "b", "ab", "file", "txt",
                                          "1", "2", "12", "0",    "\xE4"};
    std::string name;
    const int pieces = Below(5);
    for (int k = 0; k < pieces; ++k) name += kPieces[Below(std::size(kPieces))];
    if (Below(40) == 0) name += std::string(1, '\0');
    return name;
  }

  // What a caller searches for: a stored name, a beginning or an extension
  // of one, or anything.
  std::string Searched(const Model& model) {
    const auto& entries = model.Entries();
    const int kind = Below(4);
    if (entries.empty() || kind == 0) return Stored();
    const std::string& some = entries[Below(static_cast<int>(entries.size()))].first;
    if (kind == 1) return some;
    if (kind == 2) return some.substr(0, Below(static_cast<int>(some.size()) + 1));
    return some + Stored();
  }

  Value AnyValue() {
    switch (Below(5)) {
      case 0:
        return Value();
      case 1:
        return Value(Below(100));
      case 2:
        return Value::NewList({Value(Below(10))});
      default:
        return Value("v" + std::to_string(Below(1000)));
    }
  }

  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  int Below(std::size_t n) { return Below(static_cast<int>(n)); }

 private:
  std::mt19937 random_;
};

void ExpectSameContents(const Assoc& a, const Model& model, const std::string& where) {
  const auto& entries = model.Entries();
  ASSERT_EQ(a.len(), static_cast<int>(entries.size())) << where;
  const List pairs = a.arr();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const List& pair = (*pairs)[k].AsList();
    ASSERT_EQ((*pair)[0].Text(), entries[k].first) << where << ", entry " << k;
    ASSERT_TRUE(Same((*pair)[1], entries[k].second)) << where << ", entry " << k;
  }
}

struct RandomRun {
  std::uint32_t seed;
  int steps;
  // How much the runs lean towards adding: more adds than removals grow the
  // container past its index threshold and far beyond; the other way it
  // shrinks back below it, through removals and zap.
  int add_weight;
  int del_weight;
  // A zap at one step in this many: rare lets the container grow large;
  // frequent empties indexed containers again and again, and the index must
  // keep nothing of the names before.
  int zap_one_in;
};

void Play(const RandomRun& run) {
  Names names(run.seed);
  AssocRef a = Assoc::New();
  Model model;
  for (int step = 0; step < run.steps; ++step) {
    const int pick = names.Below(100);
    std::string what;
    if (names.Below(run.zap_one_in) == 0) {
      what = "zap";
      a->zap();
      model.zap();
    } else if (pick < run.add_weight) {
      const std::string name = names.Below(3) == 0 ? names.Searched(model) : names.Stored();
      const Value v = names.AnyValue();
      switch (names.Below(3)) {
        case 0: {
          // Also by a holder: of this container (no second lock), or of
          // another one, which must not stand in for this one's lock.
          const int how = names.Below(3);
          if (how == 0) {
            what = "s";
            a->s(name, v);
          } else {
            what = how == 1 ? "held s" : "s held elsewhere";
            const AssocRef other = Assoc::New();
            const Assoc::Held held = how == 1 ? a->Hold() : other->Hold();
            a->s(held, name, v);
          }
          model.s(name, Fresh(v));
          break;
        }
        case 1: {
          what = "ad";
          // Fresh lists on each side: a shared one would be pushed twice.
          const Value w = v.IsList() ? Value("t") : v;
          a->ad(name, w);
          model.ad(name, w);
          break;
        }
        default:
          what = "aadd";
          a->aadd(name, v.IsList() ? Value(1) : v);
          model.aadd(name, v.IsList() ? Value(1) : v);
          break;
      }
      what += " " + Show(name);
    } else if (pick < run.add_weight + run.del_weight) {
      const std::string name = names.Searched(model);
      what = "del " + Show(name);
      a->del(name);
      model.del(name);
    } else if (pick == 98) {
      what = "clone";
      a = a->clone();
    } else if (pick == 97) {
      // Room asked for at any size, as a decoder does before filling; it
      // changes nothing that can be seen.
      const int room = names.Below(3) == 0 ? names.Below(40) : names.Below(6000);
      what = "Reserve " + std::to_string(room);
      a->Reserve(static_cast<std::size_t>(room));
    } else {
      const std::string name = names.Searched(model);
      what = "r " + Show(name);
      const Value got = a->r(name, "default");
      const Value want = model.r(name, "default");
      ASSERT_TRUE(Same(got, want)) << "step " << step << ": " << what << " gave " << got.Display()
                                   << ", the scan " << want.Display();
    }
    ASSERT_EQ(a->len(), static_cast<int>(model.Entries().size()))
        << "step " << step << ": " << what;
    if (step % 64 == 0) {
      ExpectSameContents(*a, model, "step " + std::to_string(step) + ": " + what);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  ExpectSameContents(*a, model, "at the end");
}

TEST(AssocAgainstScanModel, RandomRunsGiveTheSameResultsAndContents) {
  const RandomRun runs[] = {
      // Small: around the size where the index starts.
      {1, 20000, 45, 35, 2000},
      {2, 20000, 40, 40, 2000},
      // Growing into the thousands with removals all along.
      {3, 30000, 70, 20, 2000},
      {4, 30000, 60, 25, 2000},
      // Mostly removals after a phase of growth.
      {5, 30000, 55, 40, 2000},
      // Emptied every few hundred steps, after growing well past the index.
      {6, 30000, 70, 10, 300},
  };
  for (const RandomRun& run : runs) {
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    Play(run);
    if (HasFatalFailure()) return;
  }
}

// Numbered names as answers bring them, and their removal from the middle
// and the front: a removed first entry hands its place in every lookup to
// the next one in order.
TEST(AssocAgainstScanModel, NumberedNamesWithRemovals) {
  AssocRef a = Assoc::New();
  Model model;
  for (int k = 1; k <= 3000; ++k) {
    for (const char* stem : {"file", "txt"}) {
      const std::string name = stem + std::to_string(k);
      a->s(name, name);
      model.s(name, name);
    }
  }
  const char* const searched[] = {"file", "file1", "file12", "file123", "txt3000", "txt30001",
                                  "fil",  "",      "t",      "file4",   "x"};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    const std::string victim = (round % 3 == 0 ? "file" : "txt") +
                               std::to_string(round % 5 == 0 ? 1 + round / 5 : 1 + random() % 3000);
    a->del(victim);
    model.del(victim);
    for (const char* name : searched) {
      ASSERT_TRUE(Same(a->r(name), model.r(name, Value())))
          << "after removing " << victim << ", r(" << name << ")";
    }
  }
  ExpectSameContents(*a, model, "after the removals");
  // Names added after removals go behind everything.
  a->s("file12", "again");
  model.s("file12", "again");
  a->s("file1x", "new");
  model.s("file1x", "new");
  ExpectSameContents(*a, model, "after adding again");
}

}  // namespace
}  // namespace kovalo
