// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a child: the kernel's clock state reads as never
// synchronised, as on a machine without a time service, whatever this
// machine's clock is.
#include <sys/timex.h>

extern "C" {

int ntp_adjtime(struct timex *tx)
{
    tx->status = STA_UNSYNC;
    tx->maxerror = 16000000;
    return TIME_ERROR;
}

int adjtimex(struct timex *tx)
{
    return ntp_adjtime(tx);
}

} // extern "C"
