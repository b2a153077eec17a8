// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace lumi::test {

// Runs `work` in a child process as the user nobody, in no group, and gives
// back what it returned; nothing when the child could not become nobody (the
// caller is not root) or did not end by itself.
std::optional<QByteArray> runAsNobody(const std::function<QByteArray()> &work);

} // namespace lumi::test
