/*
 * The constructor builds the condition's text once and Bind supplies its values later, so both
 * must treat the optional address alike and keep the same parameter order.
 */
#include "history/history_filter_sql.h"

namespace tavrin {

HistoryFilterSql::HistoryFilterSql(const HistoryFilter& filter) : filter_(filter) {
    condition_ = "time >= ? AND time <= ?";
    if (filter_.address) {
        condition_ += " AND address = ?";
    }
    std::string kinds;
    const auto addKind = [&kinds](bool wanted, HistoryKind kind) {
        if (wanted) {
            kinds += (kinds.empty() ? "" : ",") + std::to_string(static_cast<int>(kind));
        }
    };
    addKind(filter_.alarms, HistoryKind::kAlarm);
    addKind(filter_.operations, HistoryKind::kOperation);
    addKind(filter_.station, HistoryKind::kStation);
    // All three kinds make "1,2,3", five characters, and need no condition; this relies on
    // one-digit kind numbers. With no kind wanted, "AND 0" matches nothing.
    if (kinds.size() < 5) {  // not all three kinds
        condition_ += kinds.empty() ? " AND 0" : " AND kind IN (" + kinds + ")";
    }
    if (filter_.unacknowledgedOnly) {
        condition_ += " AND event IN (1, 2) AND acked = 0";
    }
}

// Starting at 1, it returns 4 with an address and 3 without.
int HistoryFilterSql::Bind(SqliteStatement& statement, int firstParameter) const {
    int next = firstParameter;
    statement.Bind(next++, filter_.from);
    statement.Bind(next++, filter_.to);
    if (filter_.address) {
        statement.Bind(next++, static_cast<int64_t>(*filter_.address));
    }
    return next;
}

}  // namespace tavrin
