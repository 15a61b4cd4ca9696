/*
 * Holds one program-wide set of callbacks for trends; opening or closing does nothing until they
 * are installed.
 */
#include "ui/trends_host.h"

namespace tavrin {

TrendsHost& Trends() {
    static TrendsHost host;
    return host;
}

void OpenTrends(const TrendRequest& request) {
    if (Trends().open) {
        Trends().open(request);
    }
}

void CloseTrends() {
    if (Trends().closeAll) {
        Trends().closeAll();
    }
}

}  // namespace tavrin
