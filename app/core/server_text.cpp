#include "core/server_text.h"

#include <QTextBoundaryFinder>

namespace server_text {

namespace {

enum class Kind { Kept, Dropped, Break, Blank };

Kind kindOf(char16_t c)
{
    if (c >= 0x20 && c < 0x7f)
        return Kind::Kept;
    switch (c) {
    case u'\n':
    case u'\r':
    case 0x0b:   // vertical tab
    case 0x0c:   // form feed
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return Kind::Break;
    case u'\t':
        return Kind::Blank;
    default:
        break;
    }
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return Kind::Dropped;
    // Embeddings and overrides (LRE, RLE, PDF, LRO, RLO), isolates (LRI, RLI, FSI, PDI) and
    // the deprecated shaping and digit controls beside them.
    if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x206f))
        return Kind::Dropped;
    return Kind::Kept;
}

QString cleaned(const QString &text, bool keepBreaks)
{
    qsizetype firstChange = 0;
    while (firstChange < text.size() && kindOf(text.at(firstChange).unicode()) == Kind::Kept)
        ++firstChange;
    if (firstChange == text.size())
        return text;

    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(firstChange));
    for (qsizetype i = firstChange; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const Kind kind = kindOf(c);
        if (kind == Kind::Kept) {
            out.append(QChar(c));
        } else if (kind == Kind::Dropped) {
            continue;
        } else if (!keepBreaks) {
            // One space for the whole run of breaks and tabs (and anything dropped among them).
            out.append(QLatin1Char(' '));
            while (i + 1 < text.size() && kindOf(text.at(i + 1).unicode()) != Kind::Kept)
                ++i;
        } else if (kind == Kind::Blank) {
            out.append(QLatin1Char(' '));
        } else {
            // CR-LF is one break.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1Char('\n'));
        }
    }
    return out;
}

} // namespace

QString cut(const QString &text, qsizetype maxLength)
{
    if (maxLength < 1 || text.size() <= maxLength)
        return text;
    const qsizetype room = maxLength - 1;
    // Boundaries up to `room` depend only on the characters before and at it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.left(room + 1));
    finder.setPosition(room);
    qsizetype end = finder.isAtBoundary() ? room : finder.toPreviousBoundary();
    if (end < 0)
        end = 0;
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString line(const QString &text, qsizetype maxLength)
{
    return cut(cleaned(text, false), maxLength);
}

std::optional<QString> line(const std::optional<QString> &text, qsizetype maxLength)
{
    if (!text)
        return std::nullopt;
    return line(*text, maxLength);
}

QString lines(const QString &text, qsizetype maxLength)
{
    return cut(cleaned(text, true), maxLength);
}

std::optional<QString> lines(const std::optional<QString> &text, qsizetype maxLength)
{
    if (!text)
        return std::nullopt;
    return lines(*text, maxLength);
}

} // namespace server_text
