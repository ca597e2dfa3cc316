#pragma once

#include <QCoroTask>
#include <QFont>
#include <QString>
#include <optional>

// The four faces the documents are set in.
struct ReceiptFontTheme
{
    QFont base;
    QFont bold;
    QFont italic;
    QFont boldItalic;
};

// The font set of the printed documents: a TrueType family from the assets, or none, in which
// case the documents use the writer's standard font and safeText keeps them to Latin-1.
class ReceiptFonts
{
public:
    std::optional<ReceiptFontTheme> theme;
    bool unicode = false;

    // Families tried in order: file names of the regular, bold and italic faces.
    struct Family
    {
        const char *regular;
        const char *bold;
        const char *italic;
    };
    static constexpr Family kFamilies[] = {
        {"OpenSans-Regular.ttf", "OpenSans-Bold.ttf", "OpenSans-Italic.ttf"},
        {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"},
    };
    static constexpr const char *kDefaultAssetRoot = ":/assets/fonts";

    // Loads once per run (or after resetCache) from the asset root; never fails.
    static QCoro::Task<ReceiptFonts> load();
    // The same at once. The fonts join the process's font database, which drops its font
    // engines when they do, while a window's render thread may still hold some: call it before
    // the first window shows, never while one is shown.
    static ReceiptFonts preload();

    // The folder holding the font files; takes effect at the next load after resetCache.
    static void setAssetRoot(const QString &root);
    static QString assetRoot();
    // Forgets the cached set and unregisters the fonts it added, so the next load reads again.
    static void resetCache();
    // How many times the files were actually read since start (each load that was not cached).
    static int loadCount();

    // Text that the loaded fonts can print: unchanged with a TrueType family, otherwise the
    // fallback table, "?" above U+00FF, Latin-1 as it is.
    QString safeText(const QString &text) const;

    // A face of the set at a size in points, hinting off so measured and painted widths agree.
    QFont font(qreal pointSize, bool bold = false, bool italic = false) const;
};
