#include <QtTest>

#include "spectrum/core/plotrules.h"

class TestPlotRules : public QObject
{
    Q_OBJECT

private slots:
    void frequencyAxis_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("maxMajor");
        QTest::newRow("470-862") << 392 << 50 << 7;
        QTest::newRow("174-230") << 56 << 10 << 5;
        QTest::newRow("150 is still small") << 150 << 10 << 15;
        QTest::newRow("151") << 151 << 20 << 7;
        QTest::newRow("300 is still medium") << 300 << 20 << 15;
        QTest::newRow("301") << 301 << 50 << 6;
        QTest::newRow("999") << 999 << 50 << 19;
        QTest::newRow("1000") << 1000 << 100 << 10;
        QTest::newRow("1999") << 1999 << 100 << 19;
        QTest::newRow("2000") << 2000 << 200 << 10;
        QTest::newRow("empty span") << 0 << 10 << 0;
    }
    void frequencyAxis()
    {
        QFETCH(int, span);
        QFETCH(int, step);
        QFETCH(int, maxMajor);
        QCOMPARE(plotrules::frequencyStep(span), step);
        QCOMPARE(plotrules::frequencyMaxMajor(span), maxMajor);
    }

    void exportWidth_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("widthMM");
        QTest::newRow("100") << 100 << 250;
        QTest::newRow("249") << 249 << 250;
        QTest::newRow("250") << 250 << 250;
        QTest::newRow("392") << 392 << 392;
        QTest::newRow("499") << 499 << 499;
        QTest::newRow("500") << 500 << 250;
        QTest::newRow("818") << 818 << 409;
        QTest::newRow("999") << 999 << 499;
        QTest::newRow("1000") << 1000 << 250;
        QTest::newRow("1150") << 1150 << 287;
        QTest::newRow("2100") << 2100 << 525;
        QTest::newRow("2101") << 2101 << 262;
        QTest::newRow("2200") << 2200 << 275;
        QTest::newRow("inverted axis") << -20 << 250;
    }
    void exportWidth()
    {
        QFETCH(int, span);
        QFETCH(int, widthMM);
        QCOMPARE(plotrules::exportWidthMM(span), widthMM);
    }

    void levelTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("tracker");
        QTest::addColumn<QString>("moved");
        QTest::newRow("raw gain truncates") << 0 << 12345.9 << "\n12345"
                                            << ";  12345";
        QTest::newRow("dBm") << 1 << -45.1274 << "\n-45.127 dBm"
                             << ";  -45.127 dBm";
        QTest::newRow("dBmV") << 2 << 3.5 << "\n3.500 dBmV"
                              << ";  3.500 dBmV";
        QTest::newRow("dBuV") << 3 << 61.25 << QString::fromUtf8("\n61.250 dB\u00b5V")
                              << QString::fromUtf8(";  61.250 dB\u00b5V");
        QTest::newRow("unknown mode is dBm") << 7 << -80.0 << "\n-80.000 dBm"
                                             << ";  -80.000 dBm";
    }
    void levelTexts()
    {
        QFETCH(int, mode);
        QFETCH(double, level);
        QFETCH(QString, tracker);
        QFETCH(QString, moved);
        QCOMPARE(plotrules::trackerLevelText(mode, level), tracker);
        QCOMPARE(plotrules::movedLevelText(mode, level), moved);
    }

    void frequencyTextRounds()
    {
        QCOMPARE(plotrules::frequencyText(473.6), QString("474 MHz"));
        QCOMPARE(plotrules::frequencyText(48.0), QString("48 MHz"));
    }
};

QTEST_APPLESS_MAIN(TestPlotRules)
#include "tst_plotrules.moc"
