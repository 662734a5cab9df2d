#include "app/qtplatform.h"

#include <QTest>

class tst_QtPlatform : public QObject
{
    Q_OBJECT

private slots:
    void joinsChosenFiles_data();
    void joinsChosenFiles();
};

void tst_QtPlatform::joinsChosenFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("answer");

    const QString nul(QChar(0));
    // clang-format off
    QTest::newRow("one file is its path") << QStringList{"/m/a.nsf"} << QStringList{"/m/a.nsf"};
    QTest::newRow("two files: folder then names") << QStringList{"/m/a.nsf", "/m/b.nsf"} << QStringList{"/m", "a.nsf", "b.nsf"};
    QTest::newRow("root folder keeps one separator") << QStringList{"/a.nsf", "/b.nsf"} << QStringList{"/", "a.nsf", "b.nsf"};
    QTest::newRow("several folders share their common one") << QStringList{"/m/x/a.nsf", "/m/y/b.nsf"} << QStringList{"/m", "x/a.nsf", "y/b.nsf"};
    QTest::newRow("a folder name is no prefix of another") << QStringList{"/m/ab/a.nsf", "/m/abc/b.nsf"} << QStringList{"/m", "ab/a.nsf", "abc/b.nsf"};
    // clang-format on
}

// The answer is what the add splits again: folder, NUL, name, NUL, name.
void tst_QtPlatform::joinsChosenFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, answer);
    QCOMPARE(QtPlatform::joinChosenFiles(files), answer.join(QChar(0)));
}

QTEST_MAIN(tst_QtPlatform)
#include "tst_qtplatform.moc"
