#include "agent/ui/support_report.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "agent/foundation/text_helpers.h"
#include "agent/foundation/url_encode.h"
#include "agent/state/journal.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/gui/folder_picker.h"
#include "platform/gui/screen_layout.h"
#include "platform/service_address.h"
#include "platform/service_probe.h"
#include "platform/support_facts.h"
#include "platform/transfer.h"

namespace kovalo {

namespace {

const std::string kCrLf = "\r\n";
constexpr std::size_t kJournalTail = std::size_t{1} << 20;
// An upload log holds the file sent; the report keeps the beginning (the
// request) and the end (the answer) of a larger one.
constexpr std::size_t kLogPart = std::size_t{1} << 20;
constexpr std::size_t kCrashRecords = 10;
constexpr std::int64_t kClockTolerance = 120;  // seconds; TLS tolerates far more
const std::string kMask = "********";

std::string Heading(const std::string& title) {
  return kCrLf + "===== " + title + " =====" + kCrLf;
}

// Every line break, of whatever form, as CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kCrLf;
    } else if (text[i] == '\n') {
      out += kCrLf;
    } else {
      out += text[i];
    }
  }
  if (!out.empty() && !out.ends_with(kCrLf)) out += kCrLf;
  return out;
}

// A text file of the agent in the report's code page: UTF-8 (with or
// without its byte-order mark) is converted, anything else is taken as the
// Windows-1252 it then is.
std::string InReportCodePage(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) return platform::LocalToAnsi(text.substr(3));
  if (platform::IsUtf8(text)) return platform::LocalToAnsi(text);
  return text;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::string content;
  if (!platform::ReadWholeFile(path, content)) return std::nullopt;
  return content;
}

std::string FileSection(const std::string& folder, const std::string& name) {
  std::string part = Heading(name);
  const std::optional<std::string> content = ReadFile(folder + name);
  if (!content) return part + "(nicht vorhanden)" + kCrLf;
  std::string text = *content;
  if (text.size() > 2 * kLogPart) {
    text = text.substr(0, kLogPart) + kCrLf + "... (" + std::to_string(text.size() - 2 * kLogPart) +
           " Bytes ausgelassen) ..." + kCrLf + text.substr(text.size() - kLogPart);
  }
  return part + WithCrLf(text);
}

std::string JournalSection(const std::string& folder) {
  std::string both;
  for (const char* name : {kOlderJournalName, kJournalName}) {
    if (std::optional<std::string> content = ReadFile(folder + name))
      both += WithCrLf(InReportCodePage(*content));
  }
  std::string part = Heading(std::string("Journal (") + kOlderJournalName + ", " + kJournalName +
                             "), die letzten 1 MiB");
  if (both.empty()) return part + "(nicht vorhanden)" + kCrLf;
  if (both.size() > kJournalTail) {
    std::size_t start = both.size() - kJournalTail;
    const std::size_t line = both.find(kCrLf, start);
    start = line == std::string::npos ? start : line + kCrLf.size();
    both.erase(0, start);
  }
  return part + both;
}

// "2026-12-30 23:10:05 UTC" for a file's time.
std::string UtcText(std::int64_t ns) {
  using namespace std::chrono;
  const sys_seconds t{seconds{ns / 1000000000}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long long>(hms.hours().count()),
                static_cast<long long>(hms.minutes().count()),
                static_cast<long long>(hms.seconds().count()));
  return text;
}

