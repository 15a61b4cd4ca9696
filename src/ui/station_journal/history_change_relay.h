#pragma once

#include "ui/change_relay.h"

namespace tavrin {

class HistoryStore;

// The store's commits as a signal on the window thread (the status line, the journal window).
class HistoryChangeRelay : public ChangeRelay {
public:
    explicit HistoryChangeRelay(HistoryStore& store, QObject* parent = nullptr);
};

}  // namespace tavrin
