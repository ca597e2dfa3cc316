/*
 * Loads the receipt font set once per process from a folder of TrueType files and hands out faces
 * from it. preload goes through the shared cache(): loadFromRoot tries each kFamilies entry in
 * order, registers each face's bytes with QFontDatabase and records the ids so resetCache can
 * unregister them. The first family whose regular and bold files both load becomes the theme. With
 * none, the set has no theme and unicode stays false, so safeText maps text to Latin-1 for the
 * Helvetica fallback in font. load is preload returned as a task.
 */
#include "printing/receipt_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QList>

namespace {

// One font set per run of the application: the fonts live in the process-wide font database.
struct FontCache
{
    // Read only when fonts is empty, so a new root takes effect before the first load or after
    // resetCache.
    QString root = QString::fromLatin1(ReceiptFonts::kDefaultAssetRoot);
    // Empty until the first preload and again after resetCache. A load that finds no family still
    // stores an empty set, so a missing folder is not searched again on every call.
    std::optional<ReceiptFonts> fonts;
    // Ids of every face registered since the last reset, italic ones included; resetCache removes
    // exactly these.
    QList<int> registered;
    int loads = 0;
};

FontCache &cache()
{
    static FontCache instance;
    return instance;
}

struct LoadedFace
{
    int id = -1;
    QString family;
};

// Returns nullopt for an unreadable or empty file, data the database rejects, or a font that
// reports no family. In that last case the id is unregistered so nothing is left behind. The first
// reported family name is used.
std::optional<LoadedFace> addFace(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return std::nullopt;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        QFontDatabase::removeApplicationFont(id);
        return std::nullopt;
    }
    return LoadedFace{id, families.first()};
}

// Hinting is off and kerning on, so that measured and painted widths agree.
QFont face(const QString &family, QFont::Weight weight, bool italic)
{
    QFont font(family);
    font.setWeight(weight);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

ReceiptFonts loadFromRoot(const QString &root, QList<int> &registered)
{
    const QDir dir(root);
    // A family counts only with both its regular and bold files. A missing bold unregisters the
    // regular face before the next family is tried, while a missing italic is tolerated. For
    // example, if OpenSans-Bold.ttf is absent, the DejaVuSans files are tried next.
    for (const ReceiptFonts::Family &family : ReceiptFonts::kFamilies) {
        const auto regular = addFace(dir.filePath(QLatin1String(family.regular)));
        if (!regular)
            continue;
        const auto bold = addFace(dir.filePath(QLatin1String(family.bold)));
        if (!bold) {
            QFontDatabase::removeApplicationFont(regular->id);
            continue;
        }
        const auto italic = addFace(dir.filePath(QLatin1String(family.italic)));
        registered << regular->id << bold->id;
        if (italic)
            registered << italic->id;

        ReceiptFontTheme theme;
        theme.base = face(regular->family, QFont::Normal, false);
        theme.bold = face(bold->family, QFont::Bold, false);
        // Without its italic file the family prints italic text in the regular face, upright.
        theme.italic = italic ? face(italic->family, QFont::Normal, true) : theme.base;
        // Bold italic has no face of its own, so bold italic text prints upright in bold.
        theme.boldItalic = theme.bold;
        ReceiptFonts fonts;
        fonts.theme = theme;
        fonts.unicode = true;
        return fonts;
    }
    // No family loaded: no theme, and unicode is false.
    return ReceiptFonts{};
}

} // namespace

ReceiptFonts ReceiptFonts::preload()
{
    FontCache &c = cache();
    if (!c.fonts) {
        // Counts only loads that actually read files; cached calls return the stored set
        // unchanged.
        ++c.loads;
        c.fonts = loadFromRoot(c.root, c.registered);
    }
    return *c.fonts;
}

QCoro::Task<ReceiptFonts> ReceiptFonts::load()
{
    co_return preload();
}

void ReceiptFonts::setAssetRoot(const QString &root)
{
    cache().root = root;
}

QString ReceiptFonts::assetRoot()
{
    return cache().root;
}

void ReceiptFonts::resetCache()
{
    FontCache &c = cache();
    // Afterwards the next preload reads the files again from the current root.
    for (const int id : std::as_const(c.registered))
        QFontDatabase::removeApplicationFont(id);
    c.registered.clear();
    c.fonts.reset();
}

int ReceiptFonts::loadCount()
{
    return cache().loads;
}

QString ReceiptFonts::safeText(const QString &text) const
{
    if (unicode)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A surrogate pair becomes a single '?', not two.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            out += QLatin1Char('?');
            continue;
        }
        switch (ch.unicode()) {
        // For example, "£5 – €3" becomes "GBP 5 - EUR 3".
        case 0x00A3: out += QLatin1String("GBP "); break;
        case 0x20AC: out += QLatin1String("EUR "); break;
        case 0x2014:
        case 0x2013: out += QLatin1Char('-'); break;
        case 0x2019:
        case 0x2018: out += QLatin1Char('\''); break;
        case 0x201C:
        case 0x201D: out += QLatin1Char('"'); break;
        case 0x2026: out += QLatin1String("..."); break;
        case 0x2022: out += QLatin1Char('*'); break;
        case 0x00D7: out += QLatin1Char('x'); break;
        case 0x2265: out += QLatin1String(">="); break;
        case 0x2264: out += QLatin1String("<="); break;
        // Characters up to U+00FF pass unchanged; anything higher, a lone surrogate included,
        // becomes '?'.
        default: out += ch.unicode() > 0xFF ? QChar(QLatin1Char('?')) : ch; break;
        }
    }
    return out;
}

QFont ReceiptFonts::font(qreal pointSize, bool bold, bool italic) const
{
    QFont font;
    if (theme) {
        if (bold)
            font = italic ? theme->boldItalic : theme->bold;
        else
            font = italic ? theme->italic : theme->base;
    } else {
        // The writer's standard sans face; the text has been kept to Latin-1 by safeText.
        font = face(QStringLiteral("Helvetica"), bold ? QFont::Bold : QFont::Normal, italic);
        font.setStyleHint(QFont::SansSerif);
    }
    // The size is set on the returned copy, so the stored theme faces keep theirs.
    font.setPointSizeF(pointSize);
    return font;
}
