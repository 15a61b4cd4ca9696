/*
 * Reads trend series on a thread of its own and hands back only the answer to the latest request.
 * Request numbers each query and queues it to the worker, which reads it and queues the answer to
 * the loader's thread, where Deliver emits Loaded. The shared counter latest_ holds the newest
 * number, and a query or answer with another number is dropped.
 */
#include "ui/trends/trend_loader.h"

namespace tavrin {
namespace {

// Lives on the loader's thread; owns the reader (one reader per thread).
class TrendWorker : public QObject {
public:
    TrendWorker(std::filesystem::path file, std::shared_ptr<std::atomic<uint64_t>> latest,
                TrendLoader* loader)
        : reader_(std::move(file)), latest_(std::move(latest)), loader_(loader) {}

    void Read(const TrendQuery& query) {
        // Checked when the query's turn comes, so a burst of requests costs few reads; a read
        // already begun runs to its end.
        if (query.generation != latest_->load()) {
            return;  // a newer request is queued behind this one
        }
        TrendAnswer answer = ReadTrendQuery(reader_, query);
        QMetaObject::invokeMethod(
            loader_, [loader = loader_, answer = std::move(answer)] { loader->Deliver(answer); },
            Qt::QueuedConnection);
    }

private:
    TrendReader reader_;
    std::shared_ptr<std::atomic<uint64_t>> latest_;
    TrendLoader* loader_;
};

}  // namespace

TrendAnswer ReadTrendQuery(TrendReader& reader, const TrendQuery& query) {
    TrendAnswer answer{query, {}, {}};
    for (const SensorKey& sensor : query.sensors) {
        std::optional<TrendSeries> series =
            reader.Series(sensor, query.fromMs, query.toMs, query.columns);
        if (!series) {
            answer.error = reader.LastError().message;
            // An empty series stands in for the failed one, so answer.series stays in step with
            // query.sensors. The other sensors are still read, and the last error is the one
            // reported.
            series.emplace();
        }
        answer.series.push_back(std::move(*series));
    }
    return answer;
}

TrendLoader::TrendLoader(std::filesystem::path file, QObject* parent)
    : QObject(parent), latest_(std::make_shared<std::atomic<uint64_t>>(0)) {
    qRegisterMetaType<TrendAnswer>();
    worker_ = new TrendWorker(std::move(file), latest_, this);
    // Qt moves only objects without a parent, so the worker is made without one and is deleted
    // when the thread finishes.
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("trends"));
    thread_.start();
}

TrendLoader::~TrendLoader() {
    latest_->store(UINT64_MAX);  // whatever is queued is skipped
    thread_.quit();
    // Waits out a read in progress, as the worker still uses the loader's pointer and a running
    // QThread must not be destroyed.
    thread_.wait();
}

uint64_t TrendLoader::Request(TrendQuery query) {
    // fetch_add returns the old number, so the first request gets 1.
    const uint64_t generation = latest_->fetch_add(1) + 1;
    query.generation = generation;
    auto* worker = static_cast<TrendWorker*>(worker_);
    QMetaObject::invokeMethod(
        worker_, [worker, query = std::move(query)] { worker->Read(query); }, Qt::QueuedConnection);
    return generation;
}

void TrendLoader::Deliver(const TrendAnswer& answer) {
    // Checked again because a newer request may have come while this one was being read or its
    // answer was queued.
    if (answer.query.generation != latest_->load()) {
        return;  // the chart moved on since this was asked
    }
    emit Loaded(answer);
}

}  // namespace tavrin
