/*
 * Tests the rename run that toolbar entry 5 starts, driving it through a WindowFixture whose fake
 * platform records each question and error message and can call hooks when the run yields or shows
 * an error. Most cases build a folder, list some of its files, may change the rename format and
 * the confirm setting, script answers to the confirm prompt, trigger the run and then check the
 * questions, the messages, the files on disk, the rows still listed and the window's final state.
 * Other slots cover an empty list, a target written between the question and the rename, and the
 * controls while the run works.
 */
#include "folderscene.h"
#include "windowfixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

// Each slot builds its own WindowFixture, so no folder, list or platform record carries from one
// case to the next.
class tst_RenameRun : public QObject
{
    Q_OBJECT

private slots:
    void emptyListDoesNothing();
    void run_data();
    void run();
    void neverReplacesATargetThatAppears_data();
    void neverReplacesATargetThatAppears();
    void controlsDisabledWhileRunning();
};

namespace {

// The question and message texts the run must use; run() compares every recorded question and
// message against them exactly.
const QString Prompt = QStringLiteral("Ok to rename, Cancel to skip.");
const QString PromptTitle = QStringLiteral("Confirm new filename");
const QString ErrorTitle = QStringLiteral("Error!");
// An answer that takes the offered default, as pressing Ok at once does.
const QString TakeDefault = QStringLiteral("<Ok>");

// Builds the expected message for a file whose preview is already claimed. For example, in "two
// files, one preview" a.nsf takes 'Alpha .nsf' first, so b.nsf gets taken("b.nsf", "Alpha .nsf");
// other refusals use failed() instead.
QString taken(const QString &name, const QString &preview)
{
    return QStringLiteral("The file '") + name + QStringLiteral("' could not be renamed to '") + preview +
           QStringLiteral("'.\n\nThe filename is already in use, skipping...");
}

// The message's first line is as it always was; the reason follows after a blank line.
QString failed(const QString &name, const char *reason)
{
    // For example, failed("a.nsf", Hides) gives the fixed line naming a.nsf, a blank line, then
    // the Hides sentence.
    return QStringLiteral("The file '") + name + QStringLiteral("' could not be renamed! Skipping...\n\n") +
           QLatin1String(reason);
}

// Reasons in the run's own wording; each failing row picks the one the program must give for its
// case.
const char Hides[] = "A name that starts with a dot would hide the file.";
const char InUse[] = "The name is already in use.";
const char LeavesFolder[] = "A new name cannot hold a folder separator: the file would leave its folder.";
const char TooLong[] = "The name is too long for the file system.";

// Takes its list by value, so the data row keeps its order; the disk rows can be written in any
// order and still match diskState.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

void tst_RenameRun::emptyListDoesNothing()
{
    WindowFixture f;
    QTest::keyRelease(f.listView(), Qt::Key_Delete);
    // The status is checked before the run, so the same check afterwards shows the run left it
    // alone.
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 0 file(s)"));
    bool touched = false;
    // An empty list must return before the run's loop, so this yield hook must never fire.
    f.platform.onProcessEvents = [&] { touched = true; };

    // Toolbar entry 5 starts the rename run, here and in every other slot.
    f.toolbarEntry(5)->trigger();

    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 0 file(s)"));
    QVERIFY(!touched);
    QVERIFY(f.toolbar()->isEnabled());
    QVERIFY(f.listView()->isEnabled());
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_RenameRun::run_data()
{
    // entries are the folder's contents for makeEntries; listed are the files added to the list,
    // in order; goneBeforeRun are deleted after listing; answers feed the confirm prompt in turn;
    // questions are the default answers the prompt must offer; disk pairs each name on disk with
    // the name it started with; kept are the rows still listed; messages are the expected error
    // texts.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("goneBeforeRun");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    // A null QString, so run() leaves RenameFormat as it was.
    const QString keepFormat;

    // Files already at their preview are neither renamed nor reported, yet kept is empty: they
    // leave the list like renamed ones.
    QTest::newRow("already named") << QStringList{"Alpha .nsf=Alpha", "Beta .nsf=Beta"}
                                   << QStringList{"Alpha .nsf", "Beta .nsf"} << none << keepFormat << false << none
                                   << none << QStringList{"Alpha .nsf=Alpha .nsf", "Beta .nsf=Beta .nsf"} << none
                                   << none;
    QTest::newRow("renamed to their previews")
        << QStringList{"a.nsf=Alpha", "b.nsf=Beta"} << QStringList{"a.nsf", "b.nsf"} << none << keepFormat << false
        << none << none << QStringList{"Alpha .nsf=a.nsf", "Beta .nsf=b.nsf"} << none << none;
    QTest::newRow("format changed after listing")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << QStringLiteral("%A - %T.nsf") << false << none
        << none << QStringList{"Artist - Alpha.nsf=a.nsf"} << none << none;
    // Both files want 'Alpha .nsf'; the first claims it, the second is refused with taken() and
    // stays listed.
    QTest::newRow("two files, one preview")
        << QStringList{"a.nsf=Alpha", "b.nsf=Alpha"} << QStringList{"a.nsf", "b.nsf"} << none << keepFormat << false
        << none << none << QStringList{"Alpha .nsf=a.nsf", "b.nsf=b.nsf"} << QStringList{"b.nsf"}
        << QStringList{taken("b.nsf", "Alpha .nsf")};
    // A name that differs from the preview only in case is renamed like any other.
    QTest::newRow("only the case changes")
        << QStringList{"alpha .nsf=Alpha"} << QStringList{"alpha .nsf"} << none << keepFormat << false << none << none
        << QStringList{"Alpha .nsf=alpha .nsf"} << none << none;
    // The preview '.Alpha .nsf' is also held by a hidden file, yet the reason given is Hides, not
    // a taken name: the dot is refused first.
    QTest::newRow("hidden name, also held by a hidden file")
        << QStringList{".Alpha .nsf=Hidden", "a.nsf=.Alpha"} << QStringList{"a.nsf"} << none << keepFormat << false
        << none << none << QStringList{".Alpha .nsf=.Alpha .nsf", "a.nsf=a.nsf"} << QStringList{"a.nsf"}
        << QStringList{failed("a.nsf", Hides)};
    // An empty title under "%T.nsf" leaves just ".nsf", which starts with a dot and is refused;
    // b.nsf is still renamed to Beta.nsf.
    QTest::newRow("hidden name: empty title")
        << QStringList{"a.nsf=", "b.nsf=Beta"} << QStringList{"a.nsf", "b.nsf"} << none << QStringLiteral("%T.nsf")
        << false << none << none << QStringList{"a.nsf=a.nsf", "Beta.nsf=b.nsf"} << QStringList{"a.nsf"}
        << QStringList{failed("a.nsf", Hides)};
    // A title of only forbidden characters leaves a dotted name, so it is refused as hidden too.
    QTest::newRow("hidden name: a title of forbidden characters")
        << QStringList{"a.nsf=?<>|"} << QStringList{"a.nsf"} << none << QStringLiteral("%T.nsf") << false << none
        << none << QStringList{"a.nsf=a.nsf"} << QStringList{"a.nsf"} << QStringList{failed("a.nsf", Hides)};
    QTest::newRow("hidden name: a title with a leading dot")
        << QStringList{"a.nsf=.hack"} << QStringList{"a.nsf"} << none << QStringLiteral("%T.nsf") << false << none
        << none << QStringList{"a.nsf=a.nsf"} << QStringList{"a.nsf"} << QStringList{failed("a.nsf", Hides)};
    // A folder at the preview is reported with failed() and InUse, not with taken().
    QTest::newRow("folder at the target")
        << QStringList{"Alpha .nsf/", "a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << false << none
        << none << QStringList{"Alpha .nsf/", "a.nsf=a.nsf"} << QStringList{"a.nsf"} << QStringList{failed("a.nsf", InUse)};
    // A copying rename would write through the link and make the file it points to.
    QTest::newRow("dangling link at the target")
        << QStringList{"Alpha .nsf->nowhere.nsf", "a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << false
        << none << none << QStringList{"Alpha .nsf->nowhere.nsf", "a.nsf=a.nsf"} << QStringList{"a.nsf"}
        << QStringList{failed("a.nsf", InUse)};
    // A listed file deleted before the run gets no message and leaves the list; the others are
    // still renamed.
    QTest::newRow("file gone behind the program's back")
        << QStringList{"a.nsf=Alpha", "b.nsf=Beta"} << QStringList{"a.nsf", "b.nsf"} << QStringList{"a.nsf"}
        << keepFormat << false << none << none << QStringList{"Beta .nsf=b.nsf"} << none << none;
    // An existing 'Alpha .nsf' blocks a, c and d, each with its own message, while b and e are
    // renamed in between.
    QTest::newRow("several failures, the run goes on")
        << QStringList{"Alpha .nsf=Taken", "a.nsf=Alpha", "b.nsf=Beta", "c.nsf=Alpha", "d.nsf=Alpha", "e.nsf=Epsilon"}
        << QStringList{"a.nsf", "b.nsf", "c.nsf", "d.nsf", "e.nsf"} << none << keepFormat << false << none << none
        << QStringList{"Alpha .nsf=Alpha .nsf", "a.nsf=a.nsf", "Beta .nsf=b.nsf",
                       "c.nsf=c.nsf",           "d.nsf=d.nsf", "Epsilon .nsf=e.nsf"}
        << QStringList{"a.nsf", "c.nsf", "d.nsf"}
        << QStringList{taken("a.nsf", "Alpha .nsf"), taken("c.nsf", "Alpha .nsf"), taken("d.nsf", "Alpha .nsf")};
    // The folder blocks a and d with InUse, and c, deleted before the run, is skipped without a
    // word.
    QTest::newRow("failures and gone files between renames")
        << QStringList{"Alpha .nsf/", "a.nsf=Alpha", "b.nsf=Beta", "c.nsf=Gamma", "d.nsf=Alpha", "e.nsf=Epsilon"}
        << QStringList{"a.nsf", "b.nsf", "c.nsf", "d.nsf", "e.nsf"} << QStringList{"c.nsf"} << keepFormat << false
        << none << none
        << QStringList{"Alpha .nsf/", "a.nsf=a.nsf", "Beta .nsf=b.nsf", "d.nsf=d.nsf", "Epsilon .nsf=e.nsf"}
        << QStringList{"a.nsf", "d.nsf"} << QStringList{failed("a.nsf", InUse), failed("d.nsf", InUse)};

    // With confirm on, files already named or refused before the question are never asked about.
    QTest::newRow("confirm: already named, nothing asked")
        << QStringList{"Alpha .nsf=Alpha"} << QStringList{"Alpha .nsf"} << none << keepFormat << true << none << none
        << QStringList{"Alpha .nsf=Alpha .nsf"} << none << none;
    QTest::newRow("confirm: name taken, nothing asked")
        << QStringList{"Alpha .nsf=Taken", "a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true << none
        << none << QStringList{"Alpha .nsf=Alpha .nsf", "a.nsf=a.nsf"} << QStringList{"a.nsf"}
        << QStringList{taken("a.nsf", "Alpha .nsf")};
    // TakeDefault makes the hook return the offered default, which is the preview 'Alpha .nsf'.
    QTest::newRow("confirm: Ok") << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true
                                 << QStringList{TakeDefault} << QStringList{"Alpha .nsf"}
                                 << QStringList{"Alpha .nsf=a.nsf"} << none << none;
    // An empty answer cancels: no rename, no message, and the row leaves the list.
    QTest::newRow("confirm: Cancel") << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true
                                     << QStringList{""} << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf"}
                                     << none << none;
    // Exactly ".nsf" skips like Cancel; ".NSF" below is refused as a hidden name instead.
    QTest::newRow("confirm: the bare extension skips")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true << QStringList{".nsf"}
        << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf"} << none << none;
    // An answer with no extension gets ".nsf": "Gamma" becomes Gamma.nsf.
    QTest::newRow("confirm: Gamma") << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true
                                    << QStringList{"Gamma"} << QStringList{"Alpha .nsf"}
                                    << QStringList{"Gamma.nsf=a.nsf"} << none << none;
    // An answer ending in the extension in any case keeps it as typed, with no second one added.
    QTest::newRow("confirm: Gamma.NSF") << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat
                                        << true << QStringList{"Gamma.NSF"} << QStringList{"Alpha .nsf"}
                                        << QStringList{"Gamma.NSF=a.nsf"} << none << none;
    // A leading dot would hide the file, and the program itself lists no hidden files.
    QTest::newRow("confirm: .NSF would hide the file")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true << QStringList{".NSF"}
        << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf"} << QStringList{"a.nsf"}
        << QStringList{failed("a.nsf", Hides)};
    QTest::newRow("confirm: a dotted name would hide the file")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true << QStringList{".Alpha"}
        << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf"} << QStringList{"a.nsf"}
        << QStringList{failed("a.nsf", Hides)};
    // The answer is not cleaned like a preview: colon, question mark and double space stay, and
    // only ".nsf" is added.
    QTest::newRow("confirm: answer used as typed")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true << QStringList{"A:B?  C"}
        << QStringList{"Alpha .nsf"} << QStringList{"A:B?  C.nsf=a.nsf"} << none << none;
    // Naming another file that exists fails with InUse at the rename, and the file stays listed.
    QTest::newRow("confirm: another file's name")
        << QStringList{"a.nsf=Alpha", "b.nsf=Beta"} << QStringList{"a.nsf"} << none << keepFormat << true
        << QStringList{"b.nsf"} << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf", "b.nsf=b.nsf"}
        << QStringList{"a.nsf"} << QStringList{failed("a.nsf", InUse)};
    // A separator anywhere in an answer is refused with LeavesFolder, for a subfolder, the parent
    // folder, or a trailing one.
    QTest::newRow("confirm: into a subfolder")
        << QStringList{"sub/", "a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true
        << QStringList{"sub/x"} << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf", "sub/"}
        << QStringList{"a.nsf"} << QStringList{failed("a.nsf", LeavesFolder)};
    QTest::newRow("confirm: into the parent folder")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true << QStringList{"../x"}
        << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf"} << QStringList{"a.nsf"}
        << QStringList{failed("a.nsf", LeavesFolder)};
    QTest::newRow("confirm: a folder name ending in a separator")
        << QStringList{"sub/", "a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true
        << QStringList{"sub/"} << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf", "sub/"}
        << QStringList{"a.nsf"} << QStringList{failed("a.nsf", LeavesFolder)};
    // Three hundred characters exceed the name limit of common file systems, so the rename fails
    // with TooLong.
    QTest::newRow("confirm: a name too long for the file system")
        << QStringList{"a.nsf=Alpha"} << QStringList{"a.nsf"} << none << keepFormat << true
        << QStringList{QString(300, QLatin1Char('x'))} << QStringList{"Alpha .nsf"} << QStringList{"a.nsf=a.nsf"}
        << QStringList{"a.nsf"} << QStringList{failed("a.nsf", TooLong)};
    // Answers go to the files in list order: a is cancelled, b becomes Bee.nsf, c hits the
    // existing Taken.nsf, d takes its default; only c stays listed.
    QTest::newRow("confirm: several files, mixed answers")
        << QStringList{"a.nsf=Alpha", "b.nsf=Beta", "c.nsf=Gamma", "d.nsf=Delta", "Taken.nsf=Taken"}
        << QStringList{"a.nsf", "b.nsf", "c.nsf", "d.nsf"} << none << keepFormat << true
        << QStringList{"", "Bee", "Taken", TakeDefault}
        << QStringList{"Alpha .nsf", "Beta .nsf", "Gamma .nsf", "Delta .nsf"}
        << QStringList{"a.nsf=a.nsf", "Bee.nsf=b.nsf", "c.nsf=c.nsf", "Delta .nsf=d.nsf", "Taken.nsf=Taken.nsf"}
        << QStringList{"c.nsf"} << QStringList{failed("c.nsf", InUse)};

    // Entries written with '~' get .nsfe previews, whatever the case of their own extension;
    // c.nsf, written with '=', keeps .nsf.
    QTest::newRow("NSFe: .nsfe names, NSF beside them keeps .nsf")
        << QStringList{"a.nsf~Alpha", "b.NSFE~Beta", "c.nsf=Gamma"} << QStringList{"a.nsf", "b.NSFE", "c.nsf"} << none
        << keepFormat << false << none << none
        << QStringList{"Alpha .nsfe=a.nsf", "Beta .nsfe=b.NSFE", "Gamma .nsf=c.nsf"} << none << none;
    QTest::newRow("NSFe: already named") << QStringList{"Alpha .nsfe~Alpha"} << QStringList{"Alpha .nsfe"} << none
                                         << keepFormat << false << none << none
                                         << QStringList{"Alpha .nsfe=Alpha .nsfe"} << none << none;
    // A format ending in ".NSF" gives "Alpha.NSFE": the format's case carries over to the NSFe
    // extension.
    QTest::newRow("NSFe: capital extension in the format")
        << QStringList{"a.nsf~Alpha"} << QStringList{"a.nsf"} << none << QStringLiteral("%T.NSF") << false << none
        << none << QStringList{"Alpha.NSFE=a.nsf"} << none << none;
    // For NSFe files a bare answer gets ".nsfe", "Gee.nsf" becomes Gee.nsfe, "Dee.NSFE" stays as
    // typed, and ".nsf" and "" both skip.
    QTest::newRow("confirm NSFe: answers get the NSFe extension")
        << QStringList{"a.nsf~Alpha", "b.nsf~Beta", "c.nsf~Gamma", "d.nsf~Delta", "e.nsf~Echo", "f.nsf~Foxtrot"}
        << QStringList{"a.nsf", "b.nsf", "c.nsf", "d.nsf", "e.nsf", "f.nsf"} << none << keepFormat << true
        << QStringList{TakeDefault, "Bee", "Gee.nsf", "Dee.NSFE", ".nsf", ""}
        << QStringList{"Alpha .nsfe", "Beta .nsfe", "Gamma .nsfe", "Delta .nsfe", "Echo .nsfe", "Foxtrot .nsfe"}
        << QStringList{"Alpha .nsfe=a.nsf", "Bee.nsfe=b.nsf", "Gee.nsfe=c.nsf",
                       "Dee.NSFE=d.nsf",    "e.nsf=e.nsf",    "f.nsf=f.nsf"}
        << none << none;
}

void tst_RenameRun::run()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, goneBeforeRun);
    QFETCH(QString, format);
    QFETCH(bool, confirm);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, disk);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, messages);

    WindowFixture f;
    // The origins map from makeEntries lets diskState name the file each entry on disk started as.
    QMap<QByteArray, QString> origins = makeEntries(f, entries);
    for (const QString &name : listed)
        f.list()->AddFileToList(f.file(name));
    QCOMPARE(f.namesOfPaths(), listed);
    // Previews as shown at listing; after the run the kept rows must still show these, even where
    // the format was changed since.
    QMap<QString, QString> previewsBefore;
    for (int row = 0; row < listed.size(); ++row)
        previewsBefore.insert(listed.at(row), f.shownPreviews().at(row));
    for (const QString &name : goneBeforeRun)
        QVERIFY(QFile::remove(f.file(name)));
    // A null format keeps the setting; an empty but non-null one would replace it.
    if (!format.isNull())
        f.window.settings().RenameFormat = format;
    f.window.settings().ConfirmRename = confirm;
    // Each question takes the next scripted answer; once they run out it gets a null QString, and
    // TakeDefault hands back the offered default.
    f.platform.onAskText = [&](const FakePlatform::Question &q) {
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        return answer == TakeDefault ? q.defaultAnswer : answer;
    };

    f.toolbarEntry(5)->trigger();

    // Every question must carry the fixed prompt and title; their defaults, in order, must equal
    // questions.
    QStringList asked;
    for (const FakePlatform::Question &q : std::as_const(f.platform.questions)) {
        QCOMPARE(q.prompt, Prompt);
        QCOMPARE(q.title, PromptTitle);
        asked.append(q.defaultAnswer);
    }
    QCOMPARE(asked, questions);
    // Every scripted answer must have been used, so the run asked no fewer questions than the row
    // expects.
    QVERIFY(answers.isEmpty());

    QStringList shown;
    for (const FakePlatform::Message &m : std::as_const(f.platform.messages)) {
        QCOMPARE(m.title, ErrorTitle);
        shown.append(m.text);
    }
    QCOMPARE(shown, messages);

    // Every file that was there before is there once, under its old name or its new one; a
    // file moved out of the folder would be missing here.
    QCOMPARE(diskState(f, origins), sorted(disk));

    // The kept files must stay listed in their old order, in both the stored paths and the shown
    // names.
    QCOMPARE(f.namesOfPaths(), kept);
    QCOMPARE(f.shownNames(), kept);
    QStringList previewsKept;
    for (const QString &name : kept)
        previewsKept.append(previewsBefore.value(name));
    QCOMPARE(f.shownPreviews(), previewsKept);
    // Whatever happened, the run ends with the Ready status and both controls enabled again.
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    QVERIFY(f.toolbar()->isEnabled());
    QVERIFY(f.listView()->isEnabled());
}

void tst_RenameRun::neverReplacesATargetThatAppears_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("target");
    QTest::newRow("the preview") << TakeDefault << QStringLiteral("Alpha .nsf");
    QTest::newRow("an edited name") << QStringLiteral("Gamma") << QStringLiteral("Gamma.nsf");
}

void tst_RenameRun::neverReplacesATargetThatAppears()
{
    QFETCH(QString, answer);
    QFETCH(QString, target);

    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    const QByteArray original = NsfFixture::ReadBytes(f.file(QStringLiteral("a.nsf")));
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.window.settings().ConfirmRename = true;
    // Another program writes the target while the user reads the question: after the
    // collision test, before the rename.
    const QByteArray intruder = QByteArray("written by another program\n").repeated(5);
    // The hook runs inside the question, after the run's collision test, so only the rename itself
    // can notice the new file; qFatal stops the test if the file cannot be written.
    f.platform.onAskText = [&](const FakePlatform::Question &q) {
        if (!NsfFixture::WriteBytes(f.file(target), intruder))
            qFatal("cannot write the intruding file");
        return answer == TakeDefault ? q.defaultAnswer : answer;
    };

    f.toolbarEntry(5)->trigger();

    QCOMPARE(f.platform.questions.size(), 1);
    // The intruding file still holds its bytes and a.nsf its own: the run neither replaced the
    // target nor moved the source.
    QCOMPARE(NsfFixture::ReadBytes(f.file(target)), intruder);
    QCOMPARE(NsfFixture::ReadBytes(f.file(QStringLiteral("a.nsf"))), original);
    QCOMPARE(f.platform.messages.size(), 1);
    QCOMPARE(f.platform.messages.first().text, failed(QStringLiteral("a.nsf"), InUse));
    QCOMPARE(f.platform.messages.first().title, ErrorTitle);
    QCOMPARE(f.namesOfPaths(), QStringList{QStringLiteral("a.nsf")});
}

void tst_RenameRun::controlsDisabledWhileRunning()
{
    WindowFixture f;
    const QStringList names{"a.nsf", "b.nsf", "c.nsf"};
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    QVERIFY(f.writeNsf(QStringLiteral("b.nsf"), "Alpha"));
    QVERIFY(f.writeNsf(QStringLiteral("c.nsf"), "Gamma"));
    for (const QString &name : names)
        f.list()->AddFileToList(f.file(name));

    // A snapshot of the controls and the status, taken from the platform hooks during the run.
    struct Seen
    {
        bool toolbarEnabled;
        bool listEnabled;
        QString status;
    };
    QList<Seen> atYield;
    QList<Seen> atMessage;
    // One snapshot at each yield of the run's loop and one at each error message; b.nsf shares
    // a.nsf's preview, so exactly one message comes.
    f.platform.onProcessEvents = [&] {
        atYield.append({f.toolbar()->isEnabled(), f.listView()->isEnabled(), f.window.statusText()});
    };
    f.platform.onShowError = [&](const FakePlatform::Message &) {
        atMessage.append({f.toolbar()->isEnabled(), f.listView()->isEnabled(), f.window.statusText()});
    };

    f.toolbarEntry(5)->trigger();

    QCOMPARE(atMessage.size(), 1);
    QVERIFY(!atYield.isEmpty());
    // Every snapshot, at yields and at the message alike, must show both controls disabled.
    for (const Seen &seen : std::as_const(atYield) + atMessage) {
        QVERIFY(!seen.toolbarEnabled);
        QVERIFY(!seen.listEnabled);
    }
    for (const Seen &seen : std::as_const(atYield))
        QCOMPARE(seen.status, QStringLiteral("Working..."));
    // The message for the second file comes after the first file was done.
    QCOMPARE(atMessage.first().status, QStringLiteral("Working..."));
    // Once the run returns, the controls are back and only the refused b.nsf is still listed.
    QVERIFY(f.toolbar()->isEnabled());
    QVERIFY(f.listView()->isEnabled());
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    QCOMPARE(f.namesOfPaths(), QStringList{QStringLiteral("b.nsf")});
}

QTEST_MAIN(tst_RenameRun)
#include "tst_renamerun.moc"
