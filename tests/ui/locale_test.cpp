// Numbers the station writes do not follow the desktop's locale: under a Russian desktop
// the C library's decimal separator is a comma, yet readings keep their point until
// ToDecimalComma makes it a comma, once.
#include <QApplication>
#include <QTest>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "model/text_forms.h"
#include "recording/csv_format.h"

namespace tavrin {

class LocaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        if (numeric == nullptr || std::strncmp(numeric, "ru_RU", 5) != 0) {
            QSKIP("ru_RU.UTF-8 is not installed here (scripts/setup-deps makes it)");
        }
    }

    void ReadingsKeepTheirPoint_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("form");
        QTest::newRow("thousands") << 1234.4f << "1234 ";
        QTest::newRow("hundreds") << 123.3f << "123.3  ";
        QTest::newRow("tens") << 12.5f << "12.50 ";
        QTest::newRow("ones") << 1.234f << "1.234 ";
        QTest::newRow("fraction") << 0.5f << "0.5000 ";
        QTest::newRow("negative") << -12.34f << "-12.34 ";
    }

    void ReadingsKeepTheirPoint() {
        QFETCH(float, value);
        QFETCH(QString, form);
        QCOMPARE(QString::fromStdString(FormatReading(value)), form);
        std::string comma = FormatReading(value);
        ToDecimalComma(comma);
        QCOMPARE(QString::fromStdString(comma), QString(form).replace('.', ','));
    }
};

}  // namespace tavrin

int main(int argc, char* argv[]) {
    // What a Russian desktop session hands the station; QApplication takes it over.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    QApplication application(argc, argv);
    tavrin::LocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "locale_test.moc"
