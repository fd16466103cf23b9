#include "agent/foundation/assoc_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kovalo {

namespace {

// Length of the common beginning of a and b, both at least n bytes long.
std::size_t Common(const char* a, const char* b, std::size_t n) {
  std::size_t k = 0;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

}  // namespace

std::size_t AssocIndex::Home(std::uint32_t parent, char byte) const {
  const std::uint64_t key = (std::uint64_t{parent} << 8) | static_cast<unsigned char>(byte);
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - edge_bits_));
}

const AssocIndex::Edge* AssocIndex::FindEdge(std::uint32_t parent, char byte) const {
  if (edges_.empty()) return nullptr;
  const std::size_t mask = edges_.size() - 1;
  for (std::size_t i = Home(parent, byte);; i = (i + 1) & mask) {
    const Edge& edge = edges_[i];
    if (edge.child == kNone) return nullptr;
    if (edge.parent == parent && edge.byte == byte) return &edge;
  }
}

std::uint32_t AssocIndex::Child(std::uint32_t parent, char byte) const {
  const Edge* edge = FindEdge(parent, byte);
  return edge ? edge->child : kNone;
}

void AssocIndex::PutEdge(std::uint32_t parent, std::uint32_t child) {
  if (2 * (edge_count_ + 1) > edges_.size()) {
    std::vector<Edge> old = std::move(edges_);
    edge_bits_ = std::max(6, edge_bits_ + 1);
    edges_.assign(std::size_t{1} << edge_bits_, Edge{});
    const std::size_t mask = edges_.size() - 1;
    for (const Edge& edge : old) {
      if (edge.child == kNone) continue;
      std::size_t i = Home(edge.parent, edge.byte);
      while (edges_[i].child != kNone) i = (i + 1) & mask;
      edges_[i] = edge;
    }
  }
  const Node& node = nodes_[child];
  const char byte = labels_[node.label_at];
  const std::size_t mask = edges_.size() - 1;
  std::size_t i = Home(parent, byte);
  while (edges_[i].child != kNone) i = (i + 1) & mask;
  edges_[i] = Edge{parent, child, byte, node.label_size == 1};
  ++edge_count_;
}

void AssocIndex::DropEdge(std::uint32_t parent, std::uint32_t child) {
  const std::size_t mask = edges_.size() - 1;
  std::size_t hole = Home(parent, labels_[nodes_[child].label_at]);
  while (edges_[hole].parent != parent || edges_[hole].child != child) {
    if (edges_[hole].child == kNone) return;
    hole = (hole + 1) & mask;
  }
  // Later slots of the same run move into the hole unless that would put
  // them before their home slot.
  for (std::size_t j = (hole + 1) & mask; edges_[j].child != kNone; j = (j + 1) & mask) {
    const std::size_t home = Home(edges_[j].parent, edges_[j].byte);
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    edges_[hole] = edges_[j];
    hole = j;
  }
  edges_[hole] = Edge{};
  --edge_count_;
}

std::uint32_t AssocIndex::First(std::string_view prefix) const {
  if (nodes_.empty()) return kNone;
  std::uint32_t n = 0;  // the root's label is empty
  std::size_t pos = 0;
  while (true) {
    // The searched text ends at this node or on the edge into it: every
    // name below begins with it.
    if (pos == prefix.size()) return nodes_[n].first;
    const Edge* edge = FindEdge(n, prefix[pos]);
    if (!edge) return kNone;
    n = edge->child;
    if (edge->single) {
      ++pos;
      continue;
    }
    const Node& node = nodes_[n];
    const std::size_t m = std::min<std::size_t>(node.label_size, prefix.size() - pos);
    if (std::memcmp(labels_.data() + node.label_at, prefix.data() + pos, m) != 0) return kNone;
    pos += m;
  }
}

