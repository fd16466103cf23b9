// The name index of a large Assoc: which entry comes first among those whose
// name begins with a given text, found in about the time it takes to read
// that text, however many entries there are.
//
// A radix tree over the names; every node knows the smallest entry position
// in its subtree, so a lookup ends where the searched text ends. Positions
// are the container's own (from 0); a removal shifts the later ones down, as
// in the container's lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kovalo {

class AssocIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // The smallest position among the names that begin with `prefix`; kNone
  // when no name does.
  std::uint32_t First(std::string_view prefix) const;

  // First(name) when some name begins with `name`; otherwise adds `name` at
  // `position`, which must lie behind every position held, and gives kNone.
  // False in `added` when the index cannot take the name (past 4 GiB of
  // names); it must then be given up.
  std::uint32_t FirstOrAdd(std::string_view name, std::uint32_t position, bool& added);

  // Removes `name`, held at `position`, and moves every later position down
  // by one. Costs a pass over the nodes, as the removal from the container's
  // lists costs a pass over the entries.
  void Erase(std::string_view name, std::uint32_t position);

  // Forgets every name; the lists keep their room, the edge table its size.
  void Clear();
  // Room for about `names` names.
  void Reserve(std::size_t names);

  // Removals leave label bytes and single-child nodes behind; past a point a
  // rebuild from the names is cheaper to keep than the leftovers.
  bool Wasteful() const;

 private:
  struct Node {
    std::uint32_t label_at = 0;  // the edge into this node: bytes of labels_
    std::uint32_t label_size : 31 = 0;
    // A name ends here. It is then the first of its subtree: the container
    // appends a name only when none begins with it, so every name below
    // came later.
    std::uint32_t ends : 1 = 0;
    std::uint32_t first = kNone;  // smallest position in this subtree
    // The children as a list, for the rare walks over all of them; lookups
    // go through edges_.
    std::uint32_t child = kNone;
    std::uint32_t sibling = kNone;
  };
  // One slot of the table from (parent, first byte of the child's label) to
  // the child: open addressing, linear probing, at most half full. A walk
  // through children whose label is that one byte (the digits of numbered
  // names) reads the slots only.
  struct Edge {
    std::uint32_t parent = kNone;
    std::uint32_t child = kNone;  // kNone: the slot is free
    char byte = 0;
    bool single = false;  // the child's label is `byte` alone
  };

  std::size_t Home(std::uint32_t parent, char byte) const;
  const Edge* FindEdge(std::uint32_t parent, char byte) const;
  std::uint32_t Child(std::uint32_t parent, char byte) const;
  void PutEdge(std::uint32_t parent, std::uint32_t child);
  void DropEdge(std::uint32_t parent, std::uint32_t child);
  std::uint32_t NewNode();
  // A new child of `parent` holding the rest of a name.
  bool AddLeaf(std::uint32_t parent, std::string_view rest, std::uint32_t position);
  void Link(std::uint32_t parent, std::uint32_t child);
  void Unlink(std::uint32_t parent, std::uint32_t child);
  // Cuts node `n`'s label after `keep` bytes; the rest, with everything
  // below, moves to a new child. (The edge into `n` keeps `single` false,
  // which only costs a read of the node.)
  void Split(std::uint32_t n, std::uint32_t keep);
  // first = the position of the name ending here, or else the smallest of
  // the children's first.
  void Recount(std::uint32_t n);

  // The way an earlier FirstOrAdd went: the nodes it entered, each with
  // the length of the name before that node's label. Names that come in a
  // run (file1233, txt1233, file1234, ...) share most of their way with the
  // last one of the same first byte, and the walk goes on from where they
  // part instead of from the root. A node's beginning never moves (a split
  // only shortens its label from the end), so a way stays true until a
  // removal.
  struct Step {
    std::uint32_t node;
    std::uint32_t start;
  };
  struct Way {
    std::string name;
    std::vector<Step> steps;
  };
  static constexpr std::size_t kWays = 8;  // by the name's first byte
  void Forget();

  std::vector<Node> nodes_;  // nodes_[0] is the root, with an empty label
  std::vector<std::uint32_t> free_;
  std::vector<Edge> edges_;  // a power of two long
  int edge_bits_ = 0;
  std::size_t edge_count_ = 0;
  std::string labels_;
  std::size_t dead_label_bytes_ = 0;
  std::size_t names_ = 0;
  // Made with the first name: a container that never grows large (most of
  // them) carries no room for them.
  std::unique_ptr<std::array<Way, kWays>> ways_;
};

}  // namespace kovalo
