/*
 * Builds a list of the desktop's monitors: the system calls Describe once per monitor, and each
 * call appends to the vector whose address travels through the LPARAM.
 */
#include <windows.h>

#include "platform/gui/screen_layout.h"
#include "platform/win32/gui/win32_gui.h"
#include "platform/win32/wide.h"

namespace platform::gui {
namespace {

BOOL CALLBACK Describe(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* screens = reinterpret_cast<std::vector<ScreenDescription>*>(data);
  MONITORINFOEXW info{};
  // The size of the extended structure is what makes GetMonitorInfoW fill in szDevice as well.
  info.cbSize = sizeof info;
  // TRUE keeps the enumeration going, so a monitor that cannot be queried is only left out.
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  ScreenDescription d;
  d.name = platform::win32::LocalName(info.szDevice);
  d.x = info.rcMonitor.left;
  d.y = info.rcMonitor.top;
  d.width = info.rcMonitor.right - info.rcMonitor.left;
  d.height = info.rcMonitor.bottom - info.rcMonitor.top;
  d.work_width = info.rcWork.right - info.rcWork.left;
  d.work_height = info.rcWork.bottom - info.rcWork.top;
  d.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  screens->push_back(std::move(d));
  return TRUE;
}

}  // namespace

std::vector<ScreenDescription> ScreenLayout() {
  std::vector<ScreenDescription> screens;
  EnumDisplayMonitors(nullptr, nullptr, Describe, reinterpret_cast<LPARAM>(&screens));
  // The program's windows live on the primary screen, at its scaling.
  const double scale = win32::GeometryScale();
  // A screen that is not primary keeps ScreenDescription's initial scale.
  for (ScreenDescription& d : screens)
    if (d.primary) d.scale = scale;
  return screens;
}

}  // namespace platform::gui
