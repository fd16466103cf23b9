# Writes a C++ source that holds the rendered program icon images:
#   cmake -DOUTPUT=<file.cpp> -DICON_DIR=<hicolor folder> -DSIZES=<16;22;...>
#         -P embed_icons.cmake
string(REPLACE "," ";" SIZES "${SIZES}")
set(arrays "")
set(table "")
foreach(side IN LISTS SIZES)
  file(READ "${ICON_DIR}/${side}x${side}/apps/kovalo-agent.png" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kIcon${side}[] = {\n    ${bytes}};\n")
  string(APPEND table "    {${side}, kIcon${side}, sizeof kIcon${side}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from the program icon; do not edit.
#include \"platform/qt/program_icon_data.h\"

namespace platform::gui::qt {
namespace {
${arrays}
const EmbeddedIcon kImages[] = {
${table}};
}  // namespace

std::span<const EmbeddedIcon> ProgramIconImages() { return kImages; }

}  // namespace platform::gui::qt
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
