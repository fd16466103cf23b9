#include "agent/foundation/assoc.h"

#include <algorithm>
#include <cstring>

namespace kovalo {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool BeginsWith(std::string_view stored, std::string_view searched) {
  return stored.size() >= searched.size() &&
         (searched.empty() || std::memcmp(stored.data(), searched.data(), searched.size()) == 0);
}

// Value lookups: a text matches when it begins with the searched text; every
// other kind matches by equality (lists and containers by identity).
bool ValueMatches(const Value& stored, const Value& such) {
  if (such.IsText()) return stored.IsText() && BeginsWith(stored.Text(), such.Text());
  return stored == such;
}

Value DeepCopy(const Value& v) {
  if (!v.IsList() || !v.AsList()) return v;
  std::vector<Value> items;
  items.reserve(v.AsList()->size());
  for (const Value& item : *v.AsList()) items.push_back(DeepCopy(item));
  return Value::NewList(std::move(items));
}

}  // namespace

AssocRef Assoc::New() {
  return std::make_shared<Assoc>();
}

int Assoc::Find(std::string_view varname) const {
  if (indexed_) {
    const std::uint32_t k = index_.First(varname);
    return k == AssocIndex::kNone ? -1 : static_cast<int>(k);
  }
  const std::size_t count = namen_.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (BeginsWith(namen_[k], varname)) return static_cast<int>(k);
  }
  return -1;
}

template <class Make>
int Assoc::FindOrAppend(std::string_view varname, Make&& make) {
  if (indexed_) {
    bool added = false;
    const auto position = static_cast<std::uint32_t>(namen_.size());
    const std::uint32_t k = index_.FirstOrAdd(varname, position, added);
    if (k != AssocIndex::kNone) return static_cast<int>(k);
    namen_.emplace_back(varname);
    werte_.push_back(make());
    if (!added) {
      index_.Clear();
      indexed_ = false;
    }
    return -1;
  }
  const int k = Find(varname);
  if (k >= 0) return k;
  namen_.emplace_back(varname);
  werte_.push_back(make());
  if (namen_.size() == kIndexFrom) Reindex();
  return -1;
}

void Assoc::Reindex() {
  index_.Clear();
  indexed_ = false;
  if (namen_.size() < kIndexFrom) return;
  for (std::size_t k = 0; k < namen_.size(); ++k) {
    // No name begins with a later one (a name is appended only when none
    // begins with it), so each is added; should one not be, scans answer.
    bool added = false;
    if (index_.FirstOrAdd(namen_[k], static_cast<std::uint32_t>(k), added) != AssocIndex::kNone ||
        !added) {
      index_.Clear();
      return;
    }
  }
  indexed_ = true;
}

Assoc& Assoc::s(std::string_view varname, Value wert) {
  return s(Hold(), varname, std::move(wert));
}

Assoc& Assoc::s(const Held& held, std::string_view varname, Value wert) {
  if (held.mutex() != &mutex_ || !held.owns_lock()) return s(Hold(), varname, std::move(wert));
  const int k = FindOrAppend(varname, [&]() -> Value&& { return std::move(wert); });
  if (k >= 0) werte_[k] = std::move(wert);
  return *this;
}

Value Assoc::r(std::string_view varname, Value wert) const {
  Lock lock(mutex_);
  const int k = Find(varname);
  if (k >= 0) return werte_[k];
  return wert;
}

Value Assoc::n(const Value& such, Value wert) const {
  Lock lock(mutex_);
  for (std::size_t k = 0; k < werte_.size(); ++k) {
    if (ValueMatches(werte_[k], such)) return namen_[k];
  }
  return wert;
}

std::string Assoc::dump(int re) {
  std::string out;
  dump(out, re);
  return out;
}

