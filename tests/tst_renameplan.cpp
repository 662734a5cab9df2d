#include "nsffixture.h"
#include "rename/renameplan.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The plan of a run as both programs make it: a file's new path and what is at it on its own,
// and the issue each file gets from the files before it.
class tst_RenamePlan : public QObject
{
    Q_OBJECT

private slots:
    void targetIsTheFolderAndThePreview_data();
    void targetIsTheFolderAndThePreview();
    void checkerLooksInEachFilesOwnFolder();
    void plannerRules_data();
    void plannerRules();
    void plannerKeepsEveryClaimOfALargeRun();
};

namespace {

// One row of a run: "target|fixed|occupied|renamedAway", fixed a PreviewIssueKey word.
PlannedName plannedRow(const QString &row, bool *renamedAway)
{
    const QStringList parts = row.split(QLatin1Char('|'));
    PlannedName name;
    name.target = parts.at(0);
    const QString fixed = parts.at(1);
    name.check.fixed = fixed == QLatin1String("unchanged")     ? PreviewIssue::Unchanged
                       : fixed == QLatin1String("hidden_name") ? PreviewIssue::HiddenName
                       : fixed == QLatin1String("too_long")    ? PreviewIssue::TooLong
                                                               : PreviewIssue::None;
    name.check.occupied = parts.at(2) == QLatin1String("1");
    *renamedAway = parts.at(3) == QLatin1String("1");
    return name;
}

} // namespace

void tst_RenamePlan::targetIsTheFolderAndThePreview_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");

    // clang-format off
    QTest::newRow("a file of the current folder") << "a.nsf" << "New.nsf";
    QTest::newRow("a relative folder") << "dir/a.nsf" << "dir/New.nsf";
    QTest::newRow("folders below folders") << "dir/sub/a.nsf" << "dir/sub/New.nsf";
    QTest::newRow("an absolute path") << "/abs/dir/a.nsf" << "/abs/dir/New.nsf";
    QTest::newRow("the root folder") << "/a.nsf" << "/New.nsf";
    QTest::newRow("a trailing separator belongs to the name") << "dir/a.nsf/" << "dir/New.nsf";
    QTest::newRow("a trailing separator, no folder") << "a.nsf/" << "New.nsf";
    QTest::newRow("two separators in a row") << "dir//a.nsf" << "dir//New.nsf";
    QTest::newRow("letters beyond ASCII") << "d\u00e9j\u00e0/\u65e5.nsf" << "d\u00e9j\u00e0/New.nsf";
    // clang-format on
}

void tst_RenamePlan::targetIsTheFolderAndThePreview()
{
    QFETCH(QString, path);
    QFETCH(QString, target);
    TargetChecker checker;
    QCOMPARE(checker.check(path, QStringLiteral("New.nsf")).target, target);
}

// The checker keeps the last folder open; files of other folders in between must be looked up
// in their own.
void tst_RenamePlan::checkerLooksInEachFilesOwnFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString one = dir.filePath(QStringLiteral("one"));
    const QString two = dir.filePath(QStringLiteral("two"));
    QVERIFY(QDir().mkpath(one));
    QVERIFY(QDir().mkpath(two));
    QVERIFY(NsfFixture::WriteNsf(one + QStringLiteral("/a.nsf")));
    QVERIFY(NsfFixture::WriteNsf(one + QStringLiteral("/Taken.nsf")));
    QVERIFY(NsfFixture::WriteNsf(two + QStringLiteral("/a.nsf")));

    TargetChecker checker;
    for (int round = 0; round < 2; ++round) {
        const PlannedName inOne = checker.check(one + QStringLiteral("/a.nsf"), QStringLiteral("Taken.nsf"));
        QCOMPARE(inOne.target, one + QStringLiteral("/Taken.nsf"));
        QVERIFY(inOne.check.occupied);
        QCOMPARE(inOne.check.fixed, PreviewIssue::None);
        const PlannedName inTwo = checker.check(two + QStringLiteral("/a.nsf"), QStringLiteral("Taken.nsf"));
        QVERIFY(!inTwo.check.occupied);
        const PlannedName same = checker.check(two + QStringLiteral("/a.nsf"), QStringLiteral("a.nsf"));
        QCOMPARE(same.check.fixed, PreviewIssue::Unchanged);
        // A folder that shares the first one's name as a prefix is another folder.
        const PlannedName prefix = checker.check(one + QStringLiteral("x/a.nsf"), QStringLiteral("Taken.nsf"));
        QVERIFY(!prefix.check.occupied);
    }
}

