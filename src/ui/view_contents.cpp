/*
 * Connects each kind of view to a function that creates its content window, and installs the
 * openers of the network dialogs. Only the factories are stored here; a window comes into being
 * when its factory is called.
 */
#include "ui/view_contents.h"

#include "ui/frame/monitor_view_window.h"
#include "ui/journals/journal_view_content_window.h"
#include "ui/journals/me_journal_view_content_window.h"
#include "ui/journals/th_journal_view_content_window.h"
#include "ui/dialogs/network_dialogs.h"
#include "ui/network/network_view_content_window.h"
#include "ui/sensors/sensors_view_content_window.h"

namespace tavrin {

namespace {

// Content must derive from ControllerContentWindow and be constructible from a parent and an
// address. The factory returns a plain pointer to a new object.
template <class Content>
ContentFactory Make() {
    return [](QWidget* parent, uint8_t address) -> ControllerContentWindow* {
        return new Content(parent, address);
    };
}

}  // namespace

void RegisterViewContents() {
    ViewContentFactory(kViewReadings) = Make<SensorsViewContentWindow>();
    ViewContentFactory(kViewNetwork) = Make<NetworkViewContentWindow>();
    ViewContentFactory(kViewEventJournal) = Make<JournalViewContentWindow>();
    ViewContentFactory(kViewThresholdJournal) = Make<ThJournalViewContentWindow>();
    ViewContentFactory(kViewMeasurementJournal) = Make<MeJournalViewContentWindow>();
    InstallNetworkDialogOpeners();
}

}  // namespace tavrin
