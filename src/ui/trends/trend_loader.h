#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "history/trend_reader.h"

namespace tavrin {

// What a chart asks for: its sensors over its visible range, at its width in pixel columns.
struct TrendQuery {
    uint64_t generation = 0;
    std::vector<SensorKey> sensors;
    int64_t fromMs = 0;
    int64_t toMs = 0;
    int columns = 1;
};

// The series of a query, in the order of its sensors; no series where the file could not be
// read (`error` says why).
struct TrendAnswer {
    TrendQuery query;
    std::vector<TrendSeries> series;
    std::string error;
};

// Reads series on a thread of its own with its own reader, so the window never waits for the
// file (a year of one sensor, eight sensors' weeks). Only the latest request is answered: one
// asked before it is skipped if not begun, and its answer dropped if it comes back late.
class TrendLoader : public QObject {
    Q_OBJECT
public:
    explicit TrendLoader(std::filesystem::path file, QObject* parent = nullptr);
    ~TrendLoader() override;

    // Queues the query; its generation (the latest from now on).
    uint64_t Request(TrendQuery query);
    uint64_t Latest() const { return latest_->load(); }
    // Hands an answer to the window unless a newer request was made since.
    void Deliver(const TrendAnswer& answer);

signals:
    void Loaded(const tavrin::TrendAnswer& answer);

private:
    std::shared_ptr<std::atomic<uint64_t>> latest_;
    QThread thread_;
    QObject* worker_ = nullptr;
};

// One query read at once on the caller's thread (the loader's worker, tests, benchmarks).
TrendAnswer ReadTrendQuery(TrendReader& reader, const TrendQuery& query);

}  // namespace tavrin

Q_DECLARE_METATYPE(tavrin::TrendAnswer)