void tst_RenamePlan::plannerRules_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("issues");
    QTest::addColumn<int>("questions"); // how often renamedAway was asked

    // clang-format off
    QTest::newRow("free names") << QStringList{"d/A|none|0|0", "d/B|none|0|0"} << QStringList{"none", "none"} << 0;
    QTest::newRow("a name taken twice") << QStringList{"d/A|none|0|0", "d/A|none|0|0", "d/A|none|0|0"}
        << QStringList{"none", "shared_preview", "shared_preview"} << 0;
    QTest::newRow("the same name in two folders") << QStringList{"d/A|none|0|0", "e/A|none|0|0"}
        << QStringList{"none", "none"} << 0;
    QTest::newRow("names that differ in case") << QStringList{"d/A|none|0|0", "d/a|none|0|0"}
        << QStringList{"none", "none"} << 0;
    QTest::newRow("held and not renamed away") << QStringList{"d/A|none|1|0", "d/A|none|1|0"}
        << QStringList{"name_taken", "name_taken"} << 2;
    QTest::newRow("held, renamed away first") << QStringList{"d/A|none|1|1", "d/A|none|1|1"}
        << QStringList{"none", "shared_preview"} << 1;
    QTest::newRow("a taken name claims nothing") << QStringList{"d/A|none|1|0", "d/A|none|0|0"}
        << QStringList{"name_taken", "none"} << 1;
    QTest::newRow("fixed issues pass and claim nothing")
        << QStringList{"d/A|unchanged|0|0", "d/B|hidden_name|0|0", "d/C|too_long|1|0", "d/A|none|0|0", "d/C|none|0|0"}
        << QStringList{"unchanged", "hidden_name", "too_long", "none", "none"} << 0;
    QTest::newRow("a shared name is not asked about") << QStringList{"d/A|none|0|0", "d/A|none|1|1"}
        << QStringList{"none", "shared_preview"} << 0;
    // clang-format on
}

void tst_RenamePlan::plannerRules()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, issues);
    QFETCH(int, questions);

    RenamePlanner planner;
    for (int pass = 0; pass < 2; ++pass) {
        int asked = 0;
        QStringList found;
        for (const QString &row : rows) {
            bool away = false;
            const PlannedName name = plannedRow(row, &away);
            found.append(QLatin1String(PreviewIssueKey(planner.add(name, [&](const QString &target) {
                ++asked;
                return target == name.target && away;
            }))));
        }
        QCOMPARE(found, issues);
        QCOMPARE(asked, questions);
        // A cleared planner plans afresh.
        planner.clear();
    }
}

// Enough names to make the table grow many times and for some to share a hash (the planner keeps
// 32 bits of it; 200,000 names make a shared one all but certain), and names that differ in one
// character only, at each place: a lost claim or a match of another name shows.
void tst_RenamePlan::plannerKeepsEveryClaimOfALargeRun()
{
    QStringList targets;
    const QString base = QStringLiteral("/music/collection/Some Title 000000 - (FDS Sound).nsf");
    for (int i = 0; i < 200000; ++i)
        targets.append(base.left(18) + QString::number(i) + base.mid(18));
    for (qsizetype at = 0; at < base.size(); ++at) {
        QString variant = base;
        variant[at] = QChar(variant.at(at).unicode() + 1);
        targets.append(variant);
    }
    targets.append(base);
    targets.append(base + QLatin1Char('x'));
    targets.append(base.chopped(1));

    for (const bool reserved : {false, true}) {
        RenamePlanner planner;
        if (reserved)
            planner.reserve(targets.size());
        const auto add = [&planner](const QString &target) {
            PlannedName name;
            // A copy of its own, so that no match rests on shared data.
            name.target = QString(target.constData(), target.size());
            return planner.add(name, [](const QString &) { return false; });
        };
        for (const QString &target : std::as_const(targets))
            QCOMPARE(add(target), PreviewIssue::None);
        for (const QString &target : std::as_const(targets))
            QCOMPARE(add(target), PreviewIssue::SharedPreview);
        QCOMPARE(add(base + QStringLiteral("never claimed")), PreviewIssue::None);
    }
}

QTEST_GUILESS_MAIN(tst_RenamePlan)
#include "tst_renameplan.moc"
