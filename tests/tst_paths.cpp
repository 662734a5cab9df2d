/*
 * Checks how DirectoryOf and FileNameOf split a path at its last '/' once at most one trailing '/'
 * is dropped. The directory keeps its separator, a name without one has an empty directory, and
 * '\' is an ordinary character.
 */
#include "util/paths.h"

#include <QTest>

class tst_Paths : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void tst_Paths::split_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");

    QTest::newRow("full path") << "/music/nsf/a.nsf" << "/music/nsf/" << "a.nsf";
    QTest::newRow("bare name") << "a.nsf" << "" << "a.nsf";
    QTest::newRow("root file") << "/a.nsf" << "/" << "a.nsf";
    QTest::newRow("one trailing separator is dropped first") << "/music/nsf/" << "/music/" << "nsf";
    // With "/music//" only the last slash goes, leaving "/music/": the directory is "/music/" and
    // the name is empty.
    QTest::newRow("only one trailing separator is dropped") << "/music//" << "/music/" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("separator alone") << "/" << "" << "";
    QTest::newRow("backslash is an ordinary character") << "/m/a\\b.nsf" << "/m/" << "a\\b.nsf";
}

void tst_Paths::split()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QCOMPARE(DirectoryOf(path), directory);
    QCOMPARE(FileNameOf(path), name);
}

QTEST_GUILESS_MAIN(tst_Paths)
#include "tst_paths.moc"
