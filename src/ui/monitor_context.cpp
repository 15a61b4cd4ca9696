#include "ui/monitor_context.h"

#include <atomic>

namespace tavrin {
namespace {
std::atomic<MonitorContext*> published{nullptr};
}

MonitorContext* Context() {
    return published.load();
}
void PublishContext(MonitorContext* context) {
    published.store(context);
}

}  // namespace tavrin
