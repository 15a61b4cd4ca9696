#pragma once

namespace tavrin {

// The system error sound played for alarms.
class IAlarmSound {
public:
    virtual ~IAlarmSound() = default;
    // True when a sound was issued; a false result is retried by the caller later.
    virtual bool Play() = 0;
};

}  // namespace tavrin
