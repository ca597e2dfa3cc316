/*
 * Checks Session's stored JSON form through data-driven QTest rows: which shapes Session::fromJson
 * accepts, what toJson writes, and when a session counts as signed in or empty. Each _data
 * function fills a table of named rows, and its partner runs once per row, taking columns with
 * QFETCH and comparing against a named column with QTEST.
 */
#include "core/json.h"
#include "data/account/session.h"

#include <QTest>

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void readsStoredForm_data();
    void readsStoredForm();
    void writesStoredFormWithoutToken();
    void signedInNeedsTokenAndOffice_data();
    void signedInNeedsTokenAndOffice();
};

using OptText = std::optional<QString>;
// Registers std::optional<QString> with Qt's meta-type system, because QTest::addColumn and QFETCH
// can only carry registered types, and the rows need to tell absent text from present text.
Q_DECLARE_METATYPE(OptText)

void TestSession::readsStoredForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<OptText>("email");
    QTest::addColumn<OptText>("office");
    QTest::addColumn<OptText>("token");
    // Each field may be a string or JSON null, and null reads as absent. A field of any other
    // type, or a top level that is not an object, makes the whole session unreadable. Keys other
    // than the four are ignored.
    QTest::newRow("full") << QByteArray(R"({"email":"a@b.c","name":"A","office":"o@b.c","token":"t"})")
                          << true << OptText("a@b.c") << OptText("o@b.c") << OptText("t");
    QTest::newRow("nulls") << QByteArray(R"({"email":null,"name":null,"office":null})") << true
                           << OptText() << OptText() << OptText();
    QTest::newRow("empty object") << QByteArray("{}") << true << OptText() << OptText() << OptText();
    QTest::newRow("extra keys ignored") << QByteArray(R"({"office":"o","theme":3})") << true
                                        << OptText() << OptText("o") << OptText();
    QTest::newRow("email is a number") << QByteArray(R"({"email":5,"office":"o"})") << false
                                       << OptText() << OptText() << OptText();
    QTest::newRow("token is an object") << QByteArray(R"({"office":"o","token":{}})") << false
                                        << OptText() << OptText() << OptText();
    QTest::newRow("name is bool") << QByteArray(R"({"name":true})") << false << OptText()
                                  << OptText() << OptText();
    QTest::newRow("array") << QByteArray(R"(["a"])") << false << OptText() << OptText() << OptText();
    QTest::newRow("string") << QByteArray(R"("session")") << false << OptText() << OptText()
                            << OptText();
}

void TestSession::readsStoredForm()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    // has_value() is compared with the readable column, so an unreadable document must give an
    // empty optional rather than throw.
    const std::optional<Session> session = Session::fromJson(*parseJson(json));
    QCOMPARE(session.has_value(), readable);
    // Refused rows stop here, because the field comparisons below would dereference an empty
    // optional.
    if (!session)
        return;
    QTEST(session->email(), "email");
    QTEST(session->office(), "office");
    QTEST(session->token(), "token");
}

void TestSession::writesStoredFormWithoutToken()
{
    // The name holds two double quotes, so the written JSON must escape each one as a backslash
    // and a quote, which is what escapedName spells out.
    const QString quoted = QStringLiteral("Ann ") + QChar(u'"') + QStringLiteral("B") + QChar(u'"');
    const Session full(QStringLiteral("a@b.c"), quoted, QStringLiteral("o@b.c"),
                       QStringLiteral("secret-token"));
    const QString escapedName = QStringLiteral("Ann ") + QChar(u'\\') + QChar(u'"') + QStringLiteral("B")
        + QChar(u'\\') + QChar(u'"');
    // toJson writes email, name and office in that order and leaves out the token even though full
    // has one. An empty Session writes all three fields as null.
    QCOMPARE(dumpCompact(full.toJson()), QStringLiteral("{\"email\":\"a@b.c\",\"name\":\"") + escapedName
                 + QStringLiteral("\",\"office\":\"o@b.c\"}"));
    QCOMPARE(dumpCompact(Session().toJson()),
             QStringLiteral(R"({"email":null,"name":null,"office":null})"));
    // Reading back what was written gives the session without its token.
    QCOMPARE(Session::fromJson(full.toJson()), std::optional<Session>(full.withToken(std::nullopt)));
}

void TestSession::signedInNeedsTokenAndOffice_data()
{
    QTest::addColumn<OptText>("office");
    QTest::addColumn<OptText>("token");
    QTest::addColumn<bool>("signedIn");
    // isSignedIn needs both an office and a token. The email alone is enough to make a session
    // non-empty, so every row expects isEmpty to be false, while a default Session is empty and
    // signed out.
    QTest::newRow("both") << OptText("o") << OptText("t") << true;
    QTest::newRow("no token") << OptText("o") << OptText() << false;
    QTest::newRow("no office") << OptText() << OptText("t") << false;
    QTest::newRow("neither") << OptText() << OptText() << false;
}

void TestSession::signedInNeedsTokenAndOffice()
{
    QFETCH(OptText, office);
    QFETCH(OptText, token);
    const Session session(QStringLiteral("e"), std::nullopt, office, token);
    QTEST(session.isSignedIn(), "signedIn");
    QVERIFY(!session.isEmpty());
    QVERIFY(Session().isEmpty());
    QVERIFY(!Session().isSignedIn());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