void Assoc::dump(std::string& out, int re) {
  Lock lock(mutex_);
  if (!trim.has_value()) trim = false;
  if (namen_.empty()) return;

  std::size_t width = 0;
  for (const std::string& name : namen_) width = std::max(width, name.size());
  const std::string continuation = "\r\n" + std::string(width + 5, ' ') + "|";

  // Text values are rendered where they lie: a log of a large answer holds
  // the rendering once, not the value's text, its lines and the result too.
  std::string other;
  for (std::size_t k = 0; k < namen_.size(); ++k) {
    const Value& v = werte_[k];
    const char t = v.Type();
    std::string_view text;
    if (v.IsText()) {
      text = v.Text();
    } else if (t == 'O' && v.Object()) {
      ++re;
      other = v.Object()->dump(re);
      text = other;
    } else {
      other = v.Display();
      text = other;
    }
    // Blanks around the whole rendering are the blanks around the text: a
    // continuation line begins with "|" and a line break ends the line.
    if (*trim) {
      const std::size_t first = text.find_first_not_of(' ');
      text = first == std::string_view::npos
                 ? std::string_view()
                 : text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    std::size_t breaks = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2)) {
      ++breaks;
    }
    out.reserve(out.size() + width + 8 + text.size() + breaks * (continuation.size() - 2));

    out += namen_[k].substr(0, width);
    out.append(width - std::min(width, namen_[k].size()), ' ');
    out += " (";
    out += t;
    out += ") [";
    // Every CR LF of the text is followed by the continuation's blanks and
    // "|", so that continuation lines line up under the "[".
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n")) {
      out.append(text.substr(0, at));
      out += continuation;
      text.remove_prefix(at + 2);
    }
    out.append(text);
    out += "]\r\n";
  }
}

void Assoc::Reserve(std::size_t entries) {
  Lock lock(mutex_);
  namen_.reserve(entries);
  werte_.reserve(entries);
  if (entries >= kIndexFrom) index_.Reserve(entries);
}

Assoc& Assoc::zap() {
  Lock lock(mutex_);
  namen_.clear();
  werte_.clear();
  index_.Clear();
  indexed_ = false;
  return *this;
}

int Assoc::len() const {
  Lock lock(mutex_);
  return static_cast<int>(namen_.size());
}

List Assoc::arr() const {
  Lock lock(mutex_);
  std::vector<Value> pairs;
  pairs.reserve(namen_.size());
  for (std::size_t k = 0; k < namen_.size(); ++k) {
    pairs.emplace_back(Value::NewList({Value(namen_[k]), werte_[k]}));
  }
  return Value::NewList(std::move(pairs));
}

Assoc& Assoc::ad(std::string_view varname, Value wert) {
  Lock lock(mutex_);
  const int k = FindOrAppend(varname, [&]() -> Value&& { return std::move(wert); });
  if (k < 0) return *this;
  Value& alt = werte_[k];
  // Kinds that do not fit (a caller's mistake) leave the entry as it is.
  if (wert.IsText()) {
    if (alt.IsText()) alt = alt.Text() + " | " + wert.Text();
  } else if (wert.IsNumber() && alt.IsNumber()) {
    alt = alt.Number() + wert.Number();
  }
  return *this;
}

Assoc& Assoc::aadd(std::string_view varname, Value wert) {
  Lock lock(mutex_);
  const int k = FindOrAppend(varname, [&] { return Value(Value::NewList({std::move(wert)})); });
  if (k >= 0 && werte_[k].IsList() && werte_[k].AsList()) {
    werte_[k].AsList()->push_back(std::move(wert));
  }
  return *this;
}

Value Assoc::atw(std::string_view such, Value def) const {
  Lock lock(mutex_);
  if (such.empty()) return def;
  for (std::size_t k = 0; k < werte_.size(); ++k) {
    if (werte_[k].IsText() && werte_[k].Text().find(such) != std::string::npos) return namen_[k];
  }
  return def;
}

AssocRef Assoc::clone() const {
  // The lists are copied as they stand: re-adding every entry through s()
  // gives the same result (no stored name begins with a later one), only
  // with a scan per entry.
  Lock lock(mutex_);
  AssocRef copy = New();
  copy->namen_ = namen_;
  copy->werte_ = werte_;
  copy->Reindex();
  return copy;
}

Assoc& Assoc::del(std::string_view varname) {
  Lock lock(mutex_);
  const int k = Find(varname);
  if (k >= 0) {
    if (indexed_) index_.Erase(namen_[k], static_cast<std::uint32_t>(k));
    namen_.erase(namen_.begin() + k);
    werte_.erase(werte_.begin() + k);
    if (indexed_ && index_.Wasteful()) Reindex();
  }
  return *this;
}

int Assoc::i(const Value& such) const {
  Lock lock(mutex_);
  for (std::size_t k = 0; k < werte_.size(); ++k) {
    if (ValueMatches(werte_[k], such)) return static_cast<int>(k) + 1;
  }
  return 0;
}

List Assoc::narr() const {
  Lock lock(mutex_);
  std::vector<Value> names(namen_.begin(), namen_.end());
  return Value::NewList(std::move(names));
}

List Assoc::warr() const {
  Lock lock(mutex_);
  std::vector<Value> values;
  values.reserve(werte_.size());
  for (const Value& v : werte_) values.push_back(DeepCopy(v));
  return Value::NewList(std::move(values));
}

}  // namespace kovalo
