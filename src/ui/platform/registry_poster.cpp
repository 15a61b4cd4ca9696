/*
 * Two routes to a registry's Post: the class uses the registry it was given, the free function the
 * process-wide one, passing its result back.
 */
#include "ui/platform/registry_poster.h"

namespace tavrin {

void RegistryPoster::Post(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
    registry_.Post(window, id, wParam, lParam);
}

bool PostWindowMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
    return WindowRegistry::Instance().Post(window, id, wParam, lParam);
}

}  // namespace tavrin
