// SPDX-License-Identifier: GPL-3.0-or-later
// A rigctld client's bytes in any cut: the session answers every line but a
// blank one, never with a positive code, keeps no more than one line's cap,
// every set it accepts is a frequency the board can take, and every mode it
// accepts is answered back by "m".

#include "rigctl/RigctlProtocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkReplies(const QByteArray &replies)
{
    check(replies.isEmpty() || replies.endsWith('\n'), "reply without line end");
    qsizetype at = 0;
    while ((at = replies.indexOf("RPRT ", at)) >= 0) {
        at += 5;
        check(at < replies.size() && (replies[at] == '0' || replies[at] == '-'), "positive RPRT code");
    }
}

void checkSets(const QList<qint64> &sets)
{
    for (qint64 hz : sets)
        check(hz >= lumi::rigctl::kLowestHz && hz <= lumi::rigctl::kHighestHz && hz % lumi::rigctl::kStepHz == 0,
              "set outside the board's range or grid");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    // The whole input as one line.
    const lumi::rigctl::Mode start;
    const lumi::rigctl::Outcome o = lumi::rigctl::respond(input, 7038600, start);
    bool blank = true;
    for (char c : input)
        blank = blank && (c == ' ' || c == '\t');
    check(o.reply.isEmpty() == blank, blank ? "reply to a blank line" : "line without a reply");
    check(o.reply.isEmpty() || o.reply.endsWith('\n'), "reply without line end");
    checkReplies(o.reply);
    if (o.setHz)
        checkSets({*o.setHz});
    if (o.setMode) {
        const lumi::rigctl::Outcome m = lumi::rigctl::respond("m", 7038600, *o.setMode);
        check(m.reply == o.setMode->name + '\n' + QByteArray::number(o.setMode->passbandHz) + '\n',
              "mode not answered back");
    }

    // The input as a stream, cut where its first byte says.
    lumi::rigctl::Session session;
    lumi::rigctl::Mode mode;
    const qsizetype cut = size > 0 ? 1 + data[0] % 64 : 1;
    for (qsizetype i = 0; i < input.size(); i += cut) {
        const QByteArrayView chunk = input.sliced(i, std::min(cut, input.size() - i));
        const lumi::rigctl::Session::Step step = session.feed(chunk, 7038600, mode);
        checkReplies(step.replies);
        checkSets(step.sets);
        if (step.mode)
            mode = *step.mode;
        check(session.pending() <= lumi::rigctl::kLineCap, "line buffer past its cap");
    }
    return 0;
}