std::string CrashSection(const std::string& folder) {
  const std::string crashes = folder + "absturz" + platform::FolderSeparator();
  std::string part =
      Heading("Absturzberichte (absturz" + std::string(1, platform::FolderSeparator()) + ")");
  std::vector<std::string> names = platform::ListFolder(crashes);
  std::sort(names.begin(), names.end());
  std::vector<std::string> records, dumps;
  for (const std::string& name : names) {
    if (name.starts_with("absturz-") && name.ends_with(".txt")) records.push_back(name);
    if (name.ends_with(".dmp")) dumps.push_back(name);
  }
  if (records.empty() && dumps.empty()) return part + "(keine)" + kCrLf;
  // The names carry their time: the last ones are the newest.
  if (records.size() > kCrashRecords) {
    part.append("(").append(std::to_string(records.size() - kCrashRecords));
    part.append(" \xE4ltere ausgelassen)").append(kCrLf);
    records.erase(records.begin(), records.end() - kCrashRecords);
  }
  for (const std::string& name : records) {
    part += "--- " + platform::LocalToAnsi(name) + kCrLf;
    part += WithCrLf(InReportCodePage(ReadFile(crashes + name).value_or("")));
  }
  for (const std::string& name : dumps) {
    const std::optional<platform::FileStamp> stamp = platform::StampOf(crashes + name);
    part += "Speicherabbild " + platform::LocalToAnsi(name) +
            (stamp ? ": " + std::to_string(stamp->size) + " Bytes, " + UtcText(stamp->mtime_ns)
                   : std::string()) +
            kCrLf;
  }
  return part;
}