std::uint32_t AssocIndex::NewNode() {
  if (!free_.empty()) {
    const std::uint32_t n = free_.back();
    free_.pop_back();
    return n;
  }
  nodes_.emplace_back();
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void AssocIndex::Link(std::uint32_t parent, std::uint32_t child) {
  nodes_[child].sibling = nodes_[parent].child;
  nodes_[parent].child = child;
  PutEdge(parent, child);
}

void AssocIndex::Unlink(std::uint32_t parent, std::uint32_t child) {
  DropEdge(parent, child);
  Node& up = nodes_[parent];
  if (up.child == child) {
    up.child = nodes_[child].sibling;
    return;
  }
  std::uint32_t c = up.child;
  while (nodes_[c].sibling != child) c = nodes_[c].sibling;
  nodes_[c].sibling = nodes_[child].sibling;
}

bool AssocIndex::AddLeaf(std::uint32_t parent, std::string_view rest, std::uint32_t position) {
  if (labels_.size() + rest.size() > std::numeric_limits<std::uint32_t>::max() ||
      rest.size() >= (std::size_t{1} << 31)) {
    return false;
  }
  const std::uint32_t leaf = NewNode();
  Node& added = nodes_[leaf];
  added.label_at = static_cast<std::uint32_t>(labels_.size());
  added.label_size = static_cast<std::uint32_t>(rest.size());
  added.first = position;
  added.ends = 1;
  labels_.append(rest);
  Link(parent, leaf);
  return true;
}

void AssocIndex::Split(std::uint32_t n, std::uint32_t keep) {
  const std::uint32_t lower = NewNode();
  // The children change parents: their edges move with them.
  for (std::uint32_t c = nodes_[n].child; c != kNone; c = nodes_[c].sibling) {
    DropEdge(n, c);
    PutEdge(lower, c);
  }
  Node& up = nodes_[n];
  Node& low = nodes_[lower];
  low.label_at = up.label_at + keep;
  low.label_size = up.label_size - keep;
  low.first = up.first;
  low.ends = up.ends;
  low.child = up.child;
  up.label_size = keep;
  up.ends = 0;
  up.child = kNone;
  Link(n, lower);
}

void AssocIndex::Forget() {
  if (!ways_) return;
  for (Way& way : *ways_) {
    way.name.clear();
    way.steps.clear();
  }
}

std::uint32_t AssocIndex::FirstOrAdd(std::string_view name, std::uint32_t position, bool& added) {
  added = true;
  if (nodes_.empty()) nodes_.emplace_back();
  std::uint32_t n = 0;  // the root's label is empty
  std::size_t pos = 0;
  // The walk goes on from the deepest node of the kept way that this name
  // still follows: one whose label ends within what the two names share.
  if (!ways_) ways_ = std::make_unique<std::array<Way, kWays>>();
  Way& way = (*ways_)[name.empty() ? 0 : static_cast<unsigned char>(name[0]) % kWays];
  const std::size_t shared =
      Common(way.name.data(), name.data(), std::min(way.name.size(), name.size()));
  std::size_t kept = way.steps.size();
  for (; kept > 0; --kept) {
    const Step& step = way.steps[kept - 1];
    const std::size_t end = std::size_t{step.start} + nodes_[step.node].label_size;
    if (end <= shared) {
      n = step.node;
      pos = end;
      break;
    }
  }
  way.steps.resize(kept);
  way.name.assign(name);
  auto enter = [&](std::uint32_t node, std::size_t start) {
    way.steps.push_back(Step{node, static_cast<std::uint32_t>(start)});
    n = node;
  };
  while (true) {
    if (pos == name.size()) {
      if (nodes_[n].first != kNone) return nodes_[n].first;
      // Only the root of an empty index holds nothing.
      nodes_[n].ends = 1;
      nodes_[n].first = position;
      ++names_;
      return kNone;
    }
    const Edge* edge = FindEdge(n, name[pos]);
    std::size_t branch = pos;  // where the name goes on where nothing does
    if (edge) {
      const std::uint32_t c = edge->child;
      if (edge->single) {
        enter(c, pos);
        ++pos;
        continue;
      }
      const Node& node = nodes_[c];
      const std::size_t rest = name.size() - pos;
      const std::size_t m = Common(labels_.data() + node.label_at, name.data() + pos,
                                   std::min<std::size_t>(node.label_size, rest));
      if (m == rest) return node.first;  // every name below begins with it
      if (m == node.label_size) {
        enter(c, pos);
        pos += m;
        continue;
      }
      Split(c, static_cast<std::uint32_t>(m));
      enter(c, pos);
      branch = pos + m;
    }
    // The new name branches off at `n`; the nodes on the way keep their
    // first position, which lies before the new one.
    added = AddLeaf(n, name.substr(branch), position);
    if (!added) return kNone;
    if (nodes_[0].first == kNone) nodes_[0].first = position;
    ++names_;
    return kNone;
  }
}

void AssocIndex::Recount(std::uint32_t n) {
  if (nodes_[n].ends) return;
  std::uint32_t first = kNone;
  for (std::uint32_t c = nodes_[n].child; c != kNone; c = nodes_[c].sibling) {
    first = std::min(first, nodes_[c].first);
  }
  nodes_[n].first = first;
}

void AssocIndex::Erase(std::string_view name, std::uint32_t position) {
  // Removed nodes are used again for other labels.
  Forget();
  if (nodes_.empty()) return;
  std::vector<std::uint32_t> path{0};
  std::size_t pos = 0;
  while (true) {
    const Node& node = nodes_[path.back()];
    if (node.label_size > name.size() - pos ||
        (node.label_size != 0 &&
         std::memcmp(labels_.data() + node.label_at, name.data() + pos, node.label_size) != 0)) {
      return;
    }
    pos += node.label_size;
    if (pos == name.size()) break;
    const std::uint32_t next = Child(path.back(), name[pos]);
    if (next == kNone) return;
    path.push_back(next);
  }
  if (!nodes_[path.back()].ends || nodes_[path.back()].first != position) return;
  nodes_[path.back()].ends = 0;
  --names_;

  // Upwards: nodes that hold nothing any more go, the others recount.
  for (std::size_t k = path.size(); k-- > 0;) {
    const std::uint32_t n = path[k];
    if (k > 0 && !nodes_[n].ends && nodes_[n].child == kNone) {
      Unlink(path[k - 1], n);
      dead_label_bytes_ += nodes_[n].label_size;
      nodes_[n] = Node{};
      free_.push_back(n);
    } else {
      Recount(n);
    }
  }

  // The later entries move up by one.
  for (Node& node : nodes_) {
    if (node.first != kNone && node.first > position) --node.first;
  }
}

void AssocIndex::Reserve(std::size_t names) {
  // Up to a bound: a caller's guess may count names that turn out to repeat,
  // and past it growing costs little next to the rest of the work.
  constexpr std::size_t kUpTo = std::size_t{1} << 15;
  names = std::min(names, kUpTo);
  // Numbered names take about one node (and one edge into it) and a label
  // byte and a half each.
  nodes_.reserve(names + names / 4 + 1);
  labels_.reserve(names * 2);
  if (edge_count_ == 0) {
    // The table at the size it would grow to for that many edges; larger
    // would only spread the lookups over more memory.
    int bits = 6;
    while ((std::size_t{1} << bits) < 2 * (names + 1)) ++bits;
    if (bits > edge_bits_) {
      edge_bits_ = bits;
      edges_.assign(std::size_t{1} << bits, Edge{});
    }
  }
}

void AssocIndex::Clear() {
  Forget();
  // The lists keep their room, the edge table its size: a container that
  // starts its index at the sixteenth name keeps what it reserved for more.
  nodes_.clear();
  free_.clear();
  if (edge_count_ != 0) std::fill(edges_.begin(), edges_.end(), Edge{});
  edge_count_ = 0;
  labels_.clear();
  dead_label_bytes_ = 0;
  names_ = 0;
}

bool AssocIndex::Wasteful() const {
  const std::size_t live_nodes = nodes_.size() - free_.size();
  return dead_label_bytes_ > labels_.size() / 2 + 4096 || live_nodes > 2 * names_ + 64;
}

}  // namespace kovalo
