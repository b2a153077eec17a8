// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as a core file is: the screen-free parts' headers build so.
#include "beacon/BeaconLog.h"
#include "beacon/ScheduleFile.h"
#include "common/Files.h"
#include "link/DeviceLink.h"
#include "link/SerialModule1.h"
#include "link/SettingsFile.h"
#include "rigctl/RigctlServer.h"
#include "spots/SpotService.h"
#include "status/PortProbe.h"

int coreRuleProbe() { return lumi::SettingsFile::kDefaultPortText[0]; }
