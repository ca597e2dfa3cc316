/*
 * Tests ReceiptFonts, which loads receipt fonts from an asset folder and picks one family for the
 * receipt theme, falling back from a first family to a second and then to a built-in font with no
 * theme. Each test copies a chosen subset of the shipped font files into a temporary folder,
 * points the loader's class-wide asset root at it and clears its cache before loading. cleanup
 * restores the default root and clears the cache again so no test inherits another's fonts. The
 * tests check which family wins as files go missing, that loading happens once per cache reset,
 * and how text is rewritten when only the built-in font is available.
 */
#include "fakes/await_task.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "printing/receipt_fonts.h"

class TestReceiptFonts : public QObject
{
    Q_OBJECT

    QString m_assets;

    // A font folder holding only the named files of the shipped assets.
    QString folderWith(QTemporaryDir &dir, const QStringList &files)
    {
        // Returns an empty path if any copy fails; callers verify it, so a missing shipped file
        // fails the test instead of testing a smaller set.
        for (const QString &name : files) {
            if (!QFile::copy(QDir(m_assets).filePath(name), dir.filePath(name)))
                return QString();
        }
        return dir.path();
    }

    ReceiptFonts loadFrom(const QString &root)
    {
        ReceiptFonts::setAssetRoot(root);
        // The cache must be cleared after changing the root, or load would return the earlier
        // result.
        ReceiptFonts::resetCache();
        return awaitTask(ReceiptFonts::load());
    }

private slots:
    void initTestCase()
    {
        // The shipped font folder is found through one known file beside the test sources.
        m_assets = QFileInfo(QFINDTESTDATA("../../assets/fonts/OpenSans-Regular.ttf")).absolutePath();
        QVERIFY(!m_assets.isEmpty());
    }

    void cleanup()
    {
        ReceiptFonts::setAssetRoot(QString::fromLatin1(ReceiptFonts::kDefaultAssetRoot));
        ReceiptFonts::resetCache();
    }

