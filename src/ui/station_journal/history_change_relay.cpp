/*
 * Plugs the store's SetOnChanged into ChangeRelay, capturing the store by reference without owning
 * it.
 */
#include "ui/station_journal/history_change_relay.h"

#include "history/history_store.h"

namespace tavrin {

HistoryChangeRelay::HistoryChangeRelay(HistoryStore& store, QObject* parent)
    : ChangeRelay([&store](Listener listener) { store.SetOnChanged(std::move(listener)); },
                  parent) {}

}  // namespace tavrin
