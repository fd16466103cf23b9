/* Numbers of the program's resources, shared by the resource script
 * (packaging/windows/kovalo_agent.rc.in) and the code that loads them. Plain
 * defines: the resource compiler reads this file too. */
#ifndef KOVALO_PLATFORM_WIN32_RESOURCE_IDS_H
#define KOVALO_PLATFORM_WIN32_RESOURCE_IDS_H

/* The program icon of the agent's windows. */
#define KOVALO_IDI_PROGRAM 4001
/* The version text ("1.0.5") in the string table, shown in the settings
 * window's title. */
#define KOVALO_IDS_VERSION 3002

#endif