    void familyFallbacks_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("unicode");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("italicUpright");
        // A family is used only if both its regular and bold files load; a missing italic file
        // keeps it but makes italic upright; with neither family complete the built-in font is
        // used and no theme is set.
        const QStringList all = {QStringLiteral("OpenSans-Regular.ttf"), QStringLiteral("OpenSans-Bold.ttf"),
                                 QStringLiteral("OpenSans-Italic.ttf"),  QStringLiteral("DejaVuSans.ttf"),
                                 QStringLiteral("DejaVuSans-Bold.ttf"),  QStringLiteral("DejaVuSans-Oblique.ttf")};
        QTest::newRow("all present") << all << true << QStringLiteral("Open Sans") << false;
        QStringList noItalic = all;
        noItalic.removeAll(QStringLiteral("OpenSans-Italic.ttf"));
        QTest::newRow("first italic missing") << noItalic << true << QStringLiteral("Open Sans") << true;
        QStringList noBold = all;
        noBold.removeAll(QStringLiteral("OpenSans-Bold.ttf"));
        QTest::newRow("first bold missing") << noBold << true << QStringLiteral("DejaVu Sans") << false;
        QStringList noRegular = all;
        noRegular.removeAll(QStringLiteral("OpenSans-Regular.ttf"));
        QTest::newRow("first regular missing") << noRegular << true << QStringLiteral("DejaVu Sans") << false;
        QTest::newRow("second only, no oblique")
            << QStringList{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")} << true
            << QStringLiteral("DejaVu Sans") << true;
        QTest::newRow("none") << QStringList() << false << QString() << false;
        QTest::newRow("regulars only") << QStringList{QStringLiteral("OpenSans-Regular.ttf"), QStringLiteral("DejaVuSans.ttf")}
                                       << false << QString() << false;
    }
    void familyFallbacks()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, unicode);
        QFETCH(QString, family);
        QFETCH(bool, italicUpright);
        QTemporaryDir dir;
        const QString root = folderWith(dir, files);
        QVERIFY(!root.isEmpty());
        const ReceiptFonts fonts = loadFrom(root);
        QCOMPARE(fonts.unicode, unicode);
        QCOMPARE(fonts.theme.has_value(), unicode);
        if (!unicode)
            return;
        QCOMPARE(fonts.theme->base.family(), family);
        QCOMPARE(fonts.theme->bold.family(), family);
        QCOMPARE(fonts.theme->base.weight(), QFont::Normal);
        QCOMPARE(fonts.theme->bold.weight(), QFont::Bold);
        QCOMPARE(fonts.theme->italic.italic(), !italicUpright);
        // Bold italic reuses the bold face, so asking for bold italic gives upright bold.
        QCOMPARE(fonts.theme->boldItalic, fonts.theme->bold);
        QCOMPARE(fonts.font(9, false, true).italic(), !italicUpright);
        QCOMPARE(fonts.font(9, true, true).weight(), QFont::Bold);
        QCOMPARE(fonts.font(9, true, true).italic(), false);
        // Sizes stay fractional and hinting is turned off.
        QCOMPARE(fonts.font(7.5).pointSizeF(), 7.5);
        QCOMPARE(fonts.font(7.5).hintingPreference(), QFont::PreferNoHinting);
    }

    void brokenFileFallsThrough()
    {
        QTemporaryDir dir;
        const QString root = folderWith(dir, {QStringLiteral("OpenSans-Regular.ttf"), QStringLiteral("DejaVuSans.ttf"),
                                              QStringLiteral("DejaVuSans-Bold.ttf")});
        // A file under the first family's bold name holding bytes that are not a font fails to
        // load, leaving that family incomplete, so the second family wins.
        QFile broken(dir.filePath(QStringLiteral("OpenSans-Bold.ttf")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a font at all");
        broken.close();
        const ReceiptFonts fonts = loadFrom(root);
        QVERIFY(fonts.unicode);
        QCOMPARE(fonts.theme->base.family(), QStringLiteral("DejaVu Sans"));
    }

    void loadsOnceAndCaches()
    {
        QTemporaryDir dir;
        const ReceiptFonts first = loadFrom(dir.path()); // nothing there
        QVERIFY(!first.unicode);
        // Counts are checked relative to this one, whatever earlier tests loaded.
        const int loads = ReceiptFonts::loadCount();
        // Fonts appearing later are not tried again during the run.
        ReceiptFonts::setAssetRoot(m_assets);
        const ReceiptFonts second = awaitTask(ReceiptFonts::load());
        QVERIFY(!second.unicode);
        // The cached empty result is returned without another load.
        QCOMPARE(ReceiptFonts::loadCount(), loads);
        ReceiptFonts::resetCache();
        // After a reset the new root is read, adding one load; the next call hits the cache again.
        const ReceiptFonts third = awaitTask(ReceiptFonts::load());
        QVERIFY(third.unicode);
        QCOMPARE(ReceiptFonts::loadCount(), loads + 1);
        awaitTask(ReceiptFonts::load());
        QCOMPARE(ReceiptFonts::loadCount(), loads + 1);
    }

    void libraryCarriesTheFonts()
    {
        // The default root must hold the complete first family.
        const ReceiptFonts fonts = loadFrom(QString::fromLatin1(ReceiptFonts::kDefaultAssetRoot));
        QVERIFY(fonts.unicode);
        QCOMPARE(fonts.theme->base.family(), QStringLiteral("Open Sans"));
    }

    void builtInFontIsPlain()
    {
        // A default-constructed ReceiptFonts is the built-in case: no theme, yet font still
        // applies bold and italic.
        const ReceiptFonts fonts;
        QVERIFY(!fonts.theme);
        QCOMPARE(fonts.font(10, true).weight(), QFont::Bold);
        QVERIFY(fonts.font(10, false, true).italic());
    }

    void safeText_data()
    {
        // With the built-in font, Latin-1 characters pass through, common typographic marks and
        // currency signs get ASCII replacements, and other characters such as Greek become '?'; a
        // surrogate pair counts as one character, so the emoji gives one mark, and an unpaired
        // surrogate also becomes '?'.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("pound") << QStringLiteral("£12.50") << QStringLiteral("GBP 12.50");
        QTest::newRow("euro") << QStringLiteral("€5") << QStringLiteral("EUR 5");
        QTest::newRow("dash and times") << QStringLiteral("Café – 2 × Latte") << QStringLiteral("Café - 2 x Latte");
        QTest::newRow("em dash") << QStringLiteral("a—b") << QStringLiteral("a-b");
        QTest::newRow("at least") << QStringLiteral("≥ 18") << QStringLiteral(">= 18");
        QTest::newRow("at most") << QStringLiteral("≤ 2") << QStringLiteral("<= 2");
        QTest::newRow("single quotes") << QStringLiteral("‘Joe’s’") << QStringLiteral("'Joe's'");
        QTest::newRow("double quotes") << QStringLiteral("“hi”") << QStringLiteral("\"hi\"");
        QTest::newRow("ellipsis") << QStringLiteral("wait…") << QStringLiteral("wait...");
        QTest::newRow("bullet") << QStringLiteral("• one") << QStringLiteral("* one");
        QTest::newRow("emoji is one mark") << QStringLiteral("hi 🍕!") << QStringLiteral("hi ?!");
        QTest::newRow("greek") << QStringLiteral("αβ") << QStringLiteral("??");
        QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xD83C) + QStringLiteral("b"))
                                        << QStringLiteral("a?b");
        QTest::newRow("lone low surrogate") << (QStringLiteral("a") + QChar(0xDF55)) << QStringLiteral("a?");
        QTest::newRow("latin-1 kept") << QStringLiteral("ñ é ü ÿ ©") << QStringLiteral("ñ é ü ÿ ©");
        QTest::newRow("empty") << QString() << QString();
    }
    void safeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, fallback);
        ReceiptFonts builtIn;
        QCOMPARE(builtIn.safeText(text), fallback);
        ReceiptFonts unicode;
        unicode.unicode = true;
        // With unicode set, the text comes back unchanged.
        QCOMPARE(unicode.safeText(text), text);
    }
};

QTEST_MAIN(TestReceiptFonts)
#include "tst_receipt_fonts.moc"
