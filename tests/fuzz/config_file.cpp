// Any config.ini: read, saved as the settings window saves it, read again.
// What a read produces must survive a save: the second read gives exactly the
// entries that were saved, and the save keeps every entry the first read
// gave, in its place (the download folder with its final separator).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "agent/state/config_file.h"
#include "agent/state/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kovalo::fuzz::Printable;

std::string Describe(const kovalo::Assoc& conf) {
  std::string out;
  const kovalo::List pairs = conf.arr();
  for (const kovalo::Value& pair : *pairs) {
    const auto& entry = *pair.AsList();
    out += "\n    " + Printable(entry[0].Text()) + " = " + Printable(entry[1].Text());
  }
  return out;
}

// The position of the entry that a set of `name` changes, -1 when it appends.
int MatchOf(const kovalo::List& pairs, std::string_view name) {
  for (std::size_t k = 0; k < pairs->size(); ++k) {
    if ((*(*pairs)[k].AsList())[0].Text().starts_with(name)) return static_cast<int>(k);
  }
  return -1;
}

// The data folder stays from run to run; each run writes config.ini anew.
const std::string& DataFolder() {
  static const kovalo::fuzz::ScratchFolder scratch;
  static const std::string folder = [] {
    scratch.Renew("data");
    return scratch.Path() + "/data/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string ini(reinterpret_cast<const char*>(data), size);
  kovalo::ResetAgentState();
  kovalo::FILEPATH = DataFolder();
  {
    std::ofstream out(kovalo::FILEPATH + "config.ini", std::ios::binary);
    out.write(ini.data(), static_cast<std::streamsize>(ini.size()));
    FUZZ_CHECK(out.good(), "cannot write " + kovalo::FILEPATH + "config.ini");
  }

  const kovalo::AssocRef first = kovalo::READ_CONFIG(nullptr);
  const kovalo::List read = first->arr();
  auto context = [&] {
    return "config.ini " + Printable(ini) + "\n  first read:" + Describe(*first);
  };

  // The settings window shows what was read and saves it unchanged; the two
  // options come from the file as at start-up.
  kovalo::aConf = first->clone();
  auto text = [&](const char* name) { return first->r(name, "").Text(); };
  kovalo::INFO_ANZEIGEN = first->r("disp_info", "j").Text() == "j";
  kovalo::FEHLER_WIEDERHOLT_ANZEIGEN = first->r("disp_err_c", "j").Text() == "j";
  kovalo::SaveConfig(text("key"), text("uploadfile"), text("downloads"), text("agent"),
                     text("uploadobjfile"));
  const kovalo::List saved = kovalo::aConf->arr();

  const int info = MatchOf(read, "disp_info");
  const int err_c = MatchOf(read, "disp_err_c");
  const int downloads = MatchOf(read, "downloads");
  FUZZ_CHECK(saved->size() >= read->size(), context());
  for (std::size_t k = 0; k < read->size(); ++k) {
    const auto& before = *(*read)[k].AsList();
    const auto& after = *(*saved)[k].AsList();
    FUZZ_CHECK(before[0] == after[0], context() + "\n  saved:" + Describe(*kovalo::aConf));
    if (static_cast<int>(k) == downloads && before[1].IsText()) {
      // The download folder alone gains its final separator where it lacks one.
      const std::string folder = before[1].Text();
      const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
      FUZZ_CHECK(after[1].Text() == (folder.empty() || ends ? folder : folder + "/"),
                 context() + "\n  saved:" + Describe(*kovalo::aConf));
    } else if (static_cast<int>(k) != info && static_cast<int>(k) != err_c) {
      FUZZ_CHECK(before[1] == after[1], context() + "\n  saved:" + Describe(*kovalo::aConf));
    }
  }

  const kovalo::AssocRef second = kovalo::READ_CONFIG(nullptr);
  const kovalo::List again = second->arr();
  bool same = again->size() == saved->size();
  for (std::size_t k = 0; same && k < again->size(); ++k) {
    const auto& want = *(*saved)[k].AsList();
    const auto& got = *(*again)[k].AsList();
    same = want[0] == got[0] && want[1] == got[1];
  }
  FUZZ_CHECK(same, context() + "\n  saved:" + Describe(*kovalo::aConf) +
                       "\n  read after the save:" + Describe(*second));
  // Nothing of this run stays behind: libFuzzer runs an input that leaves
  // memory allocated once more under the leak checker, at many times the cost.
  kovalo::ResetAgentState();
  return 0;
}
