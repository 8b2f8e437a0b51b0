/*
 * Checks the functions that turn a tuner's standard, modulation and code rate numbers into display
 * text. names_data() lists codes with the text wanted, and names() runs once per row. neverNull()
 * sweeps a block of codes without fixed texts. Both tests reach the three functions through
 * nameOf(), which picks one by table number.
 */
#include <QtTest>

#include <limits>

#include "tuner/core/paramnames.h"

// What the names must get right: the edges of each table, codes outside it (negative ones too,
// compared unsigned), and the codes inside that a tuner reports without a name.
class TestParamNames : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void neverNull();
};

namespace {
// The rows carry these as int(...), because the column is declared int and Qt Test checks a row's
// value against its column's type.
enum Table { Standard, Modulation, CodeRate };

const char* nameOf(int table, int code)
{
    // CodeRate takes the default branch, so every path returns a value. A table added to the enum
    // needs its own case, or it would be tested as a code rate.
    switch (table) {
    case Standard:
        return standardName(code);
    case Modulation:
        return modulationName(code);
    default:
        return codeRateName(code);
    }
}
} // namespace

void TestParamNames::names_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const int intMin = std::numeric_limits<int>::min();
    const int intMax = std::numeric_limits<int>::max();

    QTest::newRow("standard first named") << int(Standard) << 1 << "DVB-S";
    QTest::newRow("standard DVB-T2") << int(Standard) << 7 << "DVB-T2";
    QTest::newRow("standard last") << int(Standard) << 14 << "ISDB-S";
    // AUTO, J83B and ISDB-C are sent but never reported under a name.
    QTest::newRow("standard auto") << int(Standard) << 0 << "Unknown";
    QTest::newRow("standard J83B") << int(Standard) << 11 << "Unknown";
    QTest::newRow("standard ISDB-C") << int(Standard) << 13 << "Unknown";
    QTest::newRow("standard past end") << int(Standard) << 15 << "Unknown";
    // As unsigned, -1 is 4294967295, far beyond the last code, 14. A signed check of the upper end
    // alone would let it through.
    QTest::newRow("standard -1") << int(Standard) << -1 << "Unknown";
    QTest::newRow("standard int min") << int(Standard) << intMin << "Unknown";
    QTest::newRow("standard int max") << int(Standard) << intMax << "Unknown";

    QTest::newRow("modulation first named") << int(Modulation) << 1 << "QPSK";
    QTest::newRow("modulation 256QAM") << int(Modulation) << 22 << "256QAM";
    QTest::newRow("modulation last") << int(Modulation) << 34 << "256APSK_L";
    QTest::newRow("modulation 0") << int(Modulation) << 0 << "Unknown";
    // 26 lies between the named ends 1 and 34, so a range check alone cannot catch it.
    QTest::newRow("modulation 26") << int(Modulation) << 26 << "Unknown";
    QTest::newRow("modulation past end") << int(Modulation) << 35 << "Unknown";
    QTest::newRow("modulation -1") << int(Modulation) << -1 << "Unknown";
    QTest::newRow("modulation int min") << int(Modulation) << intMin << "Unknown";

    QTest::newRow("code rate first named") << int(CodeRate) << 1 << "1/2";
    QTest::newRow("code rate 3/5") << int(CodeRate) << 13 << "3/5";
    QTest::newRow("code rate last") << int(CodeRate) << 27 << "77/90";
    QTest::newRow("code rate 0") << int(CodeRate) << 0 << "?/?";
    QTest::newRow("code rate past end") << int(CodeRate) << 28 << "?/?";
    QTest::newRow("code rate -1") << int(CodeRate) << -1 << "?/?";
    QTest::newRow("code rate int min") << int(CodeRate) << intMin << "?/?";
}

void TestParamNames::names()
{
    QFETCH(int, table);
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(QString(nameOf(table, code)), name);
}

// Callers print the result as it stands, whatever the tuner sends.
void TestParamNames::neverNull()
{
    // Codes -64 to 63 take in both ends of the three tables, whose last codes are 14, 34 and 27.
    for (int table : {Standard, Modulation, CodeRate})
        for (int code = -64; code < 64; ++code) {
            const char* name = nameOf(table, code);
            // The pointer is tested before it is read, and an empty string fails as well as a
            // null.
            QVERIFY2(name && *name, qPrintable(QString("table %1, code %2").arg(table).arg(code)));
        }
}

QTEST_APPLESS_MAIN(TestParamNames)
#include "tst_paramnames.moc"
