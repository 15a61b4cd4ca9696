#include "ui/station_journal/station_journal_counter.h"

#include "history/history_reader.h"

namespace tavrin {

StationJournalCounter::StationJournalCounter(std::filesystem::path file, QObject* parent)
    : QObject(parent), file_(std::move(file)) {
    thread_ = std::thread([this] { Run(); });
}

StationJournalCounter::~StationJournalCounter() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StationJournalCounter::Request(const HistoryFilter& filter) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pending_ = filter;
        ++requests_;
    }
    wake_.notify_one();
}

void StationJournalCounter::Run() {
    HistoryReader reader(file_);  // one reader per thread
    for (;;) {
        HistoryFilter filter;
        uint64_t request = 0;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            wake_.wait(hold, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) {
                return;
            }
            filter = *pending_;
            pending_.reset();
            request = requests_;
        }
        const int64_t count = reader.Count(filter);
        // Posted to this object's thread; Qt drops it if the object is gone by then, and the
        // destructor joins this thread before the object goes.
        QMetaObject::invokeMethod(
            this, [this, request, count] { Deliver(request, count); }, Qt::QueuedConnection);
    }
}

void StationJournalCounter::Deliver(uint64_t request, int64_t count) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (request != requests_) {
            return;  // a newer request is on its way
        }
    }
    emit Counted(count);
}

}  // namespace tavrin
