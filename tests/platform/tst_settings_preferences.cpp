/*
 * Exercises SettingsPreferences, a string key/value store kept in an INI file at a given path.
 * Every test opens a store on the same prefs.ini inside a temporary folder owned by the fixture,
 * writes or removes keys, and often opens a second store on that path to see what reached disk.
 * Keys pass through storedKey before storage, which keeps keys differing only in letter case apart
 * and turns separators into caret-hex codes. Other tests check that the folder is created, that
 * the folder and file end up open to the owner alone, and that a write that cannot reach disk
 * throws TillError.
 */
#include "core/errors.h"
#include "platform/settings_preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsPreferences : public QObject
{
    Q_OBJECT

private slots:
    // The QTemporaryDir is made once with the test object, so every test and data row shares one
    // folder and one prefs.ini; each test starts by checking the folder exists.
    void init() { QVERIFY(m_dir.isValid()); }
    void roundTripsAndSurvivesReopening_data();
    void roundTripsAndSurvivesReopening();
    void keysDifferingInCaseStayApart();
    void storedKeysHoldNoFoldableLetters_data();
    void storedKeysHoldNoFoldableLetters();
    void removeDeletesOnlyThatKey();
    void createsItsFolder();
    void theFilesAreTheUsersAlone_data();
    void theFilesAreTheUsersAlone();
    void unwritableFileThrows();

private:
    QString path() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }
    QTemporaryDir m_dir;
};

void TestSettingsPreferences::roundTripsAndSurvivesReopening_data()
{
    // The rows cover characters INI syntax gives meaning to (commas, quotes, semicolons, hashes,
    // equals, brackets, newlines), slashes that QSettings treats as group separators, non-ASCII
    // text, an empty value and leading or trailing spaces.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("session json") << "session"
                                  << R"({"email":"a@b.com","name":"Ann, Bee","office":null})";
    QTest::newRow("floor plan") << "floor_plan:Office@Venue.co.uk" << "[{\"id\":1}]";
    QTest::newRow("empty value") << "theme_mode" << "";
    QTest::newRow("newlines and quotes") << "note" << "line 1\nline \"2\"\r\n;#=[]";
    QTest::newRow("non-ascii") << QString::fromUtf8("caf\u00e9 \u00a3") << QString::fromUtf8("\u00a31.50 \U0001F600");
    // QSettings folds repeated and trailing slashes in a key, so this key only comes back if the
    // stored form holds no slash.
    QTest::newRow("slashes") << "a//b/" << "x";
    QTest::newRow("leading slash") << "/lead" << "y";
    QTest::newRow("backslash") << "a\\b" << "z";
    QTest::newRow("spaces") << " spaced key " << "  padded  ";
    // The value must come back as one string, not be split into a list at the commas.
    QTest::newRow("looks like list") << "list" << "a, b, c";
}

void TestSettingsPreferences::roundTripsAndSurvivesReopening()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    {
        // Scoping the first store ends it before the file is reopened, so the final read comes
        // from disk rather than from the same object.
        SettingsPreferences prefs(path());
        // Checked as null, not empty, so the empty-value row still tells an absent key from an
        // empty one.
        QCOMPARE(prefs.getString(key), std::nullopt);
        prefs.setString(key, value);
        QCOMPARE(prefs.getString(key), std::optional<QString>(value));
    }
    SettingsPreferences reopened(path());
    QCOMPARE(reopened.getString(key), std::optional<QString>(value));
    // Removing the key leaves the shared file as it was, which the null check above relies on for
    // the next row and the other tests.
    reopened.remove(key);
}

void TestSettingsPreferences::keysDifferingInCaseStayApart()
{
    // 'A' is stored as ^0041, while the literal key ^0041 has its caret coded, giving ^005e0041,
    // so neither pair can collide.
    SettingsPreferences prefs(path());
    prefs.setString("floor_plan:Bar@venue.com", "upper");
    prefs.setString("floor_plan:bar@venue.com", "lower");
    prefs.setString("A", "a-upper");
    prefs.setString("^0041", "caret");
    // The first store is still open here, so each setString must already have reached the file.
    SettingsPreferences reopened(path());
    QCOMPARE(reopened.getString("floor_plan:Bar@venue.com"), std::optional<QString>("upper"));
    QCOMPARE(reopened.getString("floor_plan:bar@venue.com"), std::optional<QString>("lower"));
    QCOMPARE(reopened.getString("A"), std::optional<QString>("a-upper"));
    // Lower-case 'a' was never set and must not find the upper-case entry.
    QCOMPARE(reopened.getString("a"), std::nullopt);
    QCOMPARE(reopened.getString("^0041"), std::optional<QString>("caret"));
}

