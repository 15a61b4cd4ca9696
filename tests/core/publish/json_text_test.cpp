/*
 * Compares the JSON writer's output, character for character, with the text expected on the wire.
 * JsonString and JsonNumber are tried alone, then through the chained JsonObject builder, whose
 * Finish closes the object. The last test repeats number output under another locale, which is
 * state of the whole process and so has to be put back.
 */
#include "publish/json_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tavrin {
namespace {

TEST(JsonTextTest, StringsAreEscapedAndWellFormed) {
    // The NUL case passes its length, 9, because a std::string built from the bare literal would
    // end at the NUL. The cut-off sequence E2 82 gives two U+FFFD, one per byte.
    const std::pair<std::string, std::string> cases[] = {
        {"Котельная №2", "\"Котельная №2\""},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Записи", R"("C:\\Записи")"},
        {"line\r\nnext\ttab", R"("line\r\nnext\ttab")"},
        {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
        {"\x1F\x7F", "\"\\u001f\x7F\""},
        {"/ stays", "\"/ stays\""},
        // Bytes that are not UTF-8 (a Windows-1251 name read as it is) become U+FFFD.
        {"\xCA\xEE\xF2\xE5\xEB", "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""},
        {"ok\xE2\x82", "\"ok\uFFFD\uFFFD\""},
        {"\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(JsonString(text), json) << text;
    }
}

TEST(JsonTextTest, NumbersAreTheShortestThatReadBack) {
    // The pair stores a double, so 12.3f arrives widened and must still print as 12.3, while 1.0 /
    // 3 is no float value and needs 16 digits. JSON has no NaN or infinity, hence null.
    const std::pair<double, std::string> cases[] = {
        {12.3f, "12.3"},  // a controller's float, not 12.300000190734863
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {-0.05f, "-0.05"},
        {1234.0, "1234"},
        {0.0, "0"},
        {1e-7f, "1e-07"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& [value, json] : cases) {
        EXPECT_EQ(JsonNumber(value), json) << value;
    }
}

TEST(JsonTextTest, ObjectsKeepTheirOrderAndTellAbsentValuesAsNull) {
    const std::string json = JsonObject()
                                 .Text("name", "CH4")
                                 .Integer("address", 247)
                                 .Number("value", 2.5)
                                 .Number("missing", std::nullopt)
                                 .Boolean("ready", true)
                                 .Time("time", 1700000000)
                                 .Time("since", std::nullopt)
                                 .Raw("list", "[1,2]")
                                 .Finish();
    EXPECT_EQ(json, R"({"name":"CH4","address":247,"value":2.5,"missing":null,"ready":true,)"
                    R"("time":"2023-11-14T22:13:20Z","since":null,"list":[1,2]})");
    EXPECT_EQ(JsonObject().Finish(), "{}");
}

// A Russian desktop's decimal comma must never reach the broker.
TEST(JsonTextTest, NumbersKeepTheirPointUnderARussianLocale) {
    // The string setlocale returns may be overwritten by a later call, so it is copied.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed here (scripts/setup-deps makes it)";
    }
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 2.5);
    // Results are gathered here and checked after the locale is restored: a failed ASSERT returns
    // at once and would leave later tests under the Russian locale.
    const std::string number = JsonNumber(2.5);
    const std::string object = JsonObject().Number("value", 1234.5f).Finish();
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_STREQ(printed, "2,5");  // the locale is really in force
    EXPECT_EQ(number, "2.5");
    EXPECT_EQ(object, R"({"value":1234.5})");
}

}  // namespace
}  // namespace tavrin