// config.ini's lines as name and value, as the agent reads them.
struct ConfigLine {
  std::string name, value, raw;
};
std::vector<ConfigLine> ConfigLines(const std::string& text) {
  std::vector<ConfigLine> lines;
  for (const std::string& zeile : SPLIT(WithCrLf(text), kCrLf)) {
    if (AllTrim(zeile).empty()) continue;
    const std::size_t eq = zeile.find('=');
    ConfigLine line;
    line.raw = zeile;
    line.name = AllTrim(zeile.substr(0, eq));
    if (eq != std::string::npos) {
      const std::size_t second = zeile.find('=', eq + 1);
      line.value = AllTrim(
          zeile.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string ConfigSection(const std::vector<ConfigLine>& lines, bool present) {
  std::string part = Heading("Einstellungen (config.ini)");
  if (!present) return part + "(nicht vorhanden)" + kCrLf;
  for (const ConfigLine& line : lines) {
    std::string shown = platform::LocalToAnsi(line.raw);
    if (line.name.starts_with("key")) {
      shown = platform::LocalToAnsi(line.name) + " = " +
              (line.value.empty() ? std::string("(leer)") : kMask + " (gesetzt)");
    } else if (line.name.starts_with("proxy")) {
      shown = platform::LocalToAnsi(line.name) + " = " +
              platform::LocalToAnsi(platform::WithoutCredentials(line.value));
    }
    part += shown + kCrLf;
  }
  return part;
}

std::string BuildText() {
  std::string text = "Version " KOVALO_VERSION_TEXT ", ";
#if defined(__clang__)
  text += "clang " __clang_version__;
#elif defined(__GNUC__)
  text += "GCC " __VERSION__;
#endif
  text += sizeof(void*) == 8 ? ", 64 Bit" : ", 32 Bit";
#if defined(NDEBUG)
  text +=
      ", ohne Pr\xFC"
      "fungen (Release)";
#else
  text +=
      ", mit Pr\xFC"
      "fungen (Debug)";
#endif
  return text;
}

std::string ScreenText() {
  const std::vector<platform::gui::ScreenDescription> screens = platform::gui::ScreenLayout();
  if (screens.empty()) return "nicht ermittelt (ohne Fenstersystem aufgerufen)" + kCrLf;
  std::string text;
  int number = 0;
  for (const platform::gui::ScreenDescription& s : screens) {
    char line[256];
    std::snprintf(line, sizeof line, "%d: %d x %d bei (%d, %d), ohne Leisten %d x %d", ++number,
                  s.width, s.height, s.x, s.y, s.work_width, s.work_height);
    text += line;
    if (s.scale > 0) {
      std::snprintf(line, sizeof line, ", Skalierung %.0f %%", s.scale * 100);
      text += line;
    }
    if (s.primary) text += ", Hauptbildschirm";
    if (!s.name.empty()) text += " [" + platform::LocalToAnsi(s.name) + "]";
    text += kCrLf;
  }
  return text;
}

std::string LimitsSection() {
  const platform::TransferLimits limits = platform::CurrentTransferLimits();
  auto seconds = [](std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000);
    return std::string(text);
  };
  return Heading(
             "\xDC"
             "bertragungsgrenzen") +
         "Verbindungsaufbau: " + seconds(limits.connect) + kCrLf +
         "Stillstand: " + seconds(limits.stall) + kCrLf +
         "Antwort h\xF6"
         "chstens: " +
         std::to_string(limits.max_answer_bytes) + " Bytes" + kCrLf +
         "Mindesttempo: " + std::to_string(limits.low_speed_bytes) + " Bytes in " +
         seconds(limits.low_speed_window) + kCrLf;
}

std::optional<std::string> Setting(const std::vector<ConfigLine>& lines, const std::string& name) {
  std::optional<std::string> value;
  for (const ConfigLine& line : lines)
    if (line.name == name) value = line.value;
  return value;
}

std::string ProbeSection(const std::vector<ConfigLine>& lines) {
  std::string part = Heading(
      "Pr\xFC"
      "fung des Wegs zum Dienst (GET der Hilfeseite, jetzt)");
  const platform::ServiceProbe probe =
      platform::ProbeService(platform::ServiceAddress("https", "/hilfe.php"),
                             Setting(lines, "pport"), Setting(lines, "proxy"));
  for (const platform::ProbeStep& step : probe.steps) {
    std::string name = platform::LocalToAnsi(step.name) + ":";
    name.resize(std::max<std::size_t>(name.size(), 18), ' ');
    part += name + (step.ok ? "ok      " : "FEHLER  ") + platform::LocalToAnsi(step.detail) + kCrLf;
  }
  if (probe.clock_offset_seconds) {
    const std::int64_t off = *probe.clock_offset_seconds;
    const std::string amount = std::to_string(std::llabs(off)) + " s";
    part += "Uhr dieses Computers: " +
            (std::llabs(off) <= kClockTolerance
                 ? "stimmt (" + amount + (off >= 0 ? " vor" : " nach") + ")"
                 : "FALSCH, geht " + amount + (off >= 0 ? " vor" : " nach")) +
            kCrLf;
  }
  return part;
}

// Every form in which the key may stand somewhere.
std::vector<std::string> KeyForms(const std::vector<ConfigLine>& lines) {
  std::vector<std::string> keys;
  for (const ConfigLine& line : lines)
    if (line.name.starts_with("key") && !line.value.empty()) keys.push_back(line.value);
  if (aConf) {
    const std::string running = aConf->r("key", "").Text();
    if (!AllTrim(running).empty()) keys.push_back(AllTrim(running));
  }
  std::vector<std::string> forms;
  for (const std::string& key : keys) {
    for (const std::string& form :
         {key, platform::LocalToAnsi(key), URL_ENCODE(platform::LocalToAnsi(key))})
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }
  // The longest first, so that no shorter form leaves a piece of a longer.
  std::sort(forms.begin(), forms.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return forms;
}

bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || u >= 0x80;
}

// A key as long as real ones are is masked wherever it stands; a short one
// (a typo, a test key) only where it stands alone, or it would mask pieces
// of every word.
void MaskEverywhere(std::string& text, const std::vector<std::string>& forms) {
  constexpr std::size_t kAnywhere = 8;
  for (const std::string& form : forms) {
    for (std::size_t at = text.find(form); at != std::string::npos;) {
      const std::size_t end = at + form.size();
      const bool alone =
          (at == 0 || !IsWordByte(text[at - 1])) && (end == text.size() || !IsWordByte(text[end]));
      if (form.size() < kAnywhere && !alone) {
        at = text.find(form, at + 1);
        continue;
      }
      text.replace(at, form.size(), kMask);
      at = text.find(form, at + kMask.size());
    }
  }
}

// "scheme://user:password@host" anywhere becomes "scheme://***:***@host".
void MaskUserInformation(std::string& text) {
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const std::size_t end = text.find_first_of("/ \t\r\n\"'<>", at + 3);
    const std::size_t last = end == std::string::npos ? text.size() : end;
    const std::size_t sign = text.rfind('@', last - 1);
    if (sign == std::string::npos || sign <= at + 3 || sign >= last) continue;
    text.replace(at + 3, sign - (at + 3), "***:***");
  }
}

std::string ReportFileName() {
  const platform::LocalDateTime t = platform::LocalNow();
  char name[64];
  std::snprintf(name, sizeof name, "Kovalo-Support-%04d%02d%02d-%02d%02d%02d.txt", t.year, t.month,
                t.day, t.hour, t.minute, t.second);
  return name;
}

}  // namespace

std::optional<std::string> SupportDataFolder() {
  if (!FILEPATH.empty()) return FILEPATH;
  return platform::DataFolder();
}

std::string SupportReportText(const std::string& folder) {
  const platform::LocalDateTime now = platform::LocalNow();
  const std::optional<std::string> config = ReadFile(folder + "config.ini");
  const std::vector<ConfigLine> lines = ConfigLines(config.value_or(""));

  std::string report = "Kovalo Agent: Bericht f\xFCr den Support" + kCrLf;
  report += "Erstellt am " + platform::DateText(now) + " um " + platform::TimeText(now) + kCrLf;
  report += Heading("Programm") + BuildText() + kCrLf;
  report += "Dienst: " + platform::LocalToAnsi(platform::ServiceAddress("https", "")) + kCrLf;
  report += Heading("System") + platform::LocalToAnsi(platform::SystemDescription()) + kCrLf;
  report += Heading("Bildschirme") + ScreenText();
  report += Heading("Daten Ordner") + platform::LocalToAnsi(folder) + kCrLf;
  report += ConfigSection(lines, config.has_value());
  report += LimitsSection();
  report += ProbeSection(lines);
  report += FileSection(folder, "download.log");
  report += FileSection(folder, "upload.log");
  report += JournalSection(folder);
  report += CrashSection(folder);
  report += Heading("Ende des Berichts");

  MaskEverywhere(report, KeyForms(lines));
  MaskUserInformation(report);
  return report;
}

bool WriteSupportReport(const std::string& path) {
  const std::optional<std::string> folder = SupportDataFolder();
  if (!folder) return false;
  return platform::ReplaceFileWhole(path, SupportReportText(*folder),
                                    platform::FileAccess::Private);
}

std::optional<std::string> SaveSupportReportOnDesktop() {
  std::vector<std::string> places;
  if (std::optional<std::string> desktop = platform::DesktopFolder())
    places.push_back(*desktop + platform::FolderSeparator());
  if (std::optional<std::string> folder = SupportDataFolder()) places.push_back(*folder);
  const std::string name = ReportFileName();
  for (const std::string& place : places)
    if (WriteSupportReport(place + name)) return place + name;
  return std::nullopt;
}

void SupportReportButton(platform::gui::Dialog* /*parent*/) {
  const std::string title = platform::AnsiToLocal("Bericht f\xFCr den Support");
  const std::string name = ReportFileName();
  std::optional<std::string> path;
  if (std::optional<std::string> desktop = platform::DesktopFolder()) {
    const std::string on_desktop = *desktop + platform::FolderSeparator() + name;
    if (WriteSupportReport(on_desktop)) path = on_desktop;
  }
  if (!path) {
    // No desktop that takes it (none set up, a locked-down one): the user
    // says where.
    const std::optional<std::string> folder = platform::gui::PickFolder(
        "Wohin soll der Bericht f\xFC"
        "r den Support?",
        SupportDataFolder().value_or(""));
    if (!folder) return;
    const std::string chosen = *folder + platform::FolderSeparator() + name;
    if (!WriteSupportReport(chosen)) {
      platform::gui::ShowMessageBox(
          platform::AnsiToLocal(
              "Der Bericht f\xFCr den Support konnte nicht gespeichert werden:\r\n") +
              chosen,
          title, platform::CodePage::Local);
      return;
    }
    path = chosen;
  }
  platform::ShowFileInFolder(*path);
  platform::gui::ShowMessageBox(
      platform::AnsiToLocal("Der Bericht f\xFCr den Support ist gespeichert:\r\n") + *path +
          platform::AnsiToLocal("\r\n\r\nBitte senden Sie diese Datei an den Support."),
      title, platform::CodePage::Local);
}

}  // namespace kovalo
