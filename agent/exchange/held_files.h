// Files held in the holding folder while the download folder would not take
// them, and their delivery once it does.
#pragma once

#include <cstddef>
#include <string>

namespace kovalo {

struct Delivery {
  std::size_t delivered = 0;
  std::size_t left = 0;
};

// Moves each held file into `downloads`. A file of the same name that came
// there after the held one was held is newer and stays: the held one gets
// " (2)", " (3)", ... before its extension. The held copy goes once the
// delivered one is in place, with a short retry for a scanner holding it; a
// copy that still cannot go is never delivered twice. Each delivery gets a
// journal line.
Delivery DeliverHeldFiles(const std::string& downloads, const std::string& holding);

// How many files wait in the holding folder.
std::size_t HeldFileCount();

}  // namespace kovalo