void TestSettingsPreferences::storedKeysHoldNoFoldableLetters_data()
{
    // Lower-case ASCII letters, digits and the punctuation in the office key pass through;
    // upper-case letters, slash, caret and non-ASCII characters become a caret and four lower-case
    // hex digits of their code, e.g. 'A' (0x41) gives ^0041 and '/' (0x2f) gives ^002f.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "session" << "session";
    QTest::newRow("office") << "floor_plan:a.b@c-d.com" << "floor_plan:a.b@c-d.com";
    QTest::newRow("upper") << "Ab" << "^0041b";
    QTest::newRow("slash") << "a/b" << "a^002fb";
    QTest::newRow("caret") << "^" << "^005e";
    QTest::newRow("non-ascii") << QString::fromUtf8("\u00c9") << "^00c9";
}

void TestSettingsPreferences::storedKeysHoldNoFoldableLetters()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    // storedKey is static and touches no file, so only the encoding is checked.
    QCOMPARE(SettingsPreferences::storedKey(key), stored);
}

void TestSettingsPreferences::removeDeletesOnlyThatKey()
{
    SettingsPreferences prefs(path());
    prefs.setString("session", "s");
    prefs.setString("theme_mode", "dark");
    prefs.remove("session");
    // Removing a key that was never set must neither throw nor disturb the others.
    prefs.remove("never_there");
    SettingsPreferences reopened(path());
    QCOMPARE(reopened.getString("session"), std::nullopt);
    QCOMPARE(reopened.getString("theme_mode"), std::optional<QString>("dark"));
}

void TestSettingsPreferences::createsItsFolder()
{
    // Neither folder level exists yet; the first write must create both.
    const QString nested = m_dir.filePath("deeper/still/prefs.ini");
    SettingsPreferences prefs(nested);
    prefs.setString("k", "v");
    QVERIFY(QFile::exists(nested));
}

// The owner's, group's and others' bits of a file or folder.
static QFile::Permissions modeOf(const QString &path)
{
    // QFile::permissions also reports the current user's bits, so masking keeps just the owner,
    // group and other bits for an exact comparison.
    return QFile::permissions(path)
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
           | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

void TestSettingsPreferences::theFilesAreTheUsersAlone_data()
{
    // false starts with nothing on disk; true first makes the folder 0755 and the file 0644
    // holding one key.
    QTest::addColumn<bool>("existingInstall");
    QTest::newRow("first start") << false;
    QTest::newRow("an install made open to all") << true;
}

void TestSettingsPreferences::theFilesAreTheUsersAlone()
{
    QFETCH(bool, existingInstall);
    const QString folder = m_dir.filePath("till");
    const QString file = folder + QStringLiteral("/prefs.ini");
    // open is 0644; with the three execute bits added it gives 0755 for the folder.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (existingInstall) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("[General]\nk=v\n");
        written.close();
        QVERIFY(QFile::setPermissions(file, open));
    }
    // Constructing the store alone, before any write, must narrow the folder to 0700 and the file
    // to 0600.
    SettingsPreferences prefs(file);
    QCOMPARE(modeOf(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(modeOf(file), QFile::ReadOwner | QFile::WriteOwner);
    // QSettings writes a new file and renames it over the old one: still the user's alone.
    prefs.setString("session", "s");
    prefs.remove("session");
    QCOMPARE(modeOf(file), QFile::ReadOwner | QFile::WriteOwner);
    // The pre-written k=v under [General] must still read back after the mode change and after a
    // write replaced the file.
    if (existingInstall)
        QCOMPARE(prefs.getString("k"), std::optional<QString>("v"));
}

void TestSettingsPreferences::unwritableFileThrows()
{
    // A folder in the file's place cannot be written over.
    const QString blocked = m_dir.filePath("blocked.ini");
    QVERIFY(QDir().mkpath(blocked));
    SettingsPreferences prefs(blocked);
    // The failure surfaces on setString, not when the store is constructed.
    QVERIFY_THROWS_EXCEPTION(TillError, prefs.setString("k", "v"));
}

QTEST_GUILESS_MAIN(TestSettingsPreferences)
#include "tst_settings_preferences.moc"
