#pragma once

#include <string>

#include "history/history_entry.h"
#include "history/sqlite_db.h"

namespace tavrin {

// A filter as an SQL condition over the entries table. The condition holds only fixed text
// and numbered parameters; Bind fills them from the filter, starting at firstParameter, and
// gives the number of the next free parameter.
class HistoryFilterSql {
public:
    explicit HistoryFilterSql(const HistoryFilter& filter);

    const std::string& Condition() const { return condition_; }
    int Bind(SqliteStatement& statement, int firstParameter) const;

private:
    HistoryFilter filter_;
    std::string condition_;
};

}  // namespace tavrin
