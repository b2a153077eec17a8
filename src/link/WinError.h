// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumi {

// The system's own words for a Win32 error code, without the final period,
// so that they read inside a sentence.
QString windowsErrorText(unsigned long code);

} // namespace lumi
