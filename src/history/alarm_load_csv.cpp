/*
 * Lays a computed AlarmLoad out as CSV rows without touching the database. The title and the
 * period come first, then either one line saying why there are no figures, or the totals and a run
 * of sections. Each section opens with an empty row, a heading and column titles, which stay even
 * when its list is empty. Journal text and SQLite's error message pass through Cell before they
 * are joined into a row.
 */
#include <cstdio>
#include <ctime>

#include "history/alarm_load.h"
#include "platform/cp1251.h"
#include "platform/local_time.h"
#include "recording/csv_format.h"

namespace tavrin {
namespace {

// Text from the file, which may be any bytes: one cell, no separator, no line break.
std::string Cell(std::string_view bytes) {
    std::string text = RepairUtf8(bytes);
    for (char& c : text) {
        // Without the cast, a platform with signed char would see the bytes of a Cyrillic letter
        // as negative, below 0x20, and blank them. In UTF-8 those bytes are 0x80 or more, so
        // replacing ASCII bytes never splits a letter.
        const auto byte = static_cast<unsigned char>(c);
        if (c == ';') {
            c = ',';
        } else if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// `format` must take exactly one double; the result is cut at 63 characters.
std::string Decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    std::string cell = text;
    ToDecimalComma(cell);
    return cell;
}

std::string Hours(int64_t seconds) {
    // The cast before the division keeps the fraction: 100000 s gives 27,78, not 27.
    return Decimal(static_cast<double>(seconds) / 3600, "%.2f");
}

std::string Controller(const AlarmLoadAlarm& alarm) {
    std::string text = std::to_string(alarm.identity.address);
    if (!alarm.title.empty()) {
        text += " '" + Cell(alarm.title) + "'";
    }
    return text;
}

std::string Device(const AlarmLoadIdentity& identity) {
    const std::string number = std::to_string(identity.device);
    switch (identity.deviceKind) {
        case 0:
            return "контроллер";
        case 1:
            return "датчик " + number;
        case 2:
            return "реле " + number;
        default:
            // The kind is read from the database unchecked, so an unknown one still shows its
            // device number.
            return "устройство " + number;
    }
}

// The cells naming an alarm, before each section's own.
std::vector<std::string> AlarmCells(const AlarmLoadAlarm& alarm) {
    return {Controller(alarm), Device(alarm.identity), Cell(alarm.text)};
}

// `cells` is taken by value, so alarmTitles can head several sections unchanged.
std::string Row(std::vector<std::string> cells, std::initializer_list<std::string> more) {
    cells.insert(cells.end(), more);
    return JoinCsvCells(cells);
}

}  // namespace

std::vector<std::string> AlarmLoadCsvRows(const AlarmLoad& load) {
    std::vector<std::string> rows;
    rows.push_back("Нагрузка тревог");
    rows.push_back(JoinCsvCells({"Период", LocalTimeText(load.from), LocalTimeText(load.to)}));
    // A load with either failing status has zero counts, which would read as a quiet period if the
    // sections were printed.
    if (load.status == AlarmLoadStatus::kBadPeriod) {
        rows.push_back("Начало периода позже его конца");
        return rows;
    }
    if (load.status == AlarmLoadStatus::kUnreadable) {
        rows.push_back(JoinCsvCells({"Журнал станции не прочитан", Cell(load.error.message)}));
        return rows;
    }
    rows.push_back(JoinCsvCells({"Тревог за период", std::to_string(load.alarms)}));
    rows.push_back(
        JoinCsvCells({"Из них без указания условия", std::to_string(load.withoutIdentity)}));
    // 36 alarms over a day of 86400 s make 36 * 600 / 86400 = 0,25. The 10 minutes are spelled out
    // here and must follow kWindowSeconds.
    rows.push_back(
        JoinCsvCells({"Тревог за 10 минут: в среднем", Decimal(load.averagePerWindow, "%.2f")}));
    // The count decides, not the start: with no alarms the start is 0, which would print as a real
    // time.
    rows.push_back(JoinCsvCells(
        {"худшее окно", std::to_string(load.worstWindowCount),
         load.worstWindowCount > 0 ? LocalTimeText(load.worstWindowStart) : std::string()}));

    // The same three columns, in the same order, as AlarmCells gives.
    const std::vector<std::string> alarmTitles = {"Контроллер", "Устройство", "Тревога"};
    rows.push_back({});
    rows.push_back("Периоды лавины тревог");
    rows.push_back(JoinCsvCells({"Начало", "Конец", "Тревог"}));
    for (const AlarmFlood& flood : load.floods) {
        rows.push_back(JoinCsvCells(
            {LocalTimeText(flood.start), LocalTimeText(flood.end), std::to_string(flood.count)}));
    }

    rows.push_back({});
    rows.push_back("Самые частые тревоги");
    rows.push_back(Row(alarmTitles, {"Раз"}));
    for (const FrequentAlarm& frequent : load.frequent) {
        rows.push_back(Row(AlarmCells(frequent.alarm), {std::to_string(frequent.count)}));
    }

    rows.push_back({});
    rows.push_back("Дребезжащие тревоги");
    rows.push_back(Row(alarmTitles, {"Минут с дребезгом", "Наибольшее за минуту"}));
    for (const ChatteringAlarm& chattering : load.chattering) {
        rows.push_back(Row(AlarmCells(chattering.alarm), {std::to_string(chattering.minutes),
                                                          std::to_string(chattering.worstCount)}));
    }

    rows.push_back({});
    rows.push_back("Затянувшиеся тревоги");
    rows.push_back(Row(alarmTitles, {"С", "Длительность, ч", "Активна в конце периода"}));
    // `since` may lie before the period, so the hours can exceed the period's own length.
    for (const StandingAlarm& standing : load.standing) {
        rows.push_back(
            Row(AlarmCells(standing.alarm), {LocalTimeText(standing.since), Hours(standing.seconds),
                                             standing.activeAtEnd ? "да" : "нет"}));
    }

    rows.push_back({});
    rows.push_back("Отложенные тревоги");
    rows.push_back(Row(alarmTitles, {"Раз", "Отложена всего, ч"}));
    for (const ShelvedAlarmLoad& shelved : load.shelved) {
        rows.push_back(Row(AlarmCells(shelved.alarm),
                           {std::to_string(shelved.times), Hours(shelved.seconds)}));
    }

    rows.push_back({});
    rows.push_back("Медианное время подтверждения");
    rows.push_back(JoinCsvCells({"Медиана, с", "Подтверждено", "Не подтверждено"}));
    // The median cell stays empty when nothing was acknowledged, since 0 would mean at once. One
    // decimal is enough: delays of 10 and 15 s give 12,5. The two counts add up to the period's
    // alarms.
    rows.push_back(JoinCsvCells(
        {load.medianAcknowledgeSeconds ? Decimal(*load.medianAcknowledgeSeconds, "%.1f")
                                       : std::string(),
         std::to_string(load.acknowledged), std::to_string(load.unacknowledged)}));
    return rows;
}

}  // namespace tavrin
